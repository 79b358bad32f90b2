// Tells the portal engine of this page that the shell stopped waiting for a job, so that it stops
// at its next request instead of going on using the session. Called with the job id.
function zolviraCancelJob(jobId) {
  const engine = window.__zolvo;
  if (engine) engine.cancel(jobId);
}
