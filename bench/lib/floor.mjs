// Builds bench/bridge_floor.cpp (the bare GTK 3 + WebKitGTK 4.1 program the shell is measured
// against) once per run, beside the archive's Base64 encoder, and answers the binary's path.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

let built = null;
export function buildFloor() {
  if (built) return built;
  const out = path.join(mkdtempSync(path.join(tmpdir(), 'zolvira-floor-build-')), 'bridge_floor');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1', 'libsoup-3.0'], { encoding: 'utf8' })
    .trim().split(/\s+/);
  execFileSync('g++', ['-std=c++20', '-O2', '-DNDEBUG', `-I${path.join(ROOT, 'src')}`,
    path.join(ROOT, 'bench/bridge_floor.cpp'), path.join(ROOT, 'src/shell/base64.cpp'), '-o', out, ...flags],
  { stdio: ['ignore', 'inherit', 'inherit'] });
  built = out;
  return out;
}

/** Runs the floor with `args`; answers its standard output. */
export function runFloor(args, { timeout = 120000 } = {}) {
  return execFileSync(buildFloor(), args, { encoding: 'utf8', timeout, maxBuffer: 64 * 1024 * 1024 });
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
export const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
