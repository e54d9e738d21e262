"""Pages that the benchmark's service hands to both programs at the start URL.

Each page measures itself and posts its figures to /bench/report as JSON. It finds out which
program it runs in from what the page sees: the shell's bridge object, or the bare program's
script message handler.
"""

# Posts the moment of the load event, in milliseconds since the Unix epoch.
LOAD_REPORTER = """
<script>
addEventListener('load', () => {
  const at = performance.timeOrigin + performance.now();
  // Where the loading went, in ms from the navigation's start: the document's phases and each
  // request the page made.
  const navigation = performance.getEntriesByType('navigation')[0];
  const phases = navigation ? Object.fromEntries(
    ['requestStart', 'responseStart', 'responseEnd', 'domInteractive',
     'domContentLoadedEventStart', 'domContentLoadedEventEnd', 'loadEventStart']
      .map((name) => [name, Math.round(navigation[name] * 10) / 10])) : null;
  const requests = performance.getEntriesByType('resource').map((entry) =>
    [new URL(entry.name).pathname, Math.round(entry.startTime), Math.round(entry.responseEnd)]);
  fetch('/bench/report', {
    method: 'POST',
    body: JSON.stringify({ kind: 'load', at, shell: Boolean(window.__RUVO__), phases, requests }),
  });
});
</script>
"""

_COMMON = """
function report(figures) {
  return fetch('/bench/report', { method: 'POST', body: JSON.stringify(figures) });
}
function loaded() {
  return new Promise((resolve) => {
    if (document.readyState === 'complete') resolve();
    else addEventListener('load', () => resolve());
  });
}
"""

# Sequential calls that answer at once, in batches of `per_batch`; a batch's mean is one sample,
# so the figure holds although the page's clock steps in whole milliseconds. Both programs run
# at once and take turns, one batch each, as the service grants them with /bench/turn, so that
# the machine's other work falls on both alike.
ROUND_TRIP_PAGE = """<!DOCTYPE html>
<html lang="es"><head><meta charset="utf-8"><title>Ruvo</title></head>
<body><p>Midiendo el puente…</p>
<script>
%(common)s
async function batch(call, count) {
  const start = performance.now();
  for (let i = 0; i < count; i++) await call();
  return (performance.now() - start) / count;
}
async function outcome(promise) {
  try { return { ok: true, value: await promise }; } catch (e) { return { ok: false, value: e }; }
}
async function main() {
  await loaded();
  const perBatch = %(per_batch)d;
  const shell = window.__RUVO__;
  const who = shell ? 'shell' : 'bare';
  let calls, check;
  if (shell) {
    // Removing listener 0 is admitted, changes nothing and answers null at once.
    const unlisten = () => shell.invoke('plugin:event|unlisten', { event: 'bench-tick', eventId: 0 });
    const own = () => shell.invoke('open_external_url', {}).catch(() => {});
    check = {
      open_external_url: await outcome(shell.invoke('open_external_url', {})),
      unlisten: await outcome(unlisten()),
    };
    calls = { ms: own, admitted_key_ms: unlisten };
  } else {
    const handler = window.webkit.messageHandlers.bare;
    check = { echo: await outcome(handler.postMessage('{}')) };
    calls = { ms: () => handler.postMessage('{}') };
  }
  for (const call of Object.values(calls)) await batch(call, perBatch);  // warm-up
  await report({ kind: 'ready', who, check });
  for (;;) {
    const turn = await (await fetch('/bench/turn?who=' + who, { cache: 'no-store' })).json();
    if (turn.done) break;
    const sample = { kind: 'batch', who };
    for (const [name, call] of Object.entries(calls)) sample[name] = await batch(call, perBatch);
    await report(sample);
  }
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script></body></html>
"""

# Listens for an event, has the program emit it `count` times, as fast as it can or at a given
# rate, and counts what arrives. A timer ticking every 5 ms shows whether the page still responds meanwhile.
EVENT_RATE_PAGE = """<!DOCTYPE html>
<html lang="es"><head><meta charset="utf-8"><title>Ruvo</title></head>
<body><p>Midiendo eventos…</p>
<script>
%(common)s
async function main() {
  await loaded();
  const shell = window.__RUVO__;
  if (!shell) { await report({ kind: 'error', text: 'no bridge in this page' }); return; }
  const count = %(count)d;
  let received = 0, first = 0, last = 0, inOrder = true;
  await shell.listen('%(event)s', ({ payload }) => {
    const now = performance.now();
    if (received === 0) first = now;
    if (payload.seq !== received) inOrder = false;
    received++;
    last = now;
  });
  let longestGap = 0, tick = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    longestGap = Math.max(longestGap, now - tick);
    tick = now;
  }, 5);
  const started = performance.now();
  // The emitter waits a second before its first event; the timer's longest gap in that
  // second is what the machine's other work alone costs the page.
  setTimeout(() => { quietGap = longestGap; longestGap = 0; }, 900);
  let quietGap = 0;
  const answer = await shell.invoke('%(command)s',
                                    { event: '%(event)s', count, per_second: %(per_second)d });
  const deadline = performance.now() + 60000;
  while (received < count && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  clearInterval(ticker);
  await report({
    kind: 'events', count, paced_per_second: %(per_second)d, received, in_order: inOrder,
    per_second: received > 1 ? (received - 1) / ((last - first) / 1000) : 0,
    from_call_per_second: received / ((last - started) / 1000),
    longest_timer_gap_ms: longestGap, quiet_longest_timer_gap_ms: quietGap, emitter: answer,
  });
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script></body></html>
"""


def round_trip_page(per_batch):
    return ROUND_TRIP_PAGE % {"common": _COMMON, "per_batch": per_batch}


def event_rate_page(count, command, event, per_second=0):
    return EVENT_RATE_PAGE % {"common": _COMMON, "count": count, "command": command,
                              "event": event, "per_second": per_second}


# A busy single-page app's day in short: the dashboard, then 50 rounds that each build a large
# DOM and many objects and drop them again, then a pause in which the engine may give memory
# back. Reported when done; the benchmark reads the memory after that.
LONG_SESSION_REPORTER = """
<script>
%(common)s
async function session() {
  await loaded();
  for (let round = 0; round < %(rounds)d; round++) {
    const box = document.createElement('div');
    for (let i = 0; i < 5000; i++) {
      const row = document.createElement('p');
      row.textContent = 'Cláusula ' + round + '.' + i + ': el arrendatario se obliga a…';
      box.appendChild(row);
    }
    document.body.appendChild(box);
    const records = Array.from({ length: 50000 }, (_, i) => ({ id: i, text: 'artículo ' + i }));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    box.remove();
    records.length = 0;
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await report({ kind: 'session', rounds: %(rounds)d });
}
session().catch((e) => report({ kind: 'error', text: String(e) }));
</script>
"""


def long_session_reporter(rounds=50):
    return LONG_SESSION_REPORTER % {"common": _COMMON, "rounds": rounds}
