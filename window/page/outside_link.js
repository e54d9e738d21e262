// Sends links that leave the service, or that ask for a new window, to the user's default browser.
(() => {
  'use strict';

  const SERVICE_HOST = __SERVICE_HOST_JSON__;

  function link_of(target) {
    const start = target instanceof Element ? target : target && target.parentElement;
    return start ? start.closest('a[href], area[href]') : null;
  }

  // SVG links carry an animated string rather than the resolved address.
  function absolute_url(link) {
    if (typeof link.href === 'string') return link.href;
    try {
      return new URL(link.getAttribute('href'), document.baseURI).href;
    } catch {
      return '';
    }
  }

  function is_outside(url) {
    return (url.startsWith('http://') || url.startsWith('https://')) && !url.includes(SERVICE_HOST);
  }

  // Capture phase at document start: this runs before the link's own listeners and before the
  // platform's bubbling link opener.
  document.addEventListener('click', (event) => {
    const link = link_of(event.target);
    if (!link) return;
    const url = absolute_url(link);
    if (!url) return;
    if (!is_outside(url) && link.getAttribute('target') !== '_blank') return;

    event.preventDefault();
    event.stopPropagation();
    // The bridge may arrive after this script, or not at all; without it the click is dropped.
    const bridge = window.__RUVO__;
    if (bridge && typeof bridge.invoke === 'function') {
      bridge.invoke('open_external_url', { url });
    }
  }, true);
})();
