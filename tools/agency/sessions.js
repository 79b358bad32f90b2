'use strict';
// Sessions of the simulated agency. The login host keeps the single sign-on session
// (one per signed-in visitor); each service keeps its own session under its own cookie,
// opened from the single sign-on by a one-time ticket, so that the hosts never share a
// cookie name (a browser sends a loopback cookie to every port).

const crypto = require('node:crypto');

const TICKET_MS = 60 * 1000;

const token = () => crypto.randomBytes(18).toString('base64url');

/**
 * @param {{idleMs: number, now?: () => number}} options
 */
function createSessions({ idleMs, now = Date.now }) {
  const sso = new Map(); // token -> {username, seen}
  const tickets = new Map(); // ticket -> {sso, until}
  const services = new Map(); // `${kind}:${id}` -> {kind, id, sso, seen, data}
  const gone = new Set(); // ids of sessions that expired, to tell an expiry from a first visit

  const alive = (s) => s && now() - s.seen <= idleMs;

  function signIn(username) {
    const id = token();
    sso.set(id, { username, seen: now() });
    return id;
  }

  /** The single sign-on session of a cookie value, or null. */
  function signedIn(id) {
    const s = id ? sso.get(id) : null;
    if (!alive(s)) {
      if (s) { sso.delete(id); gone.add(id); }
      return null;
    }
    s.seen = now();
    return s;
  }

  function issueTicket(ssoId) {
    const ticket = token();
    tickets.set(ticket, { sso: ssoId, until: now() + TICKET_MS });
    return ticket;
  }

  /** The single sign-on id of a ticket, which can be redeemed once. */
  function redeem(ticket) {
    const t = ticket ? tickets.get(ticket) : null;
    if (t) tickets.delete(ticket);
    if (!t || t.until < now() || !signedIn(t.sso)) return null;
    return t.sso;
  }

  function open(kind, ssoId, data) {
    const id = token();
    services.set(`${kind}:${id}`, { kind, id, sso: ssoId, seen: now(), data });
    return services.get(`${kind}:${id}`);
  }

  /**
   * The service session of a cookie value: {session} when alive, {expired: true} when the
   * cookie names a session that ended (or whose sign-on ended), {} when there is none.
   */
  function find(kind, id) {
    if (!id) return {};
    const s = services.get(`${kind}:${id}`);
    if (!s) return gone.has(`${kind}:${id}`) ? { expired: true } : {};
    const sign = s.sso ? signedIn(s.sso) : true;
    if (!alive(s) || !sign) {
      services.delete(`${kind}:${id}`);
      gone.add(`${kind}:${id}`);
      return { expired: true };
    }
    s.seen = now();
    return { session: s };
  }

  /** Ends every session at once, as the agency does when a session times out. */
  function expireAll() {
    for (const id of sso.keys()) gone.add(id);
    for (const key of services.keys()) gone.add(key);
    sso.clear();
    tickets.clear();
    services.clear();
  }

  /** Ends one sign-on and every service session opened from it. */
  function signOut(ssoId) {
    if (!sso.has(ssoId)) return;
    sso.delete(ssoId);
    gone.add(ssoId);
    for (const [key, s] of services) if (s.sso === ssoId) { services.delete(key); gone.add(key); }
  }

  /** The live service sessions of a kind (those that ended are put away on the way). */
  function list(kind) {
    const out = [];
    for (const s of [...services.values()]) if (s.kind === kind && find(kind, s.id).session) out.push(s);
    return out;
  }

  /** Ends one service session, as the portal's close of sessions does. */
  function close(kind, id) {
    if (!services.delete(`${kind}:${id}`)) return false;
    gone.add(`${kind}:${id}`);
    return true;
  }

  function reset() {
    expireAll();
    gone.clear();
  }

  return { signIn, signedIn, issueTicket, redeem, open, find, list, close, signOut, expireAll, reset };
}

module.exports = { createSessions };
