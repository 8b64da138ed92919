// @ts-check
// The machine's setup as the program keeps it, for every browser on it: read whole from the
// program ("/v"), written one key per request ("/u"), cached in this browser for the moment
// before the program has answered; and the settings this browser kept before, offered once for
// moving to the program.

import { AnswerError, request } from './request.js';
import { SETUP_PATH, setupWritePath } from './routes.js';
import { FIELDS, SETTINGS_KEY, changedEntries, entryValue, isSettingName, labelOf, loadSettings, settingsFromEntries } from './settings.js';

const CACHE_KEY = 'redoVelto.setupCache';

/** @typedef {{ version: number, notice: string, entries: Record<string, string> }} Setup */

// The setup in an answer of the program ("/v", or a write's, which adds ok and reason), or null
// when the text is not one.
/** @param {string} text @returns {(Setup & { ok?: boolean, reason?: string }) | null} */
export function parseSetup(text) {
  let s;
  try {
    s = JSON.parse(text);
  } catch {
    return null;
  }
  const entries = s && s.entries;
  const ok =
    s &&
    Number.isInteger(s.version) &&
    s.version >= 0 &&
    typeof s.notice === 'string' &&
    entries &&
    typeof entries === 'object' &&
    !Array.isArray(entries) &&
    Object.values(entries).every((value) => typeof value === 'string');
  return ok ? s : null;
}

// The setup this browser last had from the program, or null.
/** @param {Storage} storage @returns {Setup | null} */
export function cachedSetup(storage) {
  return parseSetup(storage.getItem(CACHE_KEY) || '');
}

/** @param {Storage} storage @param {Setup} setup */
function cache(storage, setup) {
  const { version, notice, entries } = setup;
  storage.setItem(CACHE_KEY, JSON.stringify({ version, notice, entries }));
}

// Reads the setup from the program and caches it. Rejects when the program gave no proper answer.
/** @param {Storage} storage @returns {Promise<Setup>} */
export async function fetchSetup(storage) {
  const setup = parseSetup((await request(SETUP_PATH)).body);
  if (!setup) throw new Error('the setup answer is no setup');
  cache(storage, setup);
  return setup;
}

// Writes `writes` ([key, value] pairs) one request at a time, in order, and stops at the first
// one the program refuses. Resolves to { setup, refused }: the setup as the last answer gave it
// (null when no write was needed) and the program's reason for a refusal ('' when none). Rejects
// when a request got no proper answer: the writes before it were made.
/** @param {Storage} storage @param {[string, string][]} writes */
export async function writeEntries(storage, writes) {
  /** @type {Setup | null} */
  let setup = null;
  for (const [key, value] of writes) {
    let body;
    try {
      body = (await request(setupWritePath(key, value))).body;
    } catch (error) {
      if (!(error instanceof AnswerError)) throw error;
      body = error.body;
    }
    const answer = parseSetup(body);
    if (!answer) throw new Error(`the answer to the write of ${key} is no setup`);
    setup = answer;
    cache(storage, setup);
    if (!answer.ok) return { setup, refused: `${labelOf(key)}: ${answer.reason}` };
  }
  return { setup, refused: '' };
}

// What this browser kept before the program kept the setup, against what the program holds:
// { settings, changes }, the settings it kept and a line for each that differs, or null when it
// kept none (or none differs: then the old copy is dropped, as there is nothing to move).
/** @param {Storage} storage @param {Record<string, string>} entries */
export function oldSettingsOffer(storage, entries) {
  const kept = loadSettings(storage);
  if (!kept) {
    if (storage.getItem(SETTINGS_KEY) !== null) dropOldSettings(storage); // damaged: nothing to move
    return null;
  }
  const now = settingsFromEntries(entries).settings;
  const changes = changedEntries(entries, { ...now, ...kept })
    .map(([key]) => key)
    .filter((key) => isSettingName(key) && Object.hasOwn(kept, key))
    .map((key) => {
      const name = /** @type {import('./settings.js').SettingName} */ (key); // a setting's, as filtered
      return `${FIELDS[name].label} ${entryValue(kept[name] ?? null) || 'empty'} (the program: ${entryValue(now[name]) || 'empty'})`;
    });
  if (!changes.length) {
    dropOldSettings(storage);
    return null;
  }
  return { settings: kept, changes };
}

// Forgets what this browser kept before: the offer is made once.
/** @param {Storage} storage */
export function dropOldSettings(storage) {
  storage.removeItem(SETTINGS_KEY);
}
