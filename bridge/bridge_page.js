// The page-facing half of the bridge, in the page's own script world of the top frame.
// Calls and answers travel as JSON text in DOM events on the document; the half that can reach
// the shell lives in a script world of its own that no other frame can reach.
(function () {
  'use strict';
  if (window.__RUVO__) return;

  const CALL = '__ruvo_call__';
  const ANSWER = '__ruvo_answer__';
  const EVENT = '__ruvo_event__';
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const pending = new Map();
  const callbacks = new Map();
  let nextNumber = 1;

  function detailOf(event) {
    return typeof event.detail === 'string' ? event.detail : null;
  }

  doc.addEventListener(ANSWER, (event) => {
    const text = detailOf(event);
    if (text === null) return;
    let answer;
    try { answer = parse(text); } catch (_) { return; }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.value);
  });

  doc.addEventListener(EVENT, (event) => {
    const text = detailOf(event);
    if (text === null) return;
    let deliveries;
    try { deliveries = parse(text); } catch (_) { return; }
    for (const delivery of deliveries) {
      for (const target of delivery.handlers) {
        const callback = callbacks.get(target.handler);
        if (!callback) continue;
        try {
          callback({ event: delivery.event, id: target.id, payload: delivery.payload });
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    }
  });

  // Calls a shell command; resolves with its answer or rejects with its failure value.
  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextNumber++;
      let text;
      try {
        text = stringify({ command: String(command), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      // The call's number leads, so even a call that the shell cannot read gets its answer.
      dispatch.call(doc, new CustomEvent(CALL, { detail: id + ' ' + text }));
    });
  }

  // Registers `handler` for a shell event; resolves with a function that unregisters it.
  async function listen(event, handler) {
    if (typeof handler !== 'function') throw 'handler must be a function';
    const number = nextNumber++;
    callbacks.set(number, handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, handler: number });
    } catch (error) {
      callbacks.delete(number);
      throw error;
    }
    return () => {
      if (!callbacks.delete(number)) return Promise.resolve();
      return invoke('plugin:event|unlisten', { event, eventId });
    };
  }

  Object.defineProperty(window, '__RUVO__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
