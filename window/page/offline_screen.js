// Covers the window with a notice while the service's health endpoint cannot be reached.
(() => {
  'use strict';

  const HEALTH_URL = __SERVICE_ORIGIN_JSON__ + '/api/health';
  const PROBE_TIMEOUT_MS = 4000;
  const PROBE_INTERVAL_MS = 5000;
  const FONT_STACK = '-apple-system,BlinkMacSystemFont,system-ui,sans-serif';

  let screen = null;
  // An answer that came before the body existed, applied once it does: true show, false hide.
  let pending = null;
  let body_watch = null;

  function create_screen() {
    const root = document.createElement('div');
    root.id = '__ruvo_offline__';
    root.style.cssText = [
      'position:fixed', 'inset:0', 'z-index:999999', 'background:#fff', 'display:flex',
      'flex-direction:column', 'align-items:center', 'justify-content:center',
      'font-family:' + FONT_STACK,
    ].join(';');

    const brand = document.createElement('div');
    brand.style.cssText = [
      'margin-bottom:32px', 'font-size:28px', 'font-weight:700',
      'background:linear-gradient(to right,#059669,#10b981)',
      '-webkit-background-clip:text', '-webkit-text-fill-color:transparent',
    ].join(';');
    brand.textContent = 'Ruvo';

    const notice = document.createElement('p');
    notice.style.cssText = [
      'color:#374151', 'font-size:15px', 'max-width:360px', 'text-align:center', 'line-height:1.6',
    ].join(';');
    notice.textContent =
      'Ruvo necesita conexión a internet para acceder a datos legales actualizados.';

    root.append(brand, notice);
    return root;
  }

  function apply_pending() {
    if (!document.body) return;
    body_watch.disconnect();
    body_watch = null;
    const visible = pending;
    pending = null;
    if (visible) show();
  }

  function wait_for_body(visible) {
    pending = visible;
    if (body_watch) return;
    body_watch = new MutationObserver(apply_pending);
    body_watch.observe(document, { childList: true, subtree: true });
  }

  function show() {
    if (screen) {
      screen.style.display = 'flex';
      return;
    }
    if (!document.body) {
      wait_for_body(true);
      return;
    }
    screen = create_screen();
    document.body.appendChild(screen);
  }

  function hide() {
    if (screen) {
      screen.style.display = 'none';
    } else if (pending) {
      pending = false;
    }
  }

  // Answers are applied in the order they arrive; the last one wins.
  function probe() {
    let request;
    try {
      request = fetch(HEALTH_URL, {
        method: 'GET',
        cache: 'no-store',
        signal: AbortSignal.timeout(PROBE_TIMEOUT_MS),
      });
    } catch {
      request = Promise.reject();
    }
    request
      .then((response) => response.ok, () => false)
      .then((up) => (up ? hide() : show()));
  }

  // The first probe leaves at once, but after the parser's current turn: the requests that the
  // page's head has already asked for (its stylesheets, which hold back the page) take the
  // connection that the document came on, instead of waiting for a new one behind the probe.
  setTimeout(probe, 0);
  setInterval(probe, PROBE_INTERVAL_MS);
  window.addEventListener('online', probe);
  window.addEventListener('offline', show);
})();
