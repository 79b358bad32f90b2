// The Mac's words for the computer, the keychain and the command key, and their equivalents on
// other systems. Pure: the platform is passed in (kit.js binds it to the one of this window).

// Longest first, so that "nel Portachiavi di questo Mac" is not read as two separate phrases.
const OTHER_WORDS = [
  ['Portachiavi di questo Mac', 'portachiavi del sistema'],
  ['Portachiavi', 'portachiavi del sistema'],
  ['questo Mac', 'questo computer'],
  ['Questo Mac', 'Questo computer'],
  ['nel Finder', 'nella cartella'],
  ['Finder', 'gestore dei file'],
  ['⌘ ', 'Ctrl+'],
  ['⌘', 'Ctrl+'],
];

/**
 * A text written with the Mac's words, as this platform says it.
 * @param {string} text @param {boolean} mac
 */
export function platformText(text, mac) {
  const plain = String(text ?? '');
  if (mac) return plain;
  let out = '';
  let at = 0;
  // One pass from left to right: a replacement is never replaced again.
  outer: while (at < plain.length) {
    for (const [from, to] of OTHER_WORDS) {
      if (plain.startsWith(from, at)) {
        out += to;
        at += from.length;
        continue outer;
      }
    }
    out += plain[at];
    at += 1;
  }
  return out;
}

/** "questo Mac" or "questo computer". @param {boolean} mac */
export const thisComputer = (mac) => (mac ? 'questo Mac' : 'questo computer');

/** The keychain as a noun phrase: "il Portachiavi" or "il portachiavi del sistema". @param {boolean} mac */
export const keychain = (mac) => (mac ? 'il Portachiavi' : 'il portachiavi del sistema');

/** The hint of a shortcut with the command key: "⌘F" or "Ctrl+F". @param {string} key @param {boolean} mac */
export const commandKey = (key, mac) => (mac ? `⌘${key}` : `Ctrl+${key}`);
