"""Test documents for reading and writing, generated the same on every run: a 300-page contract
of text, tables and a few images, a canvas page viewer (pages drawn into canvases as they come
into view, as PDF viewers do), a 20,000-line contenteditable and a large textarea.

Every page measures itself and posts to /bench/report (see pages.py). Reading pages scroll at a
steady speed, driven by requestAnimationFrame: the position is a function of the frame's time,
so each frame has new content to draw, and the frame times are what the page reports.
"""

import random
import struct
import zlib

WORDS = ("el arrendatario se obliga a pagar la renta pactada en el plazo y forma que establece "
         "la presente cláusula sin perjuicio de lo dispuesto en el código civil las partes "
         "acuerdan que cualquier controversia derivada del contrato será sometida a los "
         "tribunales competentes de la ciudad donde se firma el presente instrumento").split()

PAGE_STYLE = """
body { margin: 0; background: #e8e8e8; font: 15px/1.5 Georgia, serif; color: #222; }
.page { width: 816px; min-height: 1056px; margin: 16px auto; padding: 72px; box-sizing: border-box;
        background: white; box-shadow: 0 1px 4px rgba(0,0,0,.3); }
table { border-collapse: collapse; width: 100%; margin: 12px 0; }
td, th { border: 1px solid #999; padding: 4px 6px; font: 13px sans-serif; }
img { display: block; margin: 12px auto; }
"""

# Scrolls the document at `speed` px/s for `seconds`, then reports the frame times (the rAF
# timestamps, in ms since the page's time origin) and the wall-clock span.
SCROLL_SCRIPT = """
<script>
%(common)s
function scrollSteady(speed, seconds) {
  const el = document.scrollingElement;
  const frames = [];
  return new Promise((resolve) => {
    let start = null;
    function frame(ts) {
      if (start === null) start = ts;
      frames.push(ts);
      el.scrollTop = speed * (ts - start) / 1000;
      if (ts - start < seconds * 1000) requestAnimationFrame(frame); else resolve(frames);
    }
    requestAnimationFrame(frame);
  });
}
async function main() {
  await loaded();
  await new Promise((resolve) => setTimeout(resolve, %(settle_ms)d));
  const startedAt = performance.timeOrigin + performance.now();
  const frames = await scrollSteady(%(speed)d, %(seconds)f);
  const endedAt = performance.timeOrigin + performance.now();
  await report({ kind: 'scroll', frames, started_at: startedAt, ended_at: endedAt,
                 height: document.scrollingElement.scrollHeight,
                 drawn: window.drawn || null, draw_ms: window.drawMs || null });
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script>
"""

# Key presses are timed from outside (the X server); the page also times each one from its
# keydown's timeStamp to the first animation frame after the input is applied, which shows the
# web process's share, and reports when `count` inputs have arrived.
TYPING_SCRIPT = """
<script>
%(common)s
async function main() {
  await loaded();
  const editor = document.getElementById('editor');
  %(place_caret)s
  const latencies = [];
  let keydown = 0;
  editor.addEventListener('keydown', (e) => { keydown = e.timeStamp; });
  editor.addEventListener('input', () => {
    const pressed = keydown;
    requestAnimationFrame((ts) => {
      latencies.push(ts - pressed);
      if (latencies.length === %(count)d) report({ kind: 'typed', latencies });
    });
  });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await report({ kind: 'ready', focused: document.activeElement === editor });
}
main().catch((e) => report({ kind: 'error', text: String(e) }));
</script>
"""


def _text(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def figure_png(width=900, height=500):
    """A drawing with enough detail that it does not compress to nothing (about 0.5 MiB)."""
    rng = random.Random(7)
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(((x * 255 // width) ^ rng.randrange(32), (y * 255 // height),
                          (x + y) % 256))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def contract(common, pages=300, speed=1500, seconds=10, settle_ms=1500):
    rng = random.Random(300)
    body = []
    for number in range(1, pages + 1):
        parts = [f"<section class=page><h2>Cláusula {number}</h2>"]
        for _ in range(7):
            parts.append(f"<p>{_text(rng, 70)}</p>")
        if number % 10 == 0:
            rows = "".join(f"<tr><td>{number}.{i}</td>" + "".join(
                f"<td>{rng.randrange(1000, 99999)} €</td>" for _ in range(4)) + "</tr>"
                for i in range(15))
            parts.append("<table><tr><th>Partida</th><th>Importe</th><th>IVA</th>"
                         f"<th>Retención</th><th>Total</th></tr>{rows}</table>")
        if number % 60 == 30:
            parts.append(f'<img src="/bench/figure.png?{number}" width=600 height=333 alt="">')
        parts.append("</section>")
        body.append("".join(parts))
    return (f'<!DOCTYPE html><html lang="es"><head><meta charset="utf-8"><title>Contrato</title>'
            f"<style>{PAGE_STYLE}</style></head><body>{''.join(body)}"
            + SCROLL_SCRIPT % {"common": common, "speed": speed, "seconds": seconds,
                               "settle_ms": settle_ms}
            + "</body></html>")


# Pages are drawn into canvases when they come near the view, one per task so the scroll goes
# on between them, and released when far from it, as PDF viewers do.
VIEWER_SCRIPT = """
<script>
const PAGES = %(pages)d;
const WORDS = %(words)s;
window.drawn = 0;
window.drawMs = [];
const viewer = document.getElementById('viewer');
const slots = [];
for (let i = 0; i < PAGES; i++) {
  const slot = document.createElement('div');
  slot.className = 'page';
  const canvas = document.createElement('canvas');
  slot.appendChild(canvas);
  viewer.appendChild(slot);
  slots.push({ slot, canvas, drawn: false });
}
function draw(index) {
  const started = performance.now();
  const { canvas } = slots[index];
  const ratio = window.devicePixelRatio || 1;
  canvas.width = 816 * ratio;
  canvas.height = 1056 * ratio;
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  g.fillStyle = 'white';
  g.fillRect(0, 0, 816, 1056);
  g.fillStyle = '#222';
  g.font = 'bold 20px Georgia';
  g.fillText('Cláusula ' + (index + 1), 72, 100);
  g.font = '15px Georgia';
  let seed = index * 7919;
  for (let line = 0; line < 52; line++) {
    let text = '';
    while (text.length < 90) { seed = (seed * 1103515245 + 12345) %% 2147483648; text += WORDS[seed %% WORDS.length] + ' '; }
    g.fillText(text, 72, 140 + line * 17);
  }
  if (index %% 10 === 0) {
    g.strokeStyle = '#999';
    for (let r = 0; r < 8; r++) g.strokeRect(72, 700 + r * 24, 672, 24);
  }
  slots[index].drawn = true;
  window.drawn++;
  window.drawMs.push(performance.now() - started);
}
function release(index) {
  slots[index].canvas.width = 0;
  slots[index].canvas.height = 0;
  slots[index].drawn = false;
}
let pending = false;
function update() {
  pending = false;
  const top = document.scrollingElement.scrollTop, bottom = top + innerHeight;
  const first = Math.max(0, Math.floor(top / 1072) - 1);
  const last = Math.min(PAGES - 1, Math.floor(bottom / 1072) + 1);
  for (let i = 0; i < PAGES; i++) {
    if (slots[i].drawn && (i < first - 4 || i > last + 4)) release(i);
  }
  const next = slots.findIndex((s, i) => i >= first && i <= last && !s.drawn);
  if (next >= 0) { draw(next); schedule(); }
}
function schedule() { if (!pending) { pending = true; setTimeout(update, 0); } }
addEventListener('scroll', schedule);
schedule();
</script>
"""


def viewer(common, pages=300, speed=1500, seconds=10, settle_ms=1500):
    style = PAGE_STYLE + ".page { padding: 0; height: 1056px; } canvas { width: 816px; height: 1056px; }"
    words = "[" + ",".join(f"'{w}'" for w in WORDS) + "]"
    return (f'<!DOCTYPE html><html lang="es"><head><meta charset="utf-8"><title>Visor</title>'
            f'<style>{style}</style></head><body><div id=viewer></div>'
            + VIEWER_SCRIPT % {"pages": pages, "words": words}
            + SCROLL_SCRIPT % {"common": common, "speed": speed, "seconds": seconds,
                               "settle_ms": settle_ms}
            + "</body></html>")


def _typing_page(title, editor, place_caret, common, count):
    return (f'<!DOCTYPE html><html lang="es"><head><meta charset="utf-8"><title>{title}</title>'
            f"<style>{PAGE_STYLE} #editor {{ width: 816px; margin: 16px auto; display: block; "
            "background: white; padding: 24px; box-sizing: border-box; }</style></head>"
            f"<body>{editor}"
            + TYPING_SCRIPT % {"common": common, "count": count, "place_caret": place_caret}
            + "</body></html>")


def editable(common, count, lines=20000):
    rng = random.Random(20000)
    text = "".join(f"<div>{i + 1}. {_text(rng, 12)}</div>" for i in range(lines))
    place = f"""
  const line = editor.children[{lines // 2}];
  editor.focus();
  const range = document.createRange();
  range.setStart(line.firstChild, line.firstChild.length);
  range.collapse(true);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  line.scrollIntoView({{ block: 'center' }});"""
    return _typing_page("Escrito", f"<div id=editor contenteditable=true>{text}</div>", place,
                        common, count)


def textarea(common, count, lines=20000):
    rng = random.Random(20001)
    text = "\n".join(f"{i + 1}. {_text(rng, 12)}" for i in range(lines))
    place = """
  editor.focus();
  const middle = Math.floor(editor.value.length / 2);
  editor.setSelectionRange(middle, middle);
  editor.blur();
  editor.focus();"""
    return _typing_page("Escrito", f"<textarea id=editor rows=40>{text}</textarea>", place,
                        common, count)
