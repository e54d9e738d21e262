// Shared pieces of the page-script tests: the build's settings, the scripts as the program
// carries them, Chromium, and small local servers.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through ctest`);
  return value;
}

export const settings = {
  origin: required('RUVO_SERVICE_ORIGIN'),
  host: required('RUVO_SERVICE_HOST'),
  port: Number(required('RUVO_SERVICE_PORT')),
  cert: process.env.RUVO_SERVER_CERT,
  key: process.env.RUVO_SERVER_KEY,
  icon: process.env.RUVO_ICON,
};

const dump_tool = required('RUVO_DUMP_PAGE_SCRIPTS');

export function shipped_script(name) {
  return execFileSync(dump_tool, [name], { encoding: 'utf8' });
}

export const scripts = {
  outside_link: shipped_script('outside_link'),
  offline_screen: shipped_script('offline_screen'),
  title_strip: shipped_script('title_strip'),
};

// Nothing but the service host (on this machine) and 127.0.0.1 resolves. Playwright gives each
// launch a fresh, temporary user-data-dir of its own.
export async function launch_chromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
      `--host-resolver-rules=MAP ${settings.host} 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`,
    ],
  });
}

// Whether this file's server listens on the service's own port, which ctest lets one test at a
// time hold (RESOURCE_LOCK service_port).
let service_port_held = false;

// One Chromium and one local server (options as for start_server) for all the tests of a file:
// started before the first test, `set_up(server)` then gives the server its pages, and both
// end after the last test. The returned object's `browser` and `server` are set from then on.
export function browser_and_server(set_up = () => {}, server_options = {}) {
  const shared = {};
  service_port_held = server_options.port === settings.port;
  before(async () => {
    shared.browser = await launch_chromium();
    shared.server = await start_server(server_options);
    await set_up(shared.server);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// Records what a click did: 'after' is read once the event's dispatch has finished; 'bubble' is
// a listener of the page's own that also keeps the test page from navigating away.
const click_recorder = `
  window.__log = [];
  window.addEventListener('click', (event) => {
    setTimeout(() => window.__log.push({ at: 'after', prevented: event.defaultPrevented }));
  }, true);
  window.addEventListener('click', (event) => {
    window.__log.push({ at: 'bubble', prevented: event.defaultPrevented });
    event.preventDefault();
  });
`;

// The page bridge as a stand-in that records its calls.
export const bridge_stand_in = `
  window.__bridge_calls = [];
  window.__RUVO__ = {
    invoke(command, args) {
      window.__bridge_calls.push({ command, args });
      return Promise.resolve(null);
    },
  };
`;

// A new page with the given scripts registered, in order, ahead of the page's own scripts.
// Uncaught errors and unhandled rejections end up in page_errors. Unless this file holds the
// service's port, what the scripts ask of the service's origin (the title strip's icon) meets no
// server, as when nothing listens there: an end-to-end test's service may be listening there
// meanwhile, and must not see these requests.
export async function open_page(browser, init_scripts, { bridge = true } = {}) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1280, height: 800 } });
  if (!service_port_held) {
    await context.route(`${settings.origin}/**`, (route) => route.abort('connectionrefused'));
  }
  for (const script of init_scripts) await context.addInitScript({ content: script });
  await context.addInitScript({ content: click_recorder });
  if (bridge) await context.addInitScript({ content: bridge_stand_in });
  const page = await context.newPage();
  const page_errors = [];
  page.on('pageerror', (error) => page_errors.push(String(error)));
  return { context, page, page_errors };
}

// Runs `body(opened)` on a page from open_page and closes the page's context after it, whether
// it passed or failed, so that no test leaves a page behind for the next.
export async function closing(opened, body) {
  try {
    return await body(opened);
  } finally {
    await opened.context.close();
  }
}

// Waits for the click recorder to see the end of a click's dispatch and returns its log.
export async function click_log(page) {
  await page.waitForFunction(() => window.__log.some((entry) => entry.at === 'after'));
  return page.evaluate(() => window.__log);
}

// The calls the bridge stand-in has recorded.
export const bridge_calls = (page) => page.evaluate(() => window.__bridge_calls);

// A server on 127.0.0.1 whose pages the test sets by path; `handle` may answer a request first
// and return true. Over HTTPS with the development certificate when `tls` is set.
export async function start_server({ port = 0, tls = false } = {}) {
  const pages = new Map();
  const sockets = new Set();
  const server_state = { pages, handle: null };
  const on_request = async (request, response) => {
    const url = new URL(request.url, 'http://server');
    if (server_state.handle && (await server_state.handle(request, response, url))) return;
    const page = pages.get(url.pathname);
    if (page === undefined) {
      response.writeHead(404).end();
    } else if (typeof page === 'function') {
      await page(request, response);
    } else {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page);
    }
  };
  const server = tls
    ? https.createServer({ cert: readFileSync(settings.cert), key: readFileSync(settings.key) }, on_request)
    : http.createServer(on_request);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  server_state.port = server.address().port;
  server_state.close = () => new Promise((resolve) => {
    for (const socket of sockets) socket.destroy();
    server.close(resolve);
  });
  return server_state;
}

export function wait_until(predicate, what, timeout_ms = 15000) {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const check = () => {
      const value = predicate();
      if (value) return resolve(value);
      if (Date.now() - started > timeout_ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(check, 20);
    };
    check();
  });
}
