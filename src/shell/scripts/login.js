// Signs in to the agency with the kept credentials, run by the shell in the portal window's login
// page. The shell calls this function expression with the attempt number, the login host's origin
// and the credentials, all as JSON literals, and learns the outcome through `login_result`:
// true (signed in), false (refused) or null (anything else).
//
// The login page's own scripts share its document with this one: the request's address is built
// from the real origin (a <base> of the page would otherwise move it), it may go only to that
// origin and follow no redirect, and nothing is sent from a page that a service worker controls
// (the worker would read the body).
async function zolviraSignIn(attempt, loginOrigin, credentials) {
  const controlled = () => {
    try {
      const workers = window.navigator.serviceWorker;
      return Boolean(workers && workers.controller);
    } catch (unknown) {
      return true; // what cannot be asked counts as controlled
    }
  };
  let ok = null;
  if (window.location.origin === loginOrigin && window.top === window && !controlled()) {
    const address = new URL('/api/login/telematico', loginOrigin).href;
    try {
      const answer = await fetch(address, {
        method: 'POST',
        mode: 'same-origin',
        credentials: 'same-origin',
        redirect: 'error',
        cache: 'no-store',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          username: credentials.username,
          password: credentials.password,
          pin: credentials.pin,
        }),
      });
      // Only the login request's own answer decides.
      if (answer.url === address) {
        let body = null;
        try {
          body = await answer.json();
        } catch (unreadable) {
          body = null; // an answer that is not JSON decides nothing by itself
        }
        if (body !== null && typeof body === 'object' && body.success === true) ok = true;
        else if (answer.status === 401 || (body !== null && typeof body === 'object' && body.errorCode === 'AUTH_ERROR')) ok = false;
      }
    } catch (failure) {
      ok = null; // no answer at all: neither accepted nor refused
    }
  }
  const shell = window.__zolviraShell;
  if (!shell) return; // no bridge: the shell's own timer abandons the attempt
  shell.invoke('login_result', { attempt, ok }).catch((refusal) => {
    // Nothing more can be told from here; the shell abandons the attempt after its timer.
    void refusal;
  });
}
