'use strict';
// Reads a security-code image back into its text, by the glyphs of the font it was drawn with.
const assert = require('node:assert/strict');
const { PNG } = require('pngjs');
const { FONT, LAYOUT } = require('../../../tools/agency/captcha.js');

/** Reads the characters back from the picture, by the glyphs of the font. */
function readBack(buffer, length) {
  const png = PNG.sync.read(buffer);
  const dark = (x, y) => {
    const i = (y * png.width + x) * 4;
    return png.data[i] + png.data[i + 1] + png.data[i + 2] < 330;
  };
  const { scale, advance, left } = LAYOUT;
  let text = '';
  for (let c = 0; c < length; c += 1) {
    const x0 = left + c * advance;
    let top = -1;
    for (let y = 0; y < png.height && top < 0; y += 1) {
      for (let x = x0; x < x0 + 5 * scale; x += 1) if (dark(x, y)) { top = y; break; }
    }
    assert.ok(top >= 0, `no glyph at position ${c}`);
    const rows = Array.from({ length: 7 }, (_, gy) => Array.from({ length: 5 }, (_, gx) => (
      dark(x0 + gx * scale + (scale >> 1), top + gy * scale + (scale >> 1)) ? '#' : '.')).join(''));
    const found = Object.entries(FONT).find(([, glyph]) => glyph.join() === rows.join());
    assert.ok(found, `unreadable glyph ${rows.join('/')}`);
    text += found[0];
  }
  return text;
}

module.exports = { readBack };
