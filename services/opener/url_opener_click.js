// The URL opener's links on click: a link that asks for a new window, or is clicked with Ctrl or
// Shift, opens in the system's default handler instead of the page. The program calls this
// function with the schemes that may be opened, and those of them that the window never loads,
// whose links open so on any click.
(function (openableSchemes, foreignSchemes) {
  'use strict';

  function nearestLink(event) {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node;
    }
    return null;
  }

  // Bubbling phase: the page's own handlers and the page integration script come first, and a
  // click that one of them handled is left alone.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link || !link.href) return;
    let scheme;
    try {
      scheme = new URL(link.href).protocol;
    } catch (_) {
      return;
    }
    if (!openableSchemes.includes(scheme)) return;
    const elsewhere = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!elsewhere && !foreignSchemes.includes(scheme)) return;
    event.preventDefault();
    const bridge = window.__RUVO__;
    if (bridge && typeof bridge.invoke === 'function') {
      bridge.invoke('plugin:opener|open_url', { url: link.href }).catch(() => {});
    }
  });
})
