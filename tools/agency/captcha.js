'use strict';
// Security-code images: a few characters drawn with a small bitmap font into a real
// PNG, with light noise that never reaches the darkness of the characters.

const crypto = require('node:crypto');
const { PNG } = require('pngjs');

// Characters that cannot be mistaken for one another (no 0/O, 1/I, Q).
const ALPHABET = 'ABCDEFGHJKLMNPRSTUVWXYZ23456789';

// 5 × 7 glyphs; every glyph has a pixel in its top row and in its left column,
// so that a reader can find each glyph's corner.
const FONT = {
  A: ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  B: ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
  C: ['.####', '#....', '#....', '#....', '#....', '#....', '.####'],
  D: ['####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'],
  E: ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
  F: ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
  G: ['.####', '#....', '#....', '#..##', '#...#', '#...#', '.###.'],
  H: ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  J: ['#####', '...#.', '...#.', '...#.', '#..#.', '#..#.', '.##..'],
  K: ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
  L: ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
  M: ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
  N: ['#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#', '#...#'],
  P: ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
  R: ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
  S: ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
  T: ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
  U: ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
  V: ['#...#', '#...#', '#...#', '#...#', '.#.#.', '.#.#.', '..#..'],
  W: ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '##.##', '#...#'],
  X: ['#...#', '.#.#.', '..#..', '..#..', '..#..', '.#.#.', '#...#'],
  Y: ['#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..', '..#..'],
  Z: ['#####', '...#.', '..#..', '.#...', '#....', '#....', '#####'],
  2: ['####.', '....#', '....#', '.###.', '#....', '#....', '#####'],
  3: ['####.', '....#', '....#', '.###.', '....#', '....#', '####.'],
  4: ['#..#.', '#..#.', '#..#.', '#####', '...#.', '...#.', '...#.'],
  5: ['#####', '#....', '#....', '####.', '....#', '....#', '####.'],
  6: ['.###.', '#....', '#....', '####.', '#...#', '#...#', '.###.'],
  7: ['#####', '....#', '...#.', '..#..', '..#..', '.#...', '.#...'],
  8: ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
  9: ['.###.', '#...#', '#...#', '.####', '....#', '....#', '.###.'],
};

// Layout: every glyph pixel is a SCALE × SCALE square; glyphs start ADVANCE pixels apart.
const LAYOUT = Object.freeze({ scale: 4, advance: 28, left: 12, top: 8, jitter: 6, length: 5 });

/** A new security-code text. */
function captchaText(length = LAYOUT.length) {
  let text = '';
  for (let i = 0; i < length; i += 1) text += ALPHABET[crypto.randomInt(ALPHABET.length)];
  return text;
}

/**
 * Draws the text into a PNG.
 * @param {string} text characters of ALPHABET
 * @returns {Buffer}
 */
function captchaPng(text) {
  const { scale, advance, left, top, jitter } = LAYOUT;
  const width = left * 2 + advance * (text.length - 1) + 5 * scale;
  const height = top * 2 + 7 * scale + jitter;
  const png = new PNG({ width, height, colorType: 2 });
  const put = (x, y, [r, g, b]) => {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const i = (y * width + x) * 4;
    png.data[i] = r; png.data[i + 1] = g; png.data[i + 2] = b; png.data[i + 3] = 255;
  };
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) put(x, y, [236 + (x % 7), 240, 246 - (y % 5)]);
  }
  // Noise: light dots and strokes, always lighter than the characters.
  for (let n = 0; n < width * 2; n += 1) {
    const shade = 170 + crypto.randomInt(50);
    put(crypto.randomInt(width), crypto.randomInt(height), [shade, shade, shade + 10 > 255 ? 255 : shade + 10]);
  }
  for (let n = 0; n < 4; n += 1) {
    const y0 = crypto.randomInt(height);
    const slope = (crypto.randomInt(21) - 10) / width;
    for (let x = 0; x < width; x += 1) put(x, Math.round(y0 + slope * x * height / 4), [190, 200, 215]);
  }
  [...text].forEach((ch, index) => {
    const glyph = FONT[ch];
    if (!glyph) throw new Error(`no glyph for ${ch}`);
    const ox = left + index * advance;
    const oy = top + crypto.randomInt(jitter + 1);
    const ink = [20 + crypto.randomInt(50), 30 + crypto.randomInt(40), 60 + crypto.randomInt(40)];
    glyph.forEach((row, gy) => [...row].forEach((cell, gx) => {
      if (cell !== '#') return;
      for (let dy = 0; dy < scale; dy += 1) {
        for (let dx = 0; dx < scale; dx += 1) put(ox + gx * scale + dx, oy + gy * scale + dy, ink);
      }
    }));
  });
  return PNG.sync.write(png);
}

module.exports = { ALPHABET, FONT, LAYOUT, captchaText, captchaPng };
