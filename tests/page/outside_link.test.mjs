// The outside-link block in Chromium: which clicks go to the default browser through the page
// bridge, and which are left to the page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  bridge_calls, bridge_stand_in, browser_and_server, click_log, closing, open_page, scripts, settings,
} from './harness.mjs';

const { host, origin } = settings;

const links_page = `<!doctype html>
<html><head><title>Enlaces</title></head><body>
<main id="between">
  <p><a id="other_host" href="https://example.org/path?q=1">other host</a></p>
  <p><a id="plain_http" href="http://example.org/">plain http</a></p>
  <p><a id="host_in_query" href="https://example.org/?next=${host}">host in query</a></p>
  <p><a id="service" href="${origin}/dashboard">service</a></p>
  <p><a id="service_blank" href="${origin}/docs" target="_blank">service, new window</a></p>
  <p><a id="service_blank_upper" href="${origin}/docs" target="_BLANK">service, _BLANK</a></p>
  <p><a id="other_host_self" href="https://example.org/self" target="_self">other host, _self</a></p>
  <p><a id="mail" href="mailto:ayuda@example.org">mail</a></p>
  <p><a id="mail_blank" href="mailto:ayuda@example.org" target="_blank">mail, new window</a></p>
  <p><a id="nested" href="https://example.org/nested"><span><b id="nested_inner">nested</b></span></a></p>
  <p><a id="relative" href="help.html?x=1">relative</a></p>
  <p><a id="empty_href" href="">empty href</a></p>
  <p><button id="not_a_link">not a link</button></p>
  <p id="built"></p>
</main>
<script>
  // Links inside links cannot be written in HTML, so they are built here.
  function link(href, id, child) {
    const a = document.createElement('a');
    if (href !== null) a.setAttribute('href', href);
    if (id) a.id = id;
    const span = document.createElement('span');
    span.append(child);
    a.append(span);
    return a;
  }
  document.getElementById('built').append(
    link('https://example.org/outer', null, link('${origin}/inner', 'inner_service', 'inner service')),
    ' ',
    link('${origin}/outer', null, link('https://example.org/inner', 'inner_outside', 'inner outside')),
    ' ',
    link('https://example.org/around', null, link(null, 'anchor_without_href', 'anchor without href')),
  );
</script>
</body></html>`;


const local = browser_and_server((server) => {
  server.pages.set('/app/page.html', links_page);
});

// A page on the service's host, and the same page on a host that is not the service's.
const page_url = (where) =>
  `http://${where === 'service' ? host : '127.0.0.1'}:${local.server.port}/app/page.html`;

async function open_links_page(where = 'service', options) {
  const opened = await open_page(local.browser, [scripts.outside_link], options);
  await opened.page.goto(page_url(where));
  // The page's own listeners on its links and on an element between them and the document.
  await opened.page.evaluate(() => {
    const between = document.getElementById('between');
    between.addEventListener('click', () => window.__log.push({ at: 'between capture' }), true);
    between.addEventListener('click', () => window.__log.push({ at: 'between' }));
    for (const a of document.querySelectorAll('a, button')) {
      a.addEventListener('click', () => window.__log.push({ at: 'link' }));
    }
  });
  return opened;
}

async function act(page, selector, how) {
  if (how === 'enter') {
    await page.focus(selector);
    await page.keyboard.press('Enter');
  } else if (how === 'space on button') {
    await page.focus(selector);
    await page.keyboard.press('Space');
  } else if (how === 'ctrl-click') {
    await page.click(selector, { modifiers: ['Control'] });
  } else {
    await page.click(selector);
  }
}

function assert_swallowed(log) {
  assert.deepEqual(log, [{ at: 'after', prevented: true }],
    'the click is cancelled and reaches no listener of the page');
}

function assert_left_to_page(log) {
  const places = log.map((entry) => entry.at);
  for (const place of ['between capture', 'link', 'between', 'bubble']) {
    assert.ok(places.includes(place), `the page's ${place} listener sees the click: ${places}`);
  }
  assert.equal(log.find((entry) => entry.at === 'bubble').prevented, false);
}

// [case, page, element, how, URL handed to the bridge (null: the click is left to the page)]
const cases = [
  ['a link to another host', 'service', '#other_host', 'click', 'https://example.org/path?q=1'],
  ['a plain http link to another host', 'service', '#plain_http', 'click', 'http://example.org/'],
  ['a link to another host with the service host in its query', 'service', '#host_in_query', 'click', null],
  ['a link to the service', 'service', '#service', 'click', null],
  ['a link to the service with target _blank', 'service', '#service_blank', 'click', `${origin}/docs`],
  ['a link to the service with target _BLANK', 'service', '#service_blank_upper', 'click', null],
  ['a link to another host with target _self', 'service', '#other_host_self', 'click', 'https://example.org/self'],
  ['a mail link', 'service', '#mail', 'click', null],
  ['a mail link with target _blank', 'service', '#mail_blank', 'click', 'mailto:ayuda@example.org'],
  ['a click on an element nested inside a link', 'service', '#nested_inner', 'click', 'https://example.org/nested'],
  ['a relative link on a service page', 'service', '#relative', 'click', null],
  ['a relative link on a page of another host', 'foreign', '#relative', 'click',
    `http://127.0.0.1:PORT/app/help.html?x=1`],
  ['a service link inside an element inside an outside link', 'service', '#inner_service', 'click', null],
  ['an outside link inside an element inside a service link', 'service', '#inner_outside', 'click', 'https://example.org/inner'],
  ['an anchor without href inside an outside link', 'service', '#anchor_without_href', 'click', 'https://example.org/around'],
  ['a link whose href is empty', 'service', '#empty_href', 'click', null],
  ['a click on something that is not a link', 'service', '#not_a_link', 'click', null],
  ['a keyboard-raised click on an outside link', 'service', '#other_host', 'enter', 'https://example.org/path?q=1'],
  ['a keyboard-raised click on a service link', 'service', '#service', 'enter', null],
  ['a keyboard-raised click on a nested outside link', 'service', '#inner_outside', 'enter', 'https://example.org/inner'],
  ['a click with a modifier key on an outside link', 'service', '#other_host', 'ctrl-click', 'https://example.org/path?q=1'],
  ['a click with a modifier key on a service link', 'service', '#service', 'ctrl-click', null],
];

describe('outside-link block', () => {
  for (const [name, where, selector, how, expected] of cases) {
    test(name, async () => {
      await closing(await open_links_page(where), async ({ page, page_errors }) => {
        const address_before = page.url();
        await act(page, selector, how);
        const log = await click_log(page);
        if (expected === null) {
          assert_left_to_page(log);
          assert.deepEqual(await bridge_calls(page), []);
        } else {
          assert_swallowed(log);
          const url = expected.replace('PORT', local.server.port);
          assert.deepEqual(await bridge_calls(page), [{ command: 'open_external_url', args: { url } }]);
          assert.equal(page.url(), address_before, 'the window stays where it is');
        }
        assert.deepEqual(page_errors, []);
      });
    });
  }

  test('without the page bridge an outside click is swallowed and nothing opens', async () => {
    await closing(await open_links_page('service', { bridge: false }), async ({ page, page_errors }) => {
      const address_before = page.url();
      await page.click('#other_host');
      assert_swallowed(await click_log(page));
      assert.equal(page.url(), address_before);
      assert.equal(await page.evaluate(() => window.__bridge_calls), undefined);
      assert.deepEqual(page_errors, []);
    });
  });

  test('a bridge that arrives after the block ran is used', async () => {
    await closing(await open_links_page('service', { bridge: false }), async ({ page, page_errors }) => {
      await page.evaluate(bridge_stand_in);
      await page.click('#service_blank');
      assert_swallowed(await click_log(page));
      assert.deepEqual(await bridge_calls(page),
        [{ command: 'open_external_url', args: { url: `${origin}/docs` } }]);
      assert.deepEqual(page_errors, []);
    });
  });

  test('a service link is followed when nothing cancels it', async () => {
    await closing(await open_links_page('service'), async ({ page }) => {
      // Kept from the test's cancelling listener on the window, the click navigates.
      await page.evaluate(() => {
        const link = document.getElementById('relative');
        link.setAttribute('href', 'next.html');
        link.addEventListener('click', (event) => event.stopPropagation());
      });
      local.server.pages.set('/app/next.html', '<!doctype html><title>Siguiente</title>');
      await Promise.all([page.waitForURL(`http://${host}:${local.server.port}/app/next.html`), page.click('#relative')]);
      assert.deepEqual(await bridge_calls(page), []);
    });
  });
});
