'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { ALPHABET, LAYOUT, captchaText, captchaPng } = require('../../../tools/agency/captcha.js');
const { readBack } = require('./read-captcha.js');

test('every character of the alphabet is drawn as its glyph and read back', () => {
  for (let i = 0; i < ALPHABET.length; i += LAYOUT.length) {
    const text = ALPHABET.slice(i, i + LAYOUT.length);
    assert.equal(readBack(captchaPng(text), text.length), text);
  }
});

test('security codes are new texts of the alphabet, drawn into a valid PNG', () => {
  const texts = new Set(Array.from({ length: 20 }, () => captchaText()));
  assert.ok(texts.size > 15);
  for (const text of texts) {
    assert.match(text, new RegExp(`^[${ALPHABET}]{${LAYOUT.length}}$`));
    const png = captchaPng(text);
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(readBack(png, text.length), text);
  }
  assert.throws(() => captchaPng('A0'), /no glyph/);
});

