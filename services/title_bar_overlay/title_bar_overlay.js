// The title-bar overlay's routine in every page of a window with the overlay on: a transparent
// strip along the top edge whose drag region asks the platform to move or maximise the window.
(function () {
  'use strict';
  const STRIP = 'data-ruvo-titlebar-overlay';
  const DRAG_REGION = 'data-ruvo-drag-region';

  function install() {
    if (document.querySelector('[' + STRIP + ']')) return;
    console.log('ruvo: no title-bar overlay strip in the page, creating one');
    const strip = document.createElement('div');
    strip.setAttribute(STRIP, '');
    strip.style.cssText = 'top:0;left:0;z-index:100;width:100%;height:32px;display:flex;' +
      'position:fixed;align-items:end;justify-content:end;background-color:transparent';
    const region = document.createElement('div');
    region.setAttribute(DRAG_REGION, '');
    region.style.cssText = 'width:100%;height:100%;background-color:transparent';
    strip.appendChild(region);
    document.body.appendChild(strip);
  }

  function onPress(event) {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.closest('[' + DRAG_REGION + ']')) return;
    const bridge = window.__RUVO__;
    if (!bridge) return;
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize'
                                       : 'plugin:window|start_dragging';
    bridge.invoke(command, {}).catch(() => {});
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', install);
  } else {
    install();
  }
  document.addEventListener('mousedown', onPress);
})();
