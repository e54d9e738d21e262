// How the page scripts get into the program: settings are written in as JSON string literals,
// so no value can end its literal early, and the program carries the source files unchanged.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { after, describe, test } from 'node:test';
import { scripts, settings } from './harness.mjs';

const embed_tool = process.env.RUVO_EMBED_PAGE_SCRIPTS;
const sources = process.env.RUVO_PAGE_SCRIPTS_DIR;
const names = ['outside_link', 'offline_screen', 'title_strip'];
const work = mkdtempSync(path.join(tmpdir(), 'ruvo-embed-'));

after(() => rmSync(work, { recursive: true, force: true }));

function embed(origin, host, inputs = names.map((name) => `${name}=${path.join(sources, `${name}.js`)}`)) {
  const header = path.join(work, 'page_scripts_text.h');
  const settings = ['--set', `SERVICE_ORIGIN=${origin}`, '--set', `SERVICE_HOST=${host}`];
  const run = spawnSync(embed_tool, [header, 'ruvo::page_scripts::text', ...settings, ...inputs],
                        { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr, header };
}

function constants_of(header_text) {
  const found = {};
  for (const match of header_text.matchAll(/std::string_view (\w+) = R"ruvo_js\(([\s\S]*?)\)ruvo_js";/g)) {
    found[match[1]] = match[2];
  }
  return found;
}

// The literal's value; the literal itself stays printable ASCII, whatever the setting holds.
function literal_of(script, name) {
  const literal = script.match(new RegExp(`const ${name} = ("(?:[^"\\\\\\n]|\\\\.)*")`))[1];
  assert.match(literal, /^[\x20-\x7e]*$/);
  return JSON.parse(literal);
}

function with_settings(source, origin, host) {
  return source
    .replaceAll('__SERVICE_ORIGIN_JSON__', JSON.stringify(origin))
    .replaceAll('__SERVICE_HOST_JSON__', JSON.stringify(host));
}

describe('page scripts in the program', () => {
  test('the program carries the source files with the build settings written in', () => {
    for (const name of names) {
      const source = readFileSync(path.join(sources, `${name}.js`), 'utf8');
      assert.equal(scripts[name], with_settings(source, settings.origin, settings.host), name);
    }
    assert.equal(literal_of(scripts.outside_link, 'SERVICE_HOST'), settings.host);
    assert.equal(literal_of(scripts.offline_screen, 'HEALTH_URL'), settings.origin);
    assert.equal(literal_of(scripts.title_strip, 'ICON_URL'), settings.origin);
  });

  // Values the build's own checks refuse; the writer must still keep each one inside its literal.
  const hostile = [
    ['quotes and code', 'https://x"; alert(1); "', "h'); alert(2); ('"],
    ['line breaks and separators', 'https://a\nb\r\u2028\u2029c', 'h\u2028ost\n'],
    ['backslashes and the raw string delimiter', 'https://x\\")ruvo_js"\\', ')ruvo_js";\\'],
    ['a script end tag and non-ASCII text', 'https://x</script><script>', 'señor.example'],
  ];
  for (const [name, origin, host] of hostile) {
    test(`a setting with ${name} stays inside its string literal`, () => {
      const run = embed(origin, host);
      assert.equal(run.status, 0, run.stderr);
      const header = readFileSync(run.header, 'utf8');
      const texts = constants_of(header);
      assert.deepEqual(Object.keys(texts), names);
      for (const [script, text] of Object.entries(texts)) {
        assert.doesNotThrow(() => new vm.Script(text), `${script} still parses`);
      }
      assert.equal(literal_of(texts.outside_link, 'SERVICE_HOST'), host);
      assert.equal(literal_of(texts.offline_screen, 'HEALTH_URL'), origin);
      assert.equal(literal_of(texts.title_strip, 'ICON_URL'), origin);
      if (process.env.RUVO_CXX) {
        execFileSync(process.env.RUVO_CXX, ['-std=c++20', '-fsyntax-only', '-x', 'c++', run.header]);
      }
    });
  }

  test('a script that contains the raw string delimiter stops the build', () => {
    const script = path.join(work, 'delimiter.js');
    writeFileSync(script, 'const end = \')ruvo_js";\';\n');
    const run = embed('https://localhost', 'localhost', [`delimiter=${script}`]);
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /contains the raw string delimiter ruvo_js/);
  });

  test('an unknown placeholder stops the build', () => {
    const script = path.join(work, 'typo.js');
    writeFileSync(script, 'const HOST = __SERVICE_HOTS_JSON__;\n');
    const run = embed('https://localhost', 'localhost', [`typo=${script}`]);
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /unknown placeholder __SERVICE_HOTS_JSON__/);
  });
});
