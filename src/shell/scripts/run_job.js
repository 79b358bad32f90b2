// Hands one job to the portal engine installed in this page. The shell calls this function
// expression with the job id, the kind and the payload as JSON literals. A page without the
// engine answers at once through the bridge, so that the shell need not wait for its time-out.
function zolviraRunJob(jobId, kind, payload) {
  const engine = window.__zolvo;
  if (engine) {
    engine.run(jobId, kind, payload);
    return;
  }
  const shell = window.__zolviraShell;
  if (!shell) return; // no bridge either: the shell's time-out ends the job
  shell.invoke('engine_result', {
    jobId,
    ok: false,
    error: { code: 'UNEXPECTED_PAGE', message: String(window.location.href) },
  }).catch((refusal) => {
    // The shell refused this page's report; its time-out ends the job.
    void refusal;
  });
}
