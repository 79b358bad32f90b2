// The opening of the window, once per launch: Ruspo rises out of the ground and the logotype
// follows. A plain script that runs before any module; `window.splashDone` resolves when the
// opening has ended (at once with reduced motion). The timings match style.css.
(function opening() {
  const LENGTH = 1050;
  const FADE = 200;
  const root = document.documentElement;
  let resolveDone;
  window.splashDone = new Promise((resolve) => { resolveDone = resolve; });

  const still = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (!still) {
    root.dataset.splash = 'on';
    // The page under the opening is laid out once app.js has begun (it clears this), or at the
    // latest when the opening ends.
    root.dataset.opening = 'on';
  }

  function begin() {
    const splash = document.getElementById('splash');
    if (!splash) {
      delete root.dataset.splash;
      delete root.dataset.opening;
      resolveDone();
      return;
    }
    if (still) {
      splash.remove();
      resolveDone();
      return;
    }
    splash.hidden = false;
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      delete root.dataset.opening;
      splash.classList.add('leaving');
      setTimeout(() => {
        splash.remove();
        delete root.dataset.splash;
        resolveDone();
      }, FADE);
    };
    setTimeout(end, LENGTH);
    splash.addEventListener('click', end, { once: true });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', begin, { once: true });
  else begin();
}());
