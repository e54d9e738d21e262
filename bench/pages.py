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
  fetch('/bench/report', {
    method: 'POST',
    body: JSON.stringify({ kind: 'load', at, shell: Boolean(window.__RUVO__) }),
  });
});
</script>
"""

_COMMON = """
function report(figures) {
  return fetch('/bench/report', { method: 'POST', body: JSON.stringify(figures) });
}
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
function loaded() {
  return new Promise((resolve) => {
    if (document.readyState === 'complete') resolve();
    else addEventListener('load', () => resolve());
  });
}
"""

# Sequential calls that answer at once, in batches: a batch's mean is one sample, so the figure
# holds even where the page's clock is coarse.
ROUND_TRIP_PAGE = """<!DOCTYPE html>
<html lang="es"><head><meta charset="utf-8"><title>Ruvo</title></head>
<body><p>Midiendo el puente…</p>
<script>
%(common)s
async function samples(call, batches, perBatch) {
  for (let i = 0; i < perBatch; i++) await call();
  const means = [];
  for (let b = 0; b < batches; b++) {
    const start = performance.now();
    for (let i = 0; i < perBatch; i++) await call();
    means.push((performance.now() - start) / perBatch);
  }
  return means;
}
async function outcome(promise) {
  try { return { ok: true, value: await promise }; } catch (e) { return { ok: false, value: e }; }
}
async function main() {
  await loaded();
  const batches = %(batches)d, perBatch = %(per_batch)d;
  const figures = { kind: 'round_trip' };
  const shell = window.__RUVO__;
  if (shell) {
    figures.check = {
      open_external_url: await outcome(shell.invoke('open_external_url', {})),
      version: await outcome(shell.invoke('plugin:app|version', {})),
    };
    const own = await samples(() => shell.invoke('open_external_url', {}).catch(() => {}),
                              batches, perBatch);
    const admitted = await samples(() => shell.invoke('plugin:app|version', {}), batches, perBatch);
    figures.ms = median(own);
    figures.admitted_key_ms = median(admitted);
  } else {
    const handler = window.webkit.messageHandlers.bare;
    figures.check = { echo: await outcome(handler.postMessage('{}')) };
    figures.ms = median(await samples(() => handler.postMessage('{}'), batches, perBatch));
  }
  figures.clock_step_ms = clockStep();
  await report(figures);
}
// The smallest step of performance.now(), to say how fine the samples are.
function clockStep() {
  let step = Infinity, last = performance.now();
  for (let i = 0; i < 100000; i++) {
    const now = performance.now();
    if (now !== last) { step = Math.min(step, now - last); last = now; }
  }
  return step;
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script></body></html>
"""

# Listens for an event, has the program emit it `count` times as fast as it can, and counts what
# arrives. A timer ticking every 5 ms shows whether the page still responds meanwhile.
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
  const answer = await shell.invoke('%(command)s', { event: '%(event)s', count });
  const deadline = performance.now() + 60000;
  while (received < count && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  clearInterval(ticker);
  await report({
    kind: 'events', count, received, in_order: inOrder,
    per_second: received > 1 ? (received - 1) / ((last - first) / 1000) : 0,
    from_call_per_second: received / ((last - started) / 1000),
    longest_timer_gap_ms: longestGap, emitter: answer,
  });
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script></body></html>
"""


def round_trip_page(batches, per_batch):
    return ROUND_TRIP_PAGE % {"common": _COMMON, "batches": batches, "per_batch": per_batch}


def event_rate_page(count, command, event):
    return EVENT_RATE_PAGE % {"common": _COMMON, "count": count, "command": command,
                              "event": event}
