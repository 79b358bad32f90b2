// Signs in to the agency with the kept credentials, run by the shell in the portal window's login
// page. The shell calls this function expression with the attempt number, the login host's origin
// and the credentials, all as JSON literals, and learns the outcome through `login_result`:
// true (signed in), false (refused) or null (anything else).
async function zolviraSignIn(attempt, loginOrigin, credentials) {
  let ok = null;
  // Only the agency's own login page may see the credentials.
  if (window.location.origin === loginOrigin) {
    try {
      const answer = await fetch('/api/login/telematico', {
        method: 'POST',
        redirect: 'error',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          username: credentials.username,
          password: credentials.password,
          pin: credentials.pin,
        }),
      });
      let body = null;
      try {
        body = await answer.json();
      } catch (unreadable) {
        body = null; // an answer that is not JSON decides nothing by itself
      }
      if (body !== null && typeof body === 'object' && body.success === true) ok = true;
      else if (answer.status === 401 || (body !== null && typeof body === 'object' && body.errorCode === 'AUTH_ERROR')) ok = false;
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
