'use strict';
// Pages built to make a backtracking reader take quadratic time or worse.
const MB = 1 << 20;
const B = ' '.repeat(100000);

const fill = (unit, size = MB) => unit.repeat(Math.ceil(size / unit.length));

const UNCLOSED = '<tr <td headers="a" <th <input name="idSoggSelez" value="1" <select name="s" <option value="1" ' +
  '<div class="errore" <form name="f" <table id="elencoPregeo" <sup <strong <span <b <title <script <style <p <!-- &amp ';

const PAGES = {
  'unclosed tags, no greater-than sign': fill(UNCLOSED),
  'unclosed tags, one greater-than sign at the end': fill(UNCLOSED) + '>',
  'open elements never closed': fill('<tr><td headers="fgl"><input name="codProvincia" value="1"><input name="visImmSel" value="a#b">' +
    '<input name="item_selected" value="1"><select name="s"><option value="x"><form name="f"><table id="elencoPregeo"><th>' +
    '<div class="errore"><sup><b><strong><title><script><!--'),
  'start tags closed once at the very end': fill('<tr><td><option><th><div class="errore"><form name="f"><select name="s">') +
    '</option></th></td></tr></div></form></select></table>',
  'a line of 100,000 blanks everywhere it could hurt':
    `<html><title>${B}t${B}</title><p id${B}=${B}"user-info">${B}<strong>${B}RSSMRA80A01H501U${B}x</strong>${B}</p>` +
    `Ult.Aggiornamento:${B}<span${B}>${B}x Euro:${B}x Ufficio provinciale di:${B}</span${B}>${B}<i> Codice:${B}<strong${B}>${B}F205${B}x` +
    `<input${B}name${B}=${B}"a"${B}type=hidden${B}value${B}>${B}<sup>${B}2${B}x</sup> &${'a'.repeat(100000)} ` +
    `Elenco Immobili<table><tr><th>${B}</th></tr><tr><td headers="sez">ROMA${B}Sez${B}Zona${B}Cat.${B}</td>` +
    `<td headers="titolarita"></td><td headers="fgl">${B}</td><td headers="zona">Zona${B}Cat.${B}</td><td>${B}<input name="visImmSel" value="1"></td></tr></table>` +
    `<input ${'a'.repeat(100000)}>${'\t'.repeat(100000)}</html>`,
  '10,000 nested error blocks, closed': '<div class="errore">'.repeat(10000) + 'x' + '</div>'.repeat(10000),
  '10,000 nested error blocks, never closed': '<div class="errore">'.repeat(10000) + 'x',
  'many marks sharing one far tag end': fill('Ult.Aggiornamento:<span Codice:<strong Ufficio provinciale di:<b user-info" ') + '>' + B,
  'many references and less-than signs': fill('&#x&#1&a< <!-- <sup'),
  'closing tags never ended, quotes never closed': fill('</td </tr </table <td a=\'x <form name="f" class="errore <a href="y Successiva '),
  'many forms of notices and pages': fill('<form name="f" action="a"><input type="submit" value="Conferma"><a href="p">Successiva</a></form>'),
};

const SUBJECTS = [
  'MAPPA: ' + '('.repeat(50000) + 'x',
  'MAPPA: ' + 'A(AA) FG. 1 '.repeat(5000),
  'IMMOBILE: ' + 'FG. 1 PART. 2 SUB. 3 '.repeat(5000) + ' DI',
  'FG.' + B + 'PART.' + B + 'DI' + B,
  // A long run of blanks after "MAPPA:" that the name could start anywhere in.
  'MAPPA:' + '\f'.repeat(84000) + ' PADOVA(PD) FG. 87 PARPAR. 142',
];

module.exports = { PAGES, SUBJECTS, B };
