// Draws a transparent title strip over the top of the page with the service's icon and the
// page title; it takes no pointer input, so clicks go through to the page.
(() => {
  'use strict';

  const ICON_URL = __SERVICE_ORIGIN_JSON__ + '/icons/icon-192x192.png';

  const current_title = () => document.title || 'Ruvo';

  function inject() {
    if (document.getElementById('__ruvo_titlebar__')) return;
    if (!document.body) return;

    const strip = document.createElement('div');
    strip.id = '__ruvo_titlebar__';
    strip.style.cssText = [
      'position:fixed', 'top:0', 'left:0', 'right:0', 'height:38px', 'z-index:999998',
      'display:flex', 'align-items:center', 'justify-content:center',
      '-webkit-app-region:drag', 'background:transparent', 'pointer-events:none',
    ].join(';');

    const icon = document.createElement('img');
    icon.src = ICON_URL;
    icon.alt = 'Ruvo';
    icon.style.cssText = [
      'position:absolute', 'left:80px', 'top:50%', 'transform:translateY(-50%)',
      'width:20px', 'height:20px', 'border-radius:4px', 'pointer-events:none', 'user-select:none',
    ].join(';');
    strip.appendChild(icon);

    const title = document.createElement('span');
    title.id = '__ruvo_titlebar_title__';
    title.style.cssText = [
      'font-family:-apple-system,BlinkMacSystemFont,system-ui,sans-serif', 'font-size:13px',
      'font-weight:500', 'color:#666', 'pointer-events:none', 'user-select:none',
      'overflow:hidden', 'text-overflow:ellipsis', 'white-space:nowrap', 'max-width:300px',
    ].join(';');
    title.textContent = current_title();
    strip.appendChild(title);

    document.body.insertBefore(strip, document.body.firstChild);

    // In-page navigations change the title without a new document.
    const watched = document.querySelector('title') || document.head;
    if (watched) {
      new MutationObserver(() => {
        title.textContent = current_title();
      }).observe(watched, { childList: true, subtree: true, characterData: true });
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', inject);
  } else {
    inject();
  }
})();
