// The title-bar block in Chromium: the strip, its icon and title, and how the title follows
// the document.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { browser_and_server, closing, open_page, scripts, settings } from './harness.mjs';


const local = browser_and_server((server) => {
  server.pages.set('/titled', `<!doctype html><html><head><title>Expedientes</title></head>
    <body style="margin:0">
      <button id="under_strip" style="position:absolute;top:4px;left:560px;width:160px;height:30px">debajo</button>
      <p>contenido</p>
    </body></html>`);
  server.pages.set('/untitled', '<!doctype html><html><head></head><body><p>sin título</p></body></html>');
  server.pages.set('/long', `<!doctype html><html><head><title>${'Un título muy largo '.repeat(20)}</title></head><body></body></html>`);
});

async function with_page(path, check, init = [scripts.title_strip]) {
  await closing(await open_page(local.browser, init), async ({ page, page_errors }) => {
    await page.goto(`http://127.0.0.1:${local.server.port}${path}`);
    await check(page);
    assert.deepEqual(page_errors, []);
  });
}

const strip_title = (page) => page.evaluate(() => document.getElementById('__ruvo_titlebar_title__').textContent);
const strip_count = (page) => page.evaluate(() => document.querySelectorAll('[id="__ruvo_titlebar__"]').length);

// [element, property, computed value]
const computed_styles = [
  ['#__ruvo_titlebar__', 'position', 'fixed'],
  ['#__ruvo_titlebar__', 'top', '0px'],
  ['#__ruvo_titlebar__', 'left', '0px'],
  ['#__ruvo_titlebar__', 'right', '0px'],
  ['#__ruvo_titlebar__', 'height', '38px'],
  ['#__ruvo_titlebar__', 'z-index', '999998'],
  ['#__ruvo_titlebar__', 'display', 'flex'],
  ['#__ruvo_titlebar__', 'align-items', 'center'],
  ['#__ruvo_titlebar__', 'justify-content', 'center'],
  ['#__ruvo_titlebar__', 'app-region', 'drag'],
  ['#__ruvo_titlebar__', 'background-color', 'rgba(0, 0, 0, 0)'],
  ['#__ruvo_titlebar__', 'pointer-events', 'none'],
  ['#__ruvo_titlebar__ img', 'position', 'absolute'],
  ['#__ruvo_titlebar__ img', 'left', '80px'],
  ['#__ruvo_titlebar__ img', 'top', '19px'],
  ['#__ruvo_titlebar__ img', 'transform', 'matrix(1, 0, 0, 1, 0, -10)'],
  ['#__ruvo_titlebar__ img', 'width', '20px'],
  ['#__ruvo_titlebar__ img', 'height', '20px'],
  ['#__ruvo_titlebar__ img', 'border-radius', '4px'],
  ['#__ruvo_titlebar__ img', 'pointer-events', 'none'],
  ['#__ruvo_titlebar__ img', 'user-select', 'none'],
  ['#__ruvo_titlebar_title__', 'font-family', '-apple-system, BlinkMacSystemFont, system-ui, sans-serif'],
  ['#__ruvo_titlebar_title__', 'font-size', '13px'],
  ['#__ruvo_titlebar_title__', 'font-weight', '500'],
  ['#__ruvo_titlebar_title__', 'color', 'rgb(102, 102, 102)'],
  ['#__ruvo_titlebar_title__', 'pointer-events', 'none'],
  ['#__ruvo_titlebar_title__', 'user-select', 'none'],
  ['#__ruvo_titlebar_title__', 'overflow', 'hidden'],
  ['#__ruvo_titlebar_title__', 'text-overflow', 'ellipsis'],
  ['#__ruvo_titlebar_title__', 'white-space', 'nowrap'],
  ['#__ruvo_titlebar_title__', 'max-width', '300px'],
];

describe('title-bar block', () => {
  test('draws the strip as the first child of the body with the icon and the page title', async () => {
    await with_page('/titled', async (page) => {
      const strip = await page.evaluate(() => {
        const element = document.body.firstElementChild;
        return {
          id: element.id,
          tag: element.tagName,
          children: [...element.children].map((child) => [child.tagName, child.id]),
          icon_src: element.querySelector('img').getAttribute('src'),
          icon_alt: element.querySelector('img').alt,
        };
      });
      assert.deepEqual(strip, {
        id: '__ruvo_titlebar__',
        tag: 'DIV',
        children: [['IMG', ''], ['SPAN', '__ruvo_titlebar_title__']],
        icon_src: `${settings.origin}/icons/icon-192x192.png`,
        icon_alt: 'Ruvo',
      });
      assert.equal(await strip_title(page), 'Expedientes');
    });
  });

  test('styles the strip, the icon and the title', async () => {
    await with_page('/titled', async (page) => {
      const actual = await page.evaluate((table) => table.map(([selector, property]) =>
        getComputedStyle(document.querySelector(selector)).getPropertyValue(property)), computed_styles);
      assert.deepEqual(
        computed_styles.map(([selector, property], i) => [selector, property, actual[i]]),
        computed_styles);
    });
  });

  test('centres the title and lets clicks through to the page beneath', async () => {
    await with_page('/titled', async (page) => {
      const box = await page.locator('#__ruvo_titlebar_title__').boundingBox();
      assert.ok(Math.abs(box.x + box.width / 2 - 640) <= 1, `title centred: ${JSON.stringify(box)}`);
      assert.ok(Math.abs(box.y + box.height / 2 - 19) <= 1, `title centred: ${JSON.stringify(box)}`);
      await page.evaluate(() => {
        document.getElementById('under_strip').onclick = () => { window.__clicked = true; };
      });
      await page.mouse.click(640, 19);
      assert.equal(await page.evaluate(() => window.__clicked), true);
    });
  });

  test('cuts a long title with an ellipsis at 300 px', async () => {
    await with_page('/long', async (page) => {
      const size = await page.evaluate(() => {
        const title = document.getElementById('__ruvo_titlebar_title__');
        return { width: title.getBoundingClientRect().width, full: title.scrollWidth };
      });
      assert.equal(size.width, 300);
      assert.ok(size.full > 300);
    });
  });

  test('shows "Ruvo" when the page has no title', async () => {
    await with_page('/untitled', async (page) => {
      assert.equal(await strip_title(page), 'Ruvo');
    });
  });

  test('follows a change of the document title without a reload', async () => {
    await with_page('/titled', async (page) => {
      await page.evaluate(() => {
        window.__same_document = true;
        history.pushState({}, '', '/titled/otra');
        document.title = 'Clientes';
      });
      await page.waitForFunction(() =>
        document.getElementById('__ruvo_titlebar_title__').textContent === 'Clientes');
      assert.equal(await page.evaluate(() => window.__same_document), true);
      assert.equal(await strip_count(page), 1);
      // Editing the title's text in place changes character data, not the child list.
      await page.evaluate(() => { document.querySelector('title').firstChild.data = 'Facturas'; });
      await page.waitForFunction(() =>
        document.getElementById('__ruvo_titlebar_title__').textContent === 'Facturas');
    });
  });

  test('follows a title that the page adds later and clears again', async () => {
    await with_page('/untitled', async (page) => {
      await page.evaluate(() => { document.title = 'Agenda'; });
      await page.waitForFunction(() =>
        document.getElementById('__ruvo_titlebar_title__').textContent === 'Agenda');
      await page.evaluate(() => { document.title = ''; });
      await page.waitForFunction(() =>
        document.getElementById('__ruvo_titlebar_title__').textContent === 'Ruvo');
    });
  });

  test('running the block again in the same document leaves one strip', async () => {
    await with_page('/titled', async (page) => {
      await page.evaluate(scripts.title_strip);
      await page.evaluate(scripts.title_strip);
      assert.equal(await strip_count(page), 1);
    });
  });

  test('run after the document has loaded, it draws the strip at once', async () => {
    await with_page('/titled', async (page) => {
      assert.equal(await strip_count(page), 0);
      await page.evaluate(scripts.title_strip);
      assert.equal(await strip_count(page), 1);
      assert.equal(await strip_title(page), 'Expedientes');
    }, []);
  });

  test('every new document gets its own strip', async () => {
    await with_page('/titled', async (page) => {
      await page.goto(`http://127.0.0.1:${local.server.port}/untitled`);
      assert.equal(await strip_count(page), 1);
      assert.equal(await strip_title(page), 'Ruvo');
    });
  });
});
