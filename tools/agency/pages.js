'use strict';
// The frames of the agency's pages: the reserved area with the signed-in user in its
// header, SISTER, and the public service. Only the names, marks and headers that a
// reader of these pages relies on are fixed; the rest is plain decoration.

const { esc } = require('./http.js');

const STYLE = '<style>body{font-family:Verdana,Arial,sans-serif;font-size:12px;margin:0}'
  + '#testata{background:#0b3a6a;color:#fff;padding:8px 14px}#testata a{color:#fff}'
  + '#contenuto{padding:14px}table{border-collapse:collapse}th,td{border:1px solid #bbb;padding:3px 6px}'
  + '.errore{color:#a00;font-weight:bold;margin:8px 0}.info{color:#333;margin:8px 0}</style>';

function frame(title, header, body) {
  return '<!DOCTYPE html>\n<html lang="it"><head><meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-1">'
    + `<title>${esc(title)}</title>${STYLE}</head><body>\n${header}\n<div id="contenuto">\n${body}\n</div>\n`
    + '<div id="piede">Agenzia delle Entrate - Servizi telematici</div></body></html>';
}

function userHeader(service, user) {
  return `<div id="testata"><span class="servizio">${esc(service)}</span>`
    + `<p id="user-info">Utente: <strong>${esc(user.username)}</strong> ${esc(user.name)}</p></div>`;
}

/** A page of the telematic services' reserved area. */
function reservedPage(title, user, body) {
  return frame(title, userHeader('Servizi telematici - Area riservata', user), body);
}

/** A page of SISTER, also in the reserved area. */
function sisterPage(title, user, body) {
  return frame(`SISTER - ${title}`, userHeader('SISTER - Servizi catastali e ipotecari', user), body);
}

/** A page of the public consultation of the cadastral incomes. */
function publicPage(title, body) {
  return frame(`Consultazione rendite catastali - ${title}`, '<div id="testata"><span class="servizio">Consultazione rendite catastali</span></div>', body);
}

const error = (text) => `<div class="errore">${esc(text)}</div>`;
const info = (text) => `<div class="info">${esc(text)}</div>`;
const hidden = (name, value) => `<input type="hidden" name="${esc(name)}" value="${esc(value)}">`;
const option = (value, text, selected = false) => `<option value="${esc(value)}"${selected ? ' selected' : ''}>${esc(text)}</option>`;

module.exports = { frame, reservedPage, sisterPage, publicPage, error, info, hidden, option };
