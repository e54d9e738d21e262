// The shell-facing half of the bridge, in an isolated script world of the top frame only: the
// message handler exists in this world alone, so other frames of the page cannot call it.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.ruvo;
  const doc = document;

  function answer(text) {
    doc.dispatchEvent(new CustomEvent('__ruvo_answer__', { detail: text }));
  }

  doc.addEventListener('__ruvo_call__', (event) => {
    if (typeof event.detail !== 'string') return;
    handler.postMessage(event.detail).then(answer, () => {});
  });

  // The shell delivers emitted events here, as JSON text.
  globalThis.__ruvo_deliver = (text) => {
    doc.dispatchEvent(new CustomEvent('__ruvo_event__', { detail: text }));
  };
})();
