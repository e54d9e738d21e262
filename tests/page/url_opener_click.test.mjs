// The URL opener's links-on-click script in Chromium: which clicks it hands to the opener
// through the page bridge, and which it leaves to the page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  bridge_calls, browser_and_server, click_log, closing, open_page, scripts, shipped_script,
} from './harness.mjs';

const click_script = shipped_script('url_opener_click');

const links_page = `<!doctype html>
<html><head><title>Enlaces</title></head><body>
<p><a id="blank" href="https://example.org/x" target="_blank">blank</a></p>
<p><a id="plain" href="https://example.org/plain">plain</a></p>
<p><a id="blank_upper" href="https://example.org/upper" target="_BLANK">upper</a></p>
<p><a id="self" href="https://example.org/self" target="_self">self</a></p>
<p><a id="nested" href="https://example.org/nested" target="_blank"><span><b id="nested_inner">nested</b></span></a></p>
<p><a id="relative" href="help.html?q=1" target="_blank">relative</a></p>
<p><a id="mail" href="mailto:ayuda@example.org" target="_blank">mail</a></p>
<p><a id="phone" href="tel:+34600000000" target="_blank">phone</a></p>
<p><a id="ftp" href="ftp://example.org/f" target="_blank">ftp</a></p>
<p><a id="script" href="javascript:void(0)" target="_blank">script</a></p>
<p><a id="data" href="data:text/plain,x" target="_blank">data</a></p>
<p><a id="handled" href="https://example.org/handled" target="_blank">handled by the page</a></p>
<p><a id="sign" href="afirma://sign?op=sign&amp;id=7">sign</a></p>
<p><a id="teams" href="msteams:/l/chat/0">teams</a></p>
<p><a id="no_href" target="_blank">no href</a></p>
<p><button id="button">not a link</button></p>
<map name="shapes"><area id="area" shape="rect" coords="0,0,40,40" href="https://example.org/area" target="_blank"></map>
<img usemap="#shapes" width="40" height="40" alt="shapes">
<p id="built"></p>
<script>
  document.getElementById('handled').addEventListener('click', (event) => event.preventDefault());
  // An anchor without an address inside a link: the nearest link has no address.
  const outer = document.createElement('a');
  outer.href = 'https://example.org/outer';
  outer.target = '_blank';
  const inner = document.createElement('a');
  inner.id = 'inner_without_href';
  inner.target = '_blank';
  inner.textContent = 'inner';
  outer.append(inner);
  document.getElementById('built').append(outer);
</script>
</body></html>`;


const local = browser_and_server((server) => {
  server.pages.set('/app/page.html', links_page);
});

async function open_links_page(init_scripts = [click_script]) {
  const opened = await open_page(local.browser, init_scripts);
  await opened.page.goto(`http://127.0.0.1:${local.server.port}/app/page.html`);
  return opened;
}

// A click as the user makes it, or one dispatched with a button the pointer cannot give.
async function act(page, selector, how) {
  if (how.button !== undefined) {
    await page.evaluate(([selector, button]) => {
      document.querySelector(selector).dispatchEvent(
        new MouseEvent('click', { button, bubbles: true, cancelable: true, composed: true }));
    }, [selector, how.button]);
  } else {
    await page.click(selector, { modifiers: how.modifiers ?? [] });
  }
}

const open_url = (url) => [{ command: 'plugin:opener|open_url', args: { url } }];

// [case, element, how, URL handed to the opener (null: left to the page)]
const plain = {};
const cases = [
  ['a link with target _blank', '#blank', plain, 'https://example.org/x'],
  ['a link without a target', '#plain', plain, null],
  ['a link without a target, with Ctrl', '#plain', { modifiers: ['Control'] }, 'https://example.org/plain'],
  ['a link without a target, with Shift', '#plain', { modifiers: ['Shift'] }, 'https://example.org/plain'],
  ['a link with target _self, with Ctrl', '#self', { modifiers: ['Control'] }, 'https://example.org/self'],
  ['a link with target _BLANK', '#blank_upper', plain, null],
  ['a _blank link with Meta', '#blank', { modifiers: ['Meta'] }, null],
  ['a _blank link with Alt', '#blank', { modifiers: ['Alt'] }, null],
  ['a _blank link with Ctrl and Alt', '#blank', { modifiers: ['Control', 'Alt'] }, null],
  ['a _blank link clicked with the middle button', '#blank', { button: 1 }, null],
  ['a _blank link clicked with the secondary button', '#blank', { button: 2 }, null],
  ['a _blank link clicked with the primary button, dispatched', '#blank', { button: 0 }, 'https://example.org/x'],
  ['an element nested in a _blank link', '#nested_inner', plain, 'https://example.org/nested'],
  ['a relative _blank link', '#relative', plain, 'http://127.0.0.1:PORT/app/help.html?q=1'],
  ['a _blank mail link', '#mail', plain, 'mailto:ayuda@example.org'],
  ['a _blank phone link', '#phone', plain, 'tel:+34600000000'],
  ['a _blank ftp link', '#ftp', plain, null],
  ['a _blank javascript link', '#script', plain, null],
  ['a _blank data link', '#data', plain, null],
  ['a _blank link whose own handler cancelled the click', '#handled', plain, null],
  ['a _blank anchor without href', '#no_href', plain, null],
  ['an anchor without href inside a _blank link', '#inner_without_href', plain, null],
  ['something that is not a link', '#button', plain, null],
  ['an image-map area with target _blank', '#area', { button: 0 }, 'https://example.org/area'],
];

describe('links on click', () => {
  for (const [name, selector, how, expected] of cases) {
    test(name, async () => {
      await closing(await open_links_page(), async ({ page, page_errors }) => {
        await act(page, selector, how);
        const log = await click_log(page);
        const calls = await bridge_calls(page);
        const bubble = log.find((entry) => entry.at === 'bubble');
        if (expected === null) {
          assert.deepEqual(calls, []);
          // The page's own later listener still sees the click as it was.
          if (selector !== '#handled') assert.equal(bubble.prevented, false);
        } else {
          assert.deepEqual(calls, open_url(expected.replace('PORT', local.server.port)));
          assert.equal(bubble.prevented, true, 'the opener cancels the click it takes');
        }
        assert.deepEqual(page_errors, []);
      });
    });
  }

  test('listens in the bubbling phase, after the page integration script', async () => {
    // The outside-link block takes this click in the capture phase and stops it, so the opener
    // never sees it: one call, to the shell's own command.
    await closing(await open_links_page([scripts.outside_link, click_script]), async ({ page, page_errors }) => {
      await page.click('#blank');
      await click_log(page);
      assert.deepEqual(await bridge_calls(page),
        [{ command: 'open_external_url', args: { url: 'https://example.org/x' } }]);
      assert.deepEqual(page_errors, []);
    });
  });
});

describe('links of a further scheme the build lists', () => {
  const afirma_script = shipped_script('url_opener_click_afirma');
  // [case, script, element, how, URL handed to the opener (null: left to the page)]
  const scheme_cases = [
    ['a plain afirma link', afirma_script, '#sign', plain, 'afirma://sign?op=sign&id=7'],
    ['an afirma link with Ctrl', afirma_script, '#sign', { modifiers: ['Control'] }, 'afirma://sign?op=sign&id=7'],
    ['an afirma link with Alt', afirma_script, '#sign', { modifiers: ['Alt'] }, null],
    ['a plain link of a scheme not listed', afirma_script, '#teams', plain, null],
    ['a plain web link', afirma_script, '#plain', plain, null],
    ['a _blank web link', afirma_script, '#blank', plain, 'https://example.org/x'],
    ['a plain afirma link in a build that lists none', click_script, '#sign', plain, null],
  ];
  for (const [name, script, selector, how, expected] of scheme_cases) {
    test(name, async () => {
      await closing(await open_links_page([script]), async ({ page, page_errors }) => {
        await act(page, selector, how);
        await click_log(page);
        assert.deepEqual(await bridge_calls(page), expected === null ? [] : open_url(expected));
        assert.deepEqual(page_errors, []);
      });
    });
  }
});
