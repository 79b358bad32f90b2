'use strict';
// The login host: the login page, the login request of the Fisconline credentials, and
// the single sign-on that hands each service a one-time ticket for its own session.

const crypto = require('node:crypto');
const { answer, esc } = require('./http.js');

const LOGIN = '/sam/UI/Login';
const LOGIN_PAGE = `${LOGIN}?realm=/agenziaentrate`;
const API = '/api/login/telematico';
const LOGOUT = '/sam/UI/Logout';

/** Constant-time comparison of two secrets, through their digests so lengths do not leak. */
function sameSecret(a, b) {
  const da = crypto.createHash('sha256').update(String(a)).digest();
  const db = crypto.createHash('sha256').update(String(b)).digest();
  return crypto.timingSafeEqual(da, db);
}

function loginPage(gotoUrl) {
  const html = `<!DOCTYPE html>
<html lang="it"><head><meta charset="UTF-8"><title>Agenzia delle Entrate - Accesso</title>
<style>body{font-family:Arial,sans-serif;margin:40px}label{display:block;margin:8px 0}</style></head>
<body><h1>Accedi all’area riservata</h1>
<p>Inserisci le credenziali Fisconline.</p>
<form id="loginForm" name="loginForm" method="post" action="${API}">
<label>Codice fiscale <input type="text" name="username" autocomplete="username"></label>
<label>Password <input type="password" name="password" autocomplete="current-password"></label>
<label>PIN <input type="password" name="pin" autocomplete="off"></label>
<input type="hidden" name="goto" value="${esc(gotoUrl)}">
<button type="submit">Accedi</button>
<p id="esito" role="alert"></p>
</form>
<script>
document.getElementById('loginForm').addEventListener('submit', async (event) => {
  event.preventDefault();
  const f = event.target;
  const body = JSON.stringify({ username: f.username.value, password: f.password.value, pin: f.pin.value });
  try {
    const r = await fetch('${API}', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, redirect: 'error' });
    const data = await r.json();
    if (data.success) { location.href = f.goto.value || '/'; return; }
    document.getElementById('esito').textContent = data.message || 'Accesso non riuscito.';
  } catch (e) {
    document.getElementById('esito').textContent = 'Servizio non disponibile.';
  }
});
</script></body></html>`;
  return answer.page(html, 200, 'UTF-8');
}

/** A goto address is followed only to the services of this agency, never elsewhere. */
function serviceAddress(ctx, value) {
  if (!value) return null;
  let url;
  try { url = new URL(value); } catch { return null; }
  const allowed = ['telematic', 'sister'].map((r) => ctx.origin(r));
  return allowed.includes(url.origin) ? url : null;
}

async function signInRequest(ctx) {
  const type = String(ctx.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  const body = ctx.json;
  if (type !== 'application/json' || !body || typeof body !== 'object') {
    return answer.json({ success: false, errorCode: 'BAD_REQUEST', message: 'Richiesta non valida.' }, 400);
  }
  const { username, password, pin } = body;
  if (![username, password, pin].every((v) => typeof v === 'string' && v)) {
    return answer.json({ success: false, errorCode: 'BAD_REQUEST', message: 'Credenziali incomplete.' }, 400);
  }
  const user = ctx.agency.sample.users.find((u) => u.username === username.trim().toUpperCase());
  // Both secrets are always compared, so the time taken says nothing about which was wrong.
  const passwordOk = sameSecret(password, user ? user.password : '\u0000');
  const pinOk = sameSecret(pin, user ? user.pin : '\u0000');
  if (!user || !passwordOk || !pinOk) {
    return answer.json({ success: false, errorCode: 'AUTH_ERROR', message: 'Credenziali errate.' }, 401);
  }
  if (user.status === 'expired') {
    return answer.json({ success: false, errorCode: 'PASSWORD_EXPIRED', message: 'La password è scaduta: occorre cambiarla.' }, 200);
  }
  const id = ctx.agency.sessions.signIn(user.username);
  ctx.setCookie('AGE_SSO', id);
  return answer.json({ success: true, redirect: `${ctx.origin('portal')}/PortaleWeb/home` });
}

function route(ctx) {
  const { method, path } = ctx;
  if (path === '/' && method === 'GET') return answer.redirect(LOGIN_PAGE);
  if (path === LOGIN && method === 'GET') {
    const sso = ctx.agency.sessions.signedIn(ctx.cookies.AGE_SSO);
    const target = serviceAddress(ctx, ctx.query.get('goto'));
    if (sso && target) {
      target.searchParams.set('ticket', ctx.agency.sessions.issueTicket(ctx.cookies.AGE_SSO));
      return answer.redirect(target.href);
    }
    if (sso) return answer.redirect(`${ctx.origin('portal')}/PortaleWeb/home`);
    if (ctx.cookies.AGE_SSO) ctx.clearCookie('AGE_SSO');
    return loginPage(target ? target.href : `${ctx.origin('portal')}/PortaleWeb/home`);
  }
  if (path === LOGOUT) {
    // The sign-on's logout ends the sign-on and every service session opened from it.
    if (ctx.cookies.AGE_SSO) ctx.agency.sessions.signOut(ctx.cookies.AGE_SSO);
    ctx.clearCookie('AGE_SSO');
    return answer.redirect(`${ctx.origin('portal')}/PortaleWeb/home`);
  }
  if (path === API) {
    if (method !== 'POST') return answer.json({ success: false, errorCode: 'METHOD', message: 'Metodo non consentito.' }, 405);
    return signInRequest(ctx);
  }
  return null;
}

module.exports = { route, LOGIN_PAGE, API, LOGOUT };
