'use strict';
// The agency's portal host: its home page, where a successful sign-in lands.

const { answer, esc } = require('./http.js');
const { ENTRY } = require('./telematic.js');

const HOME = '/PortaleWeb/home';

function route(ctx) {
  if (ctx.method !== 'GET') return null;
  if (ctx.path === '/') return answer.redirect(HOME);
  if (ctx.path !== HOME) return null;
  return answer.page(`<!DOCTYPE html>
<html lang="it"><head><meta charset="UTF-8"><title>Agenzia delle Entrate - Home</title></head>
<body><h1>Agenzia delle Entrate</h1>
<p><a href="${esc(ctx.origin('telematic'))}${esc(ENTRY)}">Area riservata - Servizi telematici</a></p>
<p><a href="${esc(ctx.origin('sister'))}/CitizenVisure/index.do">Consultazione rendite catastali</a></p>
</body></html>`, 200, 'UTF-8');
}

module.exports = { route, HOME };
