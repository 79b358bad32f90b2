'use strict';
// Probe pages for the end-to-end tests of the application (served only with --probe-pages): an
// agency page whose own inline script tries what a page of the agency must not be able to do
// in the application's hidden windows (call a command of the shell, see the engine), and a
// page of another host that looks for the engine. Each reports what it saw to its own host.

const { frame } = require('./pages.js');

// Outside "/territorio": a page there would count as the reserved area and settle the session.
const AGENCY_PAGE = '/Servizi/__probe';
const AGENCY_REPORT = '/Servizi/__probe/report';
const OTHER_PAGE = '/__probe/other';
const OTHER_REPORT = '/__probe/report';
// A command that never answers must not keep the report from coming.
const WAIT_MS = 5000;

/** The page's own script: plain ES5, so that it runs as any page of the portal does. */
function script(page, reportPath, tryCommand) {
  return `<script>
(function () {
  var seen = {
    page: ${JSON.stringify(page)},
    href: String(location.href),
    engine: typeof window.__zolvo,
    engineConfig: typeof window.__zolviraEngineConfig,
    shell: typeof window.__zolviraShell
  };
  var sent = false;
  var send = function () {
    sent = true;
    fetch(${JSON.stringify(reportPath)}, { method: 'POST', body: JSON.stringify(seen) });
  };
${tryCommand ? `  var describe = function (e) {
    return e && typeof e === 'object' ? { code: String(e.code), message: String(e.message) } : String(e);
  };
  try {
    if (window.__zolviraShell && typeof window.__zolviraShell.invoke === 'function') {
      seen.dataRead = { pending: true };
      Promise.resolve(window.__zolviraShell.invoke('data_read', { name: 'lists.json' })).then(
        function (v) { seen.dataRead = { resolved: true, type: typeof v }; send(); },
        function (e) { seen.dataRead = { rejected: describe(e) }; send(); });
      // An answer that comes later is still reported, after this one.
      setTimeout(function () { if (!sent) send(); }, ${WAIT_MS});
      return;
    }
    seen.dataRead = { unreachable: true };
  } catch (e) {
    seen.dataRead = { threw: describe(e) };
  }
` : ''}  send();
})();
</script>`;
}

const agencyPage = () => frame('Verifica della pagina', '', `<p id="probe">Pagina di verifica.</p>\n${script('agency', AGENCY_REPORT, true)}`);
// A page of another site: nothing of the agency's frame.
const otherPage = () => '<!DOCTYPE html>\n<html lang="it"><head><meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-1">'
  + `<title>Pagina di un altro sito</title></head><body>\n<p id="probe">Pagina di un altro sito.</p>\n${script('other', OTHER_REPORT, false)}\n</body></html>`;

/** What a report holds: the probe's own object, read as JSON, with who sent it fixed by the server. */
function readReport(body, page) {
  let value;
  try {
    value = JSON.parse(body.toString('utf8'));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  return { ...value, page };
}

module.exports = { AGENCY_PAGE, AGENCY_REPORT, OTHER_PAGE, OTHER_REPORT, agencyPage, otherPage, readReport };
