'use strict';
// A small seeded generator. Every iteration of a fuzzer draws from its own stream, made from the
// run's seed and the iteration's number, so one finding replays from those two numbers alone.

/** A 32-bit number from any text or number (FNV-1a over its decimal or literal text). */
function seedOf(value) {
  const s = String(value);
  let h = 0x811c9dc5;
  for (let i = 0; i < s.length; i += 1) {
    h ^= s.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

/**
 * The stream of one iteration (sfc32, seeded through splitmix32).
 * @param {number} seed
 * @param {number} iteration
 */
function streamFor(seed, iteration) {
  let x = (seedOf(seed) ^ Math.imul(iteration + 1, 0x9e3779b9)) >>> 0;
  const split = () => {
    x = (x + 0x9e3779b9) >>> 0;
    let z = x;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
    return (z ^ (z >>> 16)) >>> 0;
  };
  let a = split();
  let b = split();
  let c = split();
  let d = split();
  const next = () => {
    const t = (((a + b) >>> 0) + d) >>> 0;
    d = (d + 1) >>> 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) >>> 0;
    c = ((c << 21) | (c >>> 11)) >>> 0;
    c = (c + t) >>> 0;
    return t >>> 0;
  };
  for (let i = 0; i < 12; i += 1) next();

  const rng = {
    /** A whole number in [0, n). */
    below: (n) => (n <= 0 ? 0 : Math.floor((next() / 0x100000000) * n)),
    /** A whole number in [lo, hi]. */
    between: (lo, hi) => lo + rng.below(hi - lo + 1),
    chance: (p) => next() / 0x100000000 < p,
    pick: (list) => list[rng.below(list.length)],
    /** A size that is usually small and now and then large: 0..max, weighted to the low end. */
    size: (max) => {
      const bits = rng.below(Math.max(1, Math.ceil(Math.log2(max + 1))) + 1);
      return Math.min(max, rng.below(2 ** bits));
    },
    /** One of the entries, chosen by weight: [[weight, value], ...]. */
    weighted: (entries) => {
      const total = entries.reduce((s, [w]) => s + w, 0);
      let r = rng.below(total);
      for (const [w, v] of entries) {
        if (r < w) return v;
        r -= w;
      }
      return entries[entries.length - 1][1];
    },
    uint32: next,
  };
  return rng;
}

module.exports = { seedOf, streamFor };
