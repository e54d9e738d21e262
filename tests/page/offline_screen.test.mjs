// The offline-screen block in Chromium, against a local service on the build's service origin
// whose health endpoint each test controls.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { browser_and_server, closing, open_page, scripts, settings, wait_until } from './harness.mjs';

const { origin } = settings;
const OFFLINE_TEXT = 'Ruvo necesita conexión a internet para acceder a datos legales actualizados.';

let health;
const pending_timers = new Set();

function reset_health() {
  health = {
    requests: [],
    held: [],
    respond: answer_with(200),
  };
}

const answer_with = (status, headers = {}) => (request, response) => {
  response.writeHead(status, { 'content-type': 'application/json', ...headers }).end('{}');
};

// Keeps the request open; the test answers it with health.held.shift()(status).
const hold = (request, response) => {
  health.held.push((status) => response.writeHead(status).end('{}'));
};

const drop_connection = (request) => request.socket.destroy();

const answer_after = (ms, status) => (request, response) => {
  const timer = setTimeout(() => {
    pending_timers.delete(timer);
    if (!response.destroyed) response.writeHead(status).end('{}');
  }, ms);
  pending_timers.add(timer);
};

// The page's body arrives only when the test calls release_body().
let release_body;
async function slow_body_page(request, response) {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.write('<!doctype html><html><head><title>Cargando</title></head>');
  await new Promise((resolve) => { release_body = resolve; });
  response.end('<body><p id="content">contenido</p></body></html>');
}

const local = browser_and_server((server) => {
  const icon = readFileSync(settings.icon);
  server.handle = async (request, response, url) => {
    if (url.pathname === '/icons/icon-192x192.png') {
      response.writeHead(200, { 'content-type': 'image/png' }).end(icon);
      return true;
    }
    if (url.pathname !== '/api/health') return false;
    // A new tab's first, empty document runs the scripts too; its probes are not the test's.
    if (!(request.headers.referer ?? '').startsWith(`${origin}/`)) {
      response.writeHead(503).end();
      return true;
    }
    const record = { method: request.method, headers: request.headers, aborted: false };
    health.requests.push(record);
    response.on('close', () => { record.aborted = !response.writableEnded; });
    await health.respond(request, response);
    return true;
  };
  server.pages.set('/dashboard', `<!doctype html><html><head><title>Panel</title></head>
    <body style="margin:0;padding:60px 40px;font-family:sans-serif">
      <h1 style="margin:0">Panel de expedientes</h1>
      <p><a id="outside" href="https://example.org/">example.org</a></p>
    </body></html>`);
  server.pages.set('/slow-body', slow_body_page);
}, { port: settings.port, tls: true });

beforeEach(reset_health);

afterEach(() => {
  for (const timer of pending_timers) clearTimeout(timer);
  pending_timers.clear();
});

async function with_service_page(check, { init = [scripts.offline_screen], path: page_path = '/dashboard' } = {}) {
  await closing(await open_page(local.browser, init), async ({ context, page, page_errors }) => {
    await page.goto(`${origin}${page_path}`);
    await check(page, context);
    assert.deepEqual(page_errors, [], 'the page raised no error');
  });
}

const screen_state = (page) => page.evaluate(() => {
  const screens = document.querySelectorAll('[id="__ruvo_offline__"]');
  return { count: screens.length, display: screens[0]?.style.display ?? null };
});

// Polled on a timer: a document that has no body yet draws no frames.
const poll = { polling: 20 };

const wait_for_display = (page, display) => page.waitForFunction((wanted) =>
  document.getElementById('__ruvo_offline__')?.style.display === wanted, display, poll);

// Waits until the page has received `count` health answers and applied them.
async function answers_applied(page, count) {
  await page.waitForFunction((wanted) => performance.getEntriesByType('resource')
    .filter((entry) => new URL(entry.name).pathname === '/api/health').length >= wanted, count, poll);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
}

const dispatch = (page, type) => page.evaluate((name) => {
  window.dispatchEvent(new Event(name));
  return document.getElementById('__ruvo_offline__')?.style.display ?? null;
}, type);

// [health answer, the screen is shown]
const answers = [
  ['status 200', answer_with(200), false],
  ['status 204', answer_with(204), false],
  ['status 503', answer_with(503), true],
  ['status 500', answer_with(500), true],
  ['status 404', answer_with(404), true],
  ['a dropped connection', drop_connection, true],
  ['an answer after 2000 ms', answer_after(2000, 200), false],
];

describe('offline-screen block', () => {
  for (const [name, respond, shown] of answers) {
    test(`health probe answered with ${name}: ${shown ? 'shown' : 'not shown'}`, async () => {
      health.respond = respond;
      await with_service_page(async (page) => {
        if (shown) {
          await wait_for_display(page, 'flex');
        } else {
          await answers_applied(page, 1);
        }
        assert.deepEqual(await screen_state(page), shown ? { count: 1, display: 'flex' } : { count: 0, display: null });
        assert.equal(health.requests[0].method, 'GET');
      });
    });
  }

  test('the screen covers the page with the brand and the notice', async () => {
    health.respond = hold;
    await with_service_page(async (page) => {
      await wait_until(() => health.held.length === 1, 'the first probe');
      health.held.shift()(503);
      await wait_for_display(page, 'flex');
      const screen = await page.evaluate(() => {
        const element = document.getElementById('__ruvo_offline__');
        const style = (node, names) => Object.fromEntries(
          names.map((name) => [name, getComputedStyle(node).getPropertyValue(name)]));
        const [brand, notice] = element.children;
        return {
          tag: element.tagName,
          last_child_of_body: document.body.lastElementChild === element,
          box: element.getBoundingClientRect().toJSON(),
          style: style(element, ['position', 'z-index', 'background-color', 'display', 'flex-direction',
            'align-items', 'justify-content', 'font-family']),
          children: [...element.children].map((child) => [child.tagName, child.textContent]),
          brand: style(brand, ['margin-bottom', 'font-size', 'font-weight', 'background-image',
            '-webkit-background-clip', '-webkit-text-fill-color']),
          notice: style(notice, ['color', 'font-size', 'max-width', 'text-align', 'line-height']),
        };
      });
      assert.deepEqual(screen, {
        tag: 'DIV',
        last_child_of_body: true,
        box: { x: 0, y: 0, left: 0, top: 0, width: 1280, height: 800, right: 1280, bottom: 800 },
        style: {
          'position': 'fixed', 'z-index': '999999', 'background-color': 'rgb(255, 255, 255)',
          'display': 'flex', 'flex-direction': 'column', 'align-items': 'center',
          'justify-content': 'center', 'font-family': '-apple-system, BlinkMacSystemFont, system-ui, sans-serif',
        },
        children: [['DIV', 'Ruvo'], ['P', OFFLINE_TEXT]],
        brand: {
          'margin-bottom': '32px', 'font-size': '28px', 'font-weight': '700',
          'background-image': 'linear-gradient(to right, rgb(5, 150, 105), rgb(16, 185, 129))',
          '-webkit-background-clip': 'text', '-webkit-text-fill-color': 'rgba(0, 0, 0, 0)',
        },
        notice: {
          'color': 'rgb(55, 65, 81)', 'font-size': '15px', 'max-width': '360px',
          'text-align': 'center', 'line-height': '24px',
        },
      });
    });
  });

  test('success hides the screen and failure shows the same screen again', async () => {
    health.respond = answer_with(503);
    await with_service_page(async (page) => {
      await wait_for_display(page, 'flex');
      await page.evaluate(() => { document.getElementById('__ruvo_offline__').__first = true; });
      health.respond = answer_with(200);
      await dispatch(page, 'online');
      await wait_for_display(page, 'none');
      health.respond = answer_with(503);
      await dispatch(page, 'online');
      await wait_for_display(page, 'flex');
      assert.equal(await page.evaluate(() => document.getElementById('__ruvo_offline__').__first), true);
      assert.deepEqual(await screen_state(page), { count: 1, display: 'flex' });
    });
  });

  test('the timer keeps probing with no event: the screen comes and goes', async () => {
    await with_service_page(async (page) => {
      await answers_applied(page, 1);
      assert.equal((await screen_state(page)).count, 0);
      health.respond = answer_with(503);
      await wait_for_display(page, 'flex');
      health.respond = answer_with(200);
      await wait_for_display(page, 'none');
      assert.ok(health.requests.length >= 3);
    });
  });

  test('repeated failures never create a second screen', async () => {
    health.respond = answer_with(503);
    await with_service_page(async (page) => {
      await wait_for_display(page, 'flex');
      for (let i = 0; i < 4; ++i) {
        await dispatch(page, 'online');
        await dispatch(page, 'offline');
      }
      await answers_applied(page, 5);
      assert.deepEqual(await screen_state(page), { count: 1, display: 'flex' });
    });
  });

  test('the offline event shows the screen at once, without a probe', async () => {
    await with_service_page(async (page) => {
      await answers_applied(page, 1);
      // Read in the same turn as the event: no probe could have been answered yet.
      assert.equal(await dispatch(page, 'offline'), 'flex');
    });
  });

  test('the online event starts a probe; the screen stays until that probe succeeds', async () => {
    health.respond = answer_with(503);
    await with_service_page(async (page) => {
      await wait_for_display(page, 'flex');
      health.respond = hold;
      const requests_before = health.requests.length;
      assert.equal(await dispatch(page, 'online'), 'flex');
      await wait_until(() => health.requests.length > requests_before, 'the probe of the online event');
      assert.equal((await screen_state(page)).display, 'flex');
      health.held.shift()(200);
      await wait_for_display(page, 'none');
    });
  });

  test('the browser going offline and online again', async () => {
    await with_service_page(async (page, context) => {
      await answers_applied(page, 1);
      await context.setOffline(true);
      await wait_for_display(page, 'flex');
      await context.setOffline(false);
      await wait_for_display(page, 'none');
    });
  });

  test('probes bypass the HTTP cache: nothing is taken from it or stored in it', async () => {
    health.respond = answer_with(200, { 'cache-control': 'public, max-age=3600', 'etag': '"up"' });
    await with_service_page(async (page) => {
      await answers_applied(page, 1);
      health.respond = answer_with(503);
      await dispatch(page, 'online');
      await wait_for_display(page, 'flex');
      const probe_headers = health.requests[1].headers;
      assert.equal(probe_headers['cache-control'], 'no-cache');
      assert.equal(probe_headers['if-none-match'], undefined);
      // An ordinary request of the page would have been answered from a stored probe answer.
      const requests_before = health.requests.length;
      await page.evaluate(() => fetch('/api/health'));
      assert.equal(health.requests.length, requests_before + 1);
    });
  });

  test('a probe with no answer is cut off after 4000 ms and shows the screen', async () => {
    health.respond = hold;
    await with_service_page(async (page) => {
      await wait_for_display(page, 'flex');
      await wait_until(() => health.requests[0].aborted, 'the probe to be aborted');
      assert.equal(health.held.length >= 1, true);
    });
  });

  // [case, answer to the first probe, answer to the second, shown at the end]
  const overlaps = [
    ['a late success after a failure hides the screen', 200, 503, false],
    ['a late failure after a success shows the screen', 503, 200, true],
  ];
  for (const [name, first_answer, second_answer, shown] of overlaps) {
    test(`overlapping probes, the last answer wins: ${name}`, async () => {
      health.respond = hold;
      await with_service_page(async (page) => {
        await wait_until(() => health.held.length === 1, 'the first probe');
        await dispatch(page, 'online');
        await wait_until(() => health.held.length === 2, 'the second probe');
        const [first, second] = health.held;
        second(second_answer);
        await answers_applied(page, 1);
        first(first_answer);
        await answers_applied(page, 2);
        const state = await screen_state(page);
        assert.deepEqual(state, shown ? { count: 1, display: 'flex' } : { count: 1, display: 'none' });
      });
    });
  }

  // [case, what happens before the body exists, the screen at the end]
  const before_body = [
    ['a failure', ['503'], { count: 1, display: 'flex' }],
    ['two failures', ['503', '503'], { count: 1, display: 'flex' }],
    ['a failure then a success', ['503', '200'], { count: 0, display: null }],
    ['a success', ['200'], { count: 0, display: null }],
    ['the offline event', ['offline'], { count: 1, display: 'flex' }],
  ];
  for (const [name, steps, expected] of before_body) {
    test(`an answer before the body exists is applied once it does: ${name}`, async () => {
      health.respond = hold;
      const { context, page, page_errors } = await open_page(local.browser, [scripts.offline_screen]);
      try {
        const body_requested = new Promise((resolve) => local.server.pages.set('/slow-body', async (...args) => {
          const served = slow_body_page(...args);
          resolve();
          await served;
        }));
        const loaded = page.goto(`${origin}/slow-body`);
        await body_requested;
        await page.waitForFunction(() => document.head !== null, undefined, poll);
        let answered = 0;
        for (const step of steps) {
          if (step === 'offline') {
            await dispatch(page, 'offline');
            continue;
          }
          if (answered > 0) await dispatch(page, 'online');
          await wait_until(() => health.held.length > 0, 'a probe');
          health.held.shift()(Number(step));
          await answers_applied(page, ++answered);
        }
        assert.equal(await page.evaluate(() => document.body), null, 'the answers came before the body');
        release_body();
        await loaded;
        assert.equal(await page.evaluate(() => document.getElementById('content').textContent), 'contenido');
        assert.deepEqual(await screen_state(page), expected);
        assert.deepEqual(page_errors, []);
      } finally {
        local.server.pages.set('/slow-body', slow_body_page);
        release_body?.();
        await context.close();
      }
    });
  }
});

describe('the three blocks in the window order', () => {
  const all_blocks = [scripts.outside_link, scripts.offline_screen, scripts.title_strip];
  const artifacts = process.env.RUVO_ARTIFACTS;

  test('the offline screen covers the title strip, and goes to show the page with it', async () => {
    health.respond = answer_with(503);
    await with_service_page(async (page) => {
      await wait_for_display(page, 'flex');
      const top_centre = () => page.evaluate(() => {
        const hit = document.elementFromPoint(640, 19);
        return hit.closest('[id^="__ruvo_"]')?.id ?? hit.tagName;
      });
      assert.equal(await top_centre(), '__ruvo_offline__');
      assert.equal(await page.evaluate(() => document.getElementById('__ruvo_titlebar_title__').textContent), 'Panel');
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        await page.screenshot({ path: path.join(artifacts, 'offline.png') });
      }
      health.respond = answer_with(200);
      await dispatch(page, 'online');
      await wait_for_display(page, 'none');
      // The strip takes no pointer input: the hit lands on the page beneath it.
      assert.equal(await top_centre(), 'BODY');
      await page.waitForFunction(() => document.querySelector('#__ruvo_titlebar__ img').complete);
      if (artifacts) await page.screenshot({ path: path.join(artifacts, 'online.png') });
      await page.click('#outside');
      assert.deepEqual(await page.evaluate(() => window.__bridge_calls),
        [{ command: 'open_external_url', args: { url: 'https://example.org/' } }]);
    }, { init: all_blocks });
  });
});
