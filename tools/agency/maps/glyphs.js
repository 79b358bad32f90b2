'use strict';
// Glyphs for the demo street map's labels: the small bitmap font of the security codes,
// completed with the characters that names and numbers need, turned into signed distance
// fields in the protobuf ranges that the map library asks for. Lower case is drawn as
// upper case; accented letters as their base letter. Crude, but it lets the demo show its
// sheet names and parcel numbers.

const { FONT } = require('./../captcha.js');

const EXTRA = {
  0: ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
  1: ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
  I: ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
  O: ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
  Q: ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
  '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
  ',': ['.....', '.....', '.....', '.....', '.##..', '..#..', '.#...'],
  '/': ['....#', '....#', '...#.', '..#..', '.#...', '#....', '#....'],
  '-': ['.....', '.....', '.....', '.###.', '.....', '.....', '.....'],
  "'": ['..#..', '..#..', '.#...', '.....', '.....', '.....', '.....'],
  '(': ['...#.', '..#..', '.#...', '.#...', '.#...', '..#..', '...#.'],
  ')': ['.#...', '..#..', '...#.', '...#.', '...#.', '..#..', '.#...'],
  ' ': ['.....', '.....', '.....', '.....', '.....', '.....', '.....'],
};
const SHAPES = { ...FONT, ...EXTRA };

const CELL = 3; // pixels of one dot of the font, at the map library's 24-pixel em
const BORDER = 3; // the distance field's border around each glyph, fixed by the format
const RADIUS = 8;
const CUTOFF = 0.25;
const ADVANCE = 6 * CELL;

function shapeOf(code) {
  const ch = String.fromCodePoint(code).normalize('NFD')[0].toUpperCase();
  return SHAPES[ch] || null;
}

/** The distance field of one glyph, (width + 6) × (height + 6) bytes. */
function distanceField(rows) {
  const cols = rows[0].length;
  const width = cols * CELL;
  const height = rows.length * CELL;
  const filled = [];
  const empty = [];
  for (let j = 0; j < rows.length; j += 1) {
    for (let i = 0; i < cols; i += 1) (rows[j][i] === '#' ? filled : empty).push([i * CELL, j * CELL]);
  }
  const toSquare = (x, y, [sx, sy]) => Math.hypot(Math.max(sx - x, 0, x - (sx + CELL)), Math.max(sy - y, 0, y - (sy + CELL)));
  const w = width + 2 * BORDER;
  const h = height + 2 * BORDER;
  const out = Buffer.alloc(w * h);
  for (let py = 0; py < h; py += 1) {
    for (let px = 0; px < w; px += 1) {
      const x = px - BORDER + 0.5;
      const y = py - BORDER + 0.5;
      let outside = Infinity;
      for (const s of filled) outside = Math.min(outside, toSquare(x, y, s));
      let d = outside;
      if (outside === 0) {
        // Inside the ink: the distance to the nearest blank dot or to the edge of the glyph box.
        let inside = Math.min(x, y, width - x, height - y);
        for (const s of empty) inside = Math.min(inside, toSquare(x, y, s));
        d = -inside;
      }
      out[py * w + px] = Math.max(0, Math.min(255, Math.round(255 - 255 * (d / RADIUS + CUTOFF))));
    }
  }
  return { bitmap: out, width, height };
}

const fields = new Map();

/**
 * The glyph range start..start+255 of a font stack, as the map library's glyph protobuf.
 * @param {string} stack
 * @param {number} start a multiple of 256
 * @returns {Buffer}
 */
function glyphRange(stack, start) {
  const glyphs = [];
  for (let code = start; code < start + 256; code += 1) {
    if (code < 32 || (code >= 0x7f && code < 0xa0)) continue;
    const rows = shapeOf(code);
    if (!rows) continue;
    const key = rows.join('');
    if (!fields.has(key)) fields.set(key, distanceField(rows));
    glyphs.push({ code, ...fields.get(key) });
  }
  const bytes = [];
  const varint = (target, v) => {
    let n = v;
    while (n > 0x7f) { target.push((n & 0x7f) | 0x80); n >>>= 7; }
    target.push(n);
  };
  const field = (target, tag, wire) => varint(target, tag * 8 + wire);
  const lengthDelimited = (target, tag, content) => { field(target, tag, 2); varint(target, content.length); for (const b of content) target.push(b); };
  const zig = (n) => (n >= 0 ? n * 2 : -n * 2 - 1);
  const stackBytes = [];
  lengthDelimited(stackBytes, 1, Buffer.from(stack, 'utf8'));
  lengthDelimited(stackBytes, 2, Buffer.from(`${start}-${start + 255}`, 'utf8'));
  for (const g of glyphs) {
    const glyph = [];
    field(glyph, 1, 0); varint(glyph, g.code);
    lengthDelimited(glyph, 2, g.bitmap);
    field(glyph, 3, 0); varint(glyph, g.width);
    field(glyph, 4, 0); varint(glyph, g.height);
    field(glyph, 5, 0); varint(glyph, zig(1));
    // The glyph's top above the baseline, less the map library's ascent of a 24-pixel em.
    field(glyph, 6, 0); varint(glyph, zig(g.height - 24));
    field(glyph, 7, 0); varint(glyph, ADVANCE);
    lengthDelimited(stackBytes, 3, glyph);
  }
  lengthDelimited(bytes, 1, stackBytes);
  return Buffer.from(bytes);
}

module.exports = { glyphRange };
