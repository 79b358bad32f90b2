'use strict';
// The pages the fuzzers start from: the engine's saved fixtures and the recording of what the
// simulated agency answered to the engine's operations (record-agency.js).
const fs = require('node:fs');
const path = require('node:path');

const FIXTURES = path.join(__dirname, '..', '..', 'engine', 'fixtures');
const RECORDING = path.join(__dirname, 'corpus', 'agency.json');

function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full));
    else if (entry.name.endsWith('.html')) out.push(full);
  }
  return out;
}

/** The recording: pages (texts), exchanges ({op, path, page|bytes|error}) and operations run. */
function recording() {
  return JSON.parse(fs.readFileSync(RECORDING, 'utf8'));
}

/** Every seed page, fixtures first, in a fixed order. */
function seedPages() {
  const fixtures = filesUnder(FIXTURES).map((file) => fs.readFileSync(file, 'utf8'));
  return [...fixtures, ...recording().pages];
}

/** The names written name="..." in the pages (forms, selects, inputs), to ask the readers for. */
function namesIn(pages) {
  const names = new Set();
  for (const page of pages) {
    for (const m of page.matchAll(/name\s*=\s*"([^"]{1,40})"/gi)) names.add(m[1]);
  }
  return [...names].sort();
}

module.exports = { seedPages, recording, namesIn, FIXTURES };
