#!/usr/bin/env node
// Draws Ruspo, the mole surveyor, into web/img/ruspo/*.svg. The drawings are written by hand
// here as SVG parts (body, face, hat, paws, shovel, ground) and put together per pose, so every
// picture shares one palette and one outline. Run after changing a part:
//   node tools/web/ruspo-art.mjs

import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(here, '../../web/img/ruspo');

const C = {
  ink: '#2b2a26',
  fur: '#6e5a4e',
  furDark: '#594840',
  furLight: '#85705f',
  muzzle: '#e9cdb6',
  nose: '#e0877c',
  paw: '#eea89a',
  cheek: '#e58f86',
  hat: '#3f5a3c',
  hatLight: '#587a52',
  band: '#f3ebdd',
  earth: '#8b5a36',
  earthLight: '#a9744a',
  earthDark: '#6e4528',
  wood: '#c08a52',
  woodDark: '#9c6a3a',
  steel: '#b9c1c0',
  steelLight: '#e2e7e5',
  stake: '#d9b98a',
  flag: '#b5532e',
  white: '#ffffff',
};
const W = 4; // the outline, in a 200-unit box

const f = (n) => Number(n.toFixed(1));
const line = `stroke="${C.ink}" stroke-width="${W}" stroke-linecap="round" stroke-linejoin="round"`;

function svg(viewBox, body, title) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${viewBox}" width="200" height="200">\n` +
    `<!-- Ruspo, the mole surveyor of Zolvira: ${title}. Original artwork. -->\n${body}\n</svg>\n`;
}

/** A limb: an outlined fur stroke from a shoulder through a bend to a paw. */
function limb(points) {
  const [a, b, c] = points;
  const d = `M${a[0]} ${a[1]} Q${b[0]} ${b[1]} ${c[0]} ${c[1]}`;
  return `<path d="${d}" fill="none" stroke="${C.ink}" stroke-width="${15 + W}" stroke-linecap="round"/>` +
    `<path d="${d}" fill="none" stroke="${C.fur}" stroke-width="15" stroke-linecap="round"/>`;
}

/** A big digging paw with three claws, centred at (x, y), turned by `turn` degrees. */
function paw(x, y, turn = 0) {
  return `<g transform="translate(${f(x)} ${f(y)}) rotate(${f(turn)})">` +
    `<ellipse cx="0" cy="0" rx="10.5" ry="9" fill="${C.paw}" ${line}/>` +
    `<path d="M-5 6.5 l-1.5 4.5 M0 8 v5 M5 6.5 l1.5 4.5" fill="none" stroke="${C.ink}" stroke-width="2.6" stroke-linecap="round"/>` +
    `</g>`;
}

/** The body, a soft bell standing at `base`, centred on x. */
function body(x, top, base) {
  const w = 44;
  return `<path d="M${x - w} ${base} C${x - w - 6} ${top + 60} ${x - 34} ${top} ${x} ${top} ` +
    `C${x + 34} ${top} ${x + w + 6} ${top + 60} ${x + w} ${base} Z" fill="${C.fur}" ${line}/>` +
    // belly
    `<path d="M${x - 24} ${base - 2} C${x - 28} ${top + 78} ${x - 16} ${top + 62} ${x} ${top + 62} ` +
    `C${x + 16} ${top + 62} ${x + 28} ${top + 78} ${x + 24} ${base - 2} Z" fill="${C.furLight}"/>` +
    // a tuft of fur on the crown
    `<path d="M${x - 6} ${top + 1} q3 -7 6 -1 q4 -7 7 1" fill="none" stroke="${C.ink}" stroke-width="3" stroke-linecap="round"/>`;
}

/** The face: round spectacles over tiny eyes, a muzzle with a pink nose, a smile. */
function face(x, y, { mood = 'happy', look = 0 } = {}) {
  const eyes = mood === 'dizzy'
    ? [-1, 1].map((s) => `<path d="M${x + s * 13 - 3.5} ${y - 3.5} l7 7 M${x + s * 13 + 3.5} ${y - 3.5} l-7 7" stroke="${C.ink}" stroke-width="2.6" stroke-linecap="round"/>`).join('')
    : mood === 'closed'
      ? [-1, 1].map((s) => `<path d="M${x + s * 13 - 4} ${y + 1} q4 -5 8 0" fill="none" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round"/>`).join('')
      : [-1, 1].map((s) => `<circle cx="${x + s * 13 + look}" cy="${y}" r="3.4" fill="${C.ink}"/>` +
        `<circle cx="${x + s * 13 + look + 1.2}" cy="${y - 1.3}" r="1.1" fill="${C.white}"/>`).join('');
  const mouth = {
    happy: `<path d="M${x - 6} ${y + 26} q6 6 12 0" fill="none" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round"/>`,
    closed: `<path d="M${x - 6} ${y + 26} q6 6 12 0" fill="none" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round"/>`,
    open: `<path d="M${x - 6} ${y + 25} q6 9 12 0 z" fill="${C.ink}" stroke="${C.ink}" stroke-width="2" stroke-linejoin="round"/>`,
    puzzled: `<path d="M${x - 6} ${y + 27} q3 -3 6 0 q3 3 6 0" fill="none" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round"/>`,
    dizzy: `<ellipse cx="${x}" cy="${y + 28}" rx="4" ry="3.4" fill="${C.ink}"/>`,
    effort: `<path d="M${x - 6} ${y + 27} h12" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round"/>`,
  }[mood === 'closed' ? 'closed' : mood];
  return `<ellipse cx="${x}" cy="${y + 16}" rx="21" ry="15" fill="${C.muzzle}" ${line}/>` +
    `<ellipse cx="${x - 23}" cy="${y + 14}" rx="5.5" ry="3.5" fill="${C.cheek}" opacity="0.55"/>` +
    `<ellipse cx="${x + 23}" cy="${y + 14}" rx="5.5" ry="3.5" fill="${C.cheek}" opacity="0.55"/>` +
    eyes +
    // spectacles
    `<circle cx="${x - 13}" cy="${y}" r="9" fill="${C.white}" fill-opacity="0.18" stroke="${C.ink}" stroke-width="3"/>` +
    `<circle cx="${x + 13}" cy="${y}" r="9" fill="${C.white}" fill-opacity="0.18" stroke="${C.ink}" stroke-width="3"/>` +
    `<path d="M${x - 4} ${y - 1} q4 -3 8 0" fill="none" stroke="${C.ink}" stroke-width="3" stroke-linecap="round"/>` +
    // nose
    `<ellipse cx="${x}" cy="${y + 14}" rx="8.5" ry="6.5" fill="${C.nose}" ${line}/>` +
    `<ellipse cx="${x - 2.5}" cy="${y + 12}" rx="2.6" ry="1.6" fill="${C.white}" opacity="0.7"/>` +
    mouth +
    // whiskers
    `<path d="M${x - 19} ${y + 18} l-12 -2 M${x - 19} ${y + 22} l-11 3 M${x + 19} ${y + 18} l12 -2 M${x + 19} ${y + 22} l11 3" ` +
    `stroke="${C.ink}" stroke-width="2" stroke-linecap="round" opacity="0.8"/>`;
}

/** The surveyor's helmet, sitting at (x, y) on the crown, tipped by `tip` degrees. */
function hat(x, y, tip = 0) {
  return `<g transform="rotate(${tip} ${x} ${y})">` +
    `<path d="M${x - 27} ${y} C${x - 27} ${y - 24} ${x + 27} ${y - 24} ${x + 27} ${y} Z" fill="${C.hat}" ${line}/>` +
    `<path d="M${x - 5} ${y - 17} h10 v17 h-10 z" fill="${C.hatLight}"/>` +
    `<path d="M${x - 34} ${y} h68" stroke="${C.ink}" stroke-width="${W + 5}" stroke-linecap="round"/>` +
    `<path d="M${x - 34} ${y} h68" stroke="${C.band}" stroke-width="5" stroke-linecap="round"/>` +
    `</g>`;
}

/** A mound of earth over (x, base), `w` wide. */
function mound(x, base, w, h) {
  return `<path d="M${x - w} ${base} C${x - w + 10} ${base - h} ${x + w - 10} ${base - h} ${x + w} ${base} Z" fill="${C.earth}" ${line}/>` +
    `<path d="M${x - w * 0.55} ${base - h * 0.55} q8 -4 14 0 M${x + w * 0.2} ${base - h * 0.66} q7 -3 12 1 M${x - w * 0.1} ${base - h * 0.3} q6 -3 10 0" ` +
    `fill="none" stroke="${C.earthLight}" stroke-width="3" stroke-linecap="round"/>`;
}

/** The ground as a band across the box, with its top at `top`. */
function ground(top, hole = null) {
  let band = `<path d="M-4 ${top + 2} C40 ${top - 3} 70 ${top + 3} 110 ${top} S170 ${top - 2} 204 ${top + 1} V204 H-4 Z" fill="${C.earth}" ${line}/>`;
  band += `<path d="M22 ${top + 14} q8 -3 14 0 M150 ${top + 17} q7 -3 12 0 M92 ${top + 20} q6 -3 10 0" fill="none" stroke="${C.earthLight}" stroke-width="3" stroke-linecap="round"/>`;
  if (hole) band += `<ellipse cx="${hole[0]}" cy="${top + 5}" rx="${hole[1]}" ry="5" fill="${C.earthDark}" ${line}/>`;
  return band;
}

/** A clod of earth at (x, y), `r` large. */
function clod(x, y, r, turn = 0) {
  const d = `M${-r} 0 C${-r} ${-r * 0.9} ${r * 0.3} ${-r * 1.1} ${r} ${-r * 0.2} C${r * 1.2} ${r * 0.6} ${-r * 0.2} ${r * 1.1} ${-r} 0 Z`;
  return `<path transform="translate(${f(x)} ${f(y)}) rotate(${turn})" d="${d}" fill="${C.earthLight}" stroke="${C.ink}" stroke-width="3" stroke-linejoin="round"/>`;
}

/** The survey stake with its terracotta tip, planted at (x, base). */
function stake(x, base, height) {
  return `<path d="M${x - 4} ${base} V${base - height + 6} L${x} ${base - height} L${x + 4} ${base - height + 6} V${base} Z" fill="${C.stake}" ${line}/>` +
    `<path d="M${x - 4} ${base - height + 6} L${x} ${base - height} L${x + 4} ${base - height + 6} V${base - height + 18} H${x - 4} Z" fill="${C.flag}" ${line}/>`;
}

/**
 * The shovel, from its grip at (gx, gy) along `angle` degrees (0 points straight down).
 * Returns the drawing and the points of the grip and of the lower hand on the handle.
 */
function shovel(gx, gy, angle, { length = 74, dirt = false } = {}) {
  const rad = (angle * Math.PI) / 180;
  const along = (t) => [gx - Math.sin(rad) * t, gy + Math.cos(rad) * t];
  const L = length;
  const blade = `M-13 ${L} C-14 ${L + 20} -7 ${L + 33} 0 ${L + 38} C7 ${L + 33} 14 ${L + 20} 13 ${L} Z`;
  const load = dirt
    ? `<path d="M-12 ${L + 8} C-16 ${L - 4} 0 ${L - 10} 6 ${L - 4} C14 ${L - 8} 18 ${L + 4} 12 ${L + 10} Z" fill="${C.earthLight}" stroke="${C.ink}" stroke-width="3" stroke-linejoin="round"/>`
    : '';
  const drawing = `<g transform="translate(${f(gx)} ${f(gy)}) rotate(${f(angle)})">` +
    `<rect x="-3.5" y="0" width="7" height="${L + 2}" rx="3.5" fill="${C.wood}" ${line}/>` +
    `<rect x="-10" y="-6" width="20" height="8" rx="4" fill="${C.woodDark}" ${line}/>` +
    `<path d="${blade}" fill="${C.steel}" ${line}/>` +
    `<path d="M-7 ${L + 6} C-8 ${L + 18} -4 ${L + 26} 0 ${L + 30}" fill="none" stroke="${C.steelLight}" stroke-width="3" stroke-linecap="round"/>` +
    `<rect x="-5.5" y="${L - 8}" width="11" height="12" rx="2" fill="${C.steel}" ${line}/>` +
    load +
    `</g>`;
  return { drawing, grip: along(0), hand: along(L * 0.62) };
}

// ---- the poses

function hello() {
  const x = 96;
  const top = 52;
  return svg('0 0 200 200', [
    stake(160, 172, 66),
    body(x, top, 176),
    limb([[x - 34, 122], [x - 46, 140], [x - 30, 150]]),
    paw(x - 28, 150, -20),
    limb([[x + 34, 116], [x + 50, 100], [x + 52, 74]]),
    paw(x + 53, 70, 160),
    `<path d="M${x + 66} 60 q6 8 2 18 M${x + 72} 52 q9 12 3 28" fill="none" stroke="${C.ink}" stroke-width="2.8" stroke-linecap="round" opacity="0.55"/>`,
    face(x, 94, { mood: 'open' }),
    hat(x, 62, -6),
    mound(100, 184, 90, 36),
  ].join('\n'), 'hello, waving beside his survey stake');
}

function empty() {
  const x = 80;
  const top = 58;
  return svg('0 0 200 200', [
    ground(172),
    stake(156, 174, 70),
    `<path d="M132 162 h46" stroke="${C.ink}" stroke-width="2.6" stroke-dasharray="2 7" stroke-linecap="round" opacity="0.6"/>`,
    body(x, top, 176),
    limb([[x - 34, 122], [x - 52, 116], [x - 56, 98]]),
    paw(x - 56, 94, 170),
    limb([[x + 34, 122], [x + 52, 116], [x + 56, 98]]),
    paw(x + 56, 94, 190),
    face(x, 100, { mood: 'puzzled', look: 2 }),
    hat(x, 68, 4),
    `<path d="M${x + 40} 46 q0 -10 8 -10 q8 0 8 8 q0 6 -7 8 v5" fill="none" stroke="${C.ink}" stroke-width="3.4" stroke-linecap="round"/>` +
    `<circle cx="${x + 49}" cy="64" r="2.2" fill="${C.ink}"/>`,
  ].join('\n'), 'nothing here: free ground');
}

function error() {
  const x = 90;
  const top = 58;
  return svg('0 0 200 200', [
    ground(172),
    // the shovel, its handle snapped, lies on the ground
    `<g transform="rotate(-8 150 166)"><rect x="118" y="160" width="40" height="7" rx="3.5" fill="${C.wood}" ${line}/>` +
    `<path d="M158 158 l6 3 -4 3 6 3 -8 1" fill="none" stroke="${C.ink}" stroke-width="3" stroke-linejoin="round"/>` +
    `<path d="M120 150 C104 150 96 156 92 164 C96 172 104 176 120 176 Z" fill="${C.steel}" ${line}/></g>`,
    `<g transform="rotate(24 176 150)"><rect x="168" y="120" width="7" height="34" rx="3.5" fill="${C.wood}" ${line}/></g>`,
    clod(40, 168, 6, 10),
    body(x, top, 176),
    limb([[x - 34, 124], [x - 44, 146], [x - 26, 154]]),
    paw(x - 22, 154, -30),
    limb([[x + 30, 116], [x + 40, 92], [x + 22, 74]]),
    paw(x + 18, 72, 200),
    face(x, 100, { mood: 'dizzy' }),
    hat(x - 4, 70, -16),
    // a bump and little stars
    `<path d="M${x + 34} 50 l3 -8 3 8 8 3 -8 3 -3 8 -3 -8 -8 -3 z" fill="${C.band}" stroke="${C.ink}" stroke-width="2.4" stroke-linejoin="round"/>`,
    `<path d="M${x - 44} 58 l2 -6 2 6 6 2 -6 2 -2 6 -2 -6 -6 -2 z" fill="${C.band}" stroke="${C.ink}" stroke-width="2.4" stroke-linejoin="round"/>`,
  ].join('\n'), 'something went wrong: a snapped shovel');
}

function head() {
  const x = 100;
  return svg('52 38 96 96', [
    `<circle cx="100" cy="90" r="46" fill="${C.band}"/>`,
    body(x, 58, 150),
    face(x, 96, { mood: 'happy' }),
    hat(x, 66, -6),
  ].join('\n'), 'his head, for the sidebar');
}

/** One stroke of the shovel in four drawings: up, in the ground, the lever, the dirt thrown. */
function dig(step) {
  const x = 74;
  const groundTop = 172;
  const pose = [
    { grip: [118, 62], angle: -32, crouch: 0, mood: 'happy', hole: false },
    { grip: [116, 82], angle: -22, crouch: 4, mood: 'effort', hole: true },
    { grip: [104, 104], angle: -58, crouch: 6, mood: 'effort', hole: true, dirt: true },
    { grip: [100, 100], angle: -128, crouch: 0, mood: 'closed', hole: true },
  ][step];
  const top = 62 + pose.crouch;
  const tool = shovel(pose.grip[0], pose.grip[1], pose.angle, { dirt: pose.dirt });
  const parts = [ground(groundTop, pose.hole ? [150, 16] : null)];
  if (step === 3) {
    parts.push(clod(150, 22, 7, 20), clod(170, 14, 5, -30), clod(134, 36, 5, 50), clod(186, 26, 4, 10));
    parts.push(`<path d="M124 50 q10 -34 52 -40" fill="none" stroke="${C.ink}" stroke-width="2.6" stroke-dasharray="1 8" stroke-linecap="round" opacity="0.55"/>`);
  }
  if (step === 2) parts.push(clod(162, 166, 5, 0), clod(136, 168, 4, 30));
  parts.push(body(x, top, 176));
  // the arm behind the shovel, then the shovel, then the arm in front
  parts.push(limb([[x + 30, top + 58], [x + 44, top + 56], tool.grip]));
  parts.push(tool.drawing);
  parts.push(paw(tool.grip[0], tool.grip[1], pose.angle + 90));
  parts.push(limb([[x - 10, top + 68], [x + 16, top + 82], tool.hand]));
  parts.push(paw(tool.hand[0], tool.hand[1], pose.angle + 90));
  parts.push(face(x, top + 40, { mood: pose.mood, look: 3 }));
  parts.push(hat(x, top + 10, step === 2 ? 6 : -4));
  if (step === 1 || step === 2) {
    parts.push(`<path d="M${x - 40} ${top + 10} q-4 6 0 10" fill="none" stroke="${C.ink}" stroke-width="2.6" stroke-linecap="round" opacity="0.5"/>`);
  }
  const names = ['shovel up', 'blade in the ground', 'the lever', 'dirt thrown'];
  return svg('0 0 200 200', parts.join('\n'), `digging, ${names[step]}`);
}

const PICTURES = {
  'ruspo-hello': hello,
  'ruspo-empty': empty,
  'ruspo-error': error,
  'ruspo-head': head,
  'ruspo-dig-0': () => dig(0),
  'ruspo-dig-1': () => dig(1),
  'ruspo-digging': () => dig(2),
  'ruspo-dig-3': () => dig(3),
};

await mkdir(out, { recursive: true });
for (const [name, draw] of Object.entries(PICTURES)) {
  await writeFile(path.join(out, `${name}.svg`), draw());
  process.stdout.write(`web/img/ruspo/${name}.svg\n`);
}
