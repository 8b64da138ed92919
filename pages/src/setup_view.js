// @ts-check
// The machine's setup on a page: taken from the program when the page loads and whenever a
// state answer shows it changed (another browser wrote it, or the program restarted), the
// program's notice about its settings file shown, writes sent one key at a time, and the offer
// to move the settings this browser kept before the program kept them.

import { $, buttonById } from './dom.js';
import { cachedSetup, dropOldSettings, fetchSetup, oldSettingsOffer, writeEntries } from './program_setup.js';
import { changedEntries, isSettingName, labelOf, settingsFromEntries, validateSettings } from './settings.js';

/**
 * storage: the browser's cache; model: the page's model, which takes the settings the program
 * holds each time they may have changed (at once from the cache, when there is one) and whose
 * state answers tell when to read them again; log(kind, text) adds to the page's log, when it
 * has one.
 * @param {{ storage: Storage, model: import('./panel_model.js').PanelModel,
 *   log?: import('./log_view.js').AddLog }} parts
 */
export function createSetupView({ storage, model, log = () => {} }) {
  /** @type {import('./program_setup.js').Setup | null} */
  let setup = cachedSetup(storage);
  let startId = ''; // the program's start id when the setup was last read
  /** @type {Promise<boolean> | null} the read under way */
  let reading = null;
  let offered = false;
  /** @type {ReturnType<typeof oldSettingsOffer>} */
  let offer = null;

  /** @param {import('./program_setup.js').Setup} fresh */
  function take(fresh) {
    setup = fresh;
    const { settings, errors } = settingsFromEntries(fresh.entries);
    const unusable = errors.length
      ? `The program's setup holds values the pages cannot use; the defaults stand in: ${errors.join('; ')}.`
      : '';
    const notice = [fresh.notice, unusable].filter(Boolean).join(' ');
    $('setup-notice').textContent = notice;
    $('setup-notice').hidden = !notice;
    model.takeSetup(settings);
  }

  function renderOffer() {
    $('setup-offer').hidden = !offer;
    if (offer) $('setup-offer-text').textContent = offer.changes.join('; ');
  }

  // Reads the setup from the program, one read at a time. Resolves to whether it was read.
  function read() {
    if (!reading) {
      reading = fetchSetup(storage)
        .then((fresh) => {
          take(fresh);
          if (!offered) {
            offered = true;
            offer = oldSettingsOffer(storage, fresh.entries);
            renderOffer();
          }
          return true;
        })
        .catch(() => false)
        .finally(() => {
          reading = null;
        });
    }
    return reading;
  }

  // A state answer: reads the setup again when its version or the program's start id changed.
  /** @param {{ startId: string, setupVersion?: number }} state */
  function takeState(state) {
    if (state.setupVersion === undefined) return;
    if (setup && state.setupVersion === setup.version && state.startId === startId) return;
    startId = state.startId;
    read();
  }
  model.subscribe((p, before) => {
    if (p.answer && p.answer !== before.answer) takeState(p.answer.state);
  });

  // Makes the program hold `changes` (some settings by name) on top of what it holds now, which
  // is read first, so that a setting another browser changed meanwhile is not written back; only
  // the keys that differ are written. Resolves to '' when the program holds them, else what went
  // wrong, after the settings' labels.
  /** @param {Record<string, string | number | null>} changes a setting's value, or its text as typed */
  async function save(changes) {
    const names = Object.keys(changes).map(labelOf).join(', ');
    if (!(await read()) || !setup) return `${names}: the program gave no setup; is it running?`;
    const entries = setup.entries;
    const { settings: checked, errors } = validateSettings(changes);
    if (errors.length) return errors.join('; ');
    /** @type {Record<import('./settings.js').SettingName, import('./settings.js').SettingValue>} */
    const wanted = { ...settingsFromEntries(entries).settings };
    for (const name of Object.keys(changes)) if (isSettingName(name)) wanted[name] = checked[name];
    const writes = changedEntries(entries, wanted).filter(([key]) => Object.hasOwn(changes, key));
    try {
      const { setup: after, refused } = await writeEntries(storage, writes);
      if (after) take(after);
      return refused;
    } catch {
      read();
      return `${names}: the program gave no proper answer; is it running?`;
    }
  }

  async function moveOld() {
    if (!offer) return;
    const moving = offer;
    const refused = await save(moving.settings);
    $('setup-offer-message').textContent = refused;
    if (refused) return;
    log('-', `this browser's earlier settings moved to the program: ${moving.changes.join('; ')}`);
    dropOldSettings(storage);
    offer = null;
    renderOffer();
  }

  function forgetOld() {
    dropOldSettings(storage);
    offer = null;
    renderOffer();
  }

  // Shows the cached setup at once, then reads the program's. Resolves once it was asked.
  function start() {
    buttonById('setup-move').addEventListener('click', moveOld);
    buttonById('setup-forget').addEventListener('click', forgetOld);
    if (setup) take(setup);
    return read();
  }

  // The settings the program held at its last answer (null before any).
  const current = () => (setup ? settingsFromEntries(setup.entries).settings : null);

  return { start, save, current };
}
