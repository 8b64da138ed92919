// @ts-check
// Every page's watch on the program: asks the state answer ("/q") once a second (every
// FAST_POLL_MS on the panel while a box is up, a move runs or the operator holds) and hands
// each answer to the model, with what changed since the one before. The panel trusts this
// answer, never its own memory: while the program does not answer, the model holds none.

import { AnswerError, PANEL_HEADERS } from './request.js';
import { STATE_PATH } from './routes.js';
import { observe, parseState } from './state_watch.js';

const POLL_MS = 1000;
const FAST_POLL_MS = 150; // a box is up or coming: the panel shows each one within this
const POLL_TIMEOUT_MS = 2500;

/**
 * model: the page's model; fast: whether the page asks faster while something is going on (the
 * panel does, to show each box); log(kind, text) adds to the page's log; onAnswer(state) with
 * each answer, before the model takes it (and the views render it).
 * @param {{ model: import('./panel_model.js').PanelModel, fast?: boolean,
 *   log?: import('./log_view.js').AddLog, onAnswer?: (state: import('./records.js').State) => void }} parts
 */
export function createStatePoll({ model, fast = false, log = () => {}, onAnswer = () => {} }) {
  /** @type {import('./records.js').Seen | null} what observe returned last */
  let seen = null;
  let ownSent = 0; // motion requests the panel has sent
  let ownSentAtLastAsk = 0;
  let online = false; // the last ask had an answer
  let refusal = ''; // the reason of the last state answer the program refused, until one comes
  const ownMove = () => Boolean(model.get().run);

  /** @param {import('./records.js').Light['state']} state @param {string} text */
  function setLight(state, text) {
    const before = model.get().light.state;
    if (state !== before && (before !== 'unknown' || state !== 'ready')) log('-', `program ${text}`);
    model.setLight({ state, text });
  }

  // Asks once. Without credentials, in a connection pool of its own: the program answers one
  // request per connection. Resolves to the state, or null when there was no proper answer.
  async function ask() {
    const own = ownMove() || ownSent !== ownSentAtLastAsk;
    ownSentAtLastAsk = ownSent;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), POLL_TIMEOUT_MS);
    try {
      const response = await fetch(STATE_PATH, {
        cache: 'no-store',
        credentials: 'omit',
        headers: PANEL_HEADERS,
        signal: controller.signal,
      });
      const body = await response.text();
      if (response.status === 403) throw new AnswerError(response.status, body);
      const state = parseState(body);
      if (!state) {
        setLight('odd', 'Odd answer');
        return null;
      }
      const result = observe(seen, state, own || ownMove());
      seen = result.seen;
      for (const event of result.events) log(event.kind === 'lag' ? '!' : '-', event.text);
      online = true;
      refusal = '';
      setLight('ready', 'Ready');
      onAnswer(state);
      model.takeAnswer(result.seen, result.events);
      return state;
    } catch (error) {
      if (error instanceof AnswerError && error.refused) {
        // Said once, in the log and the alert: the reason tells how to open the panel instead.
        setLight('offline', 'Refused');
        if (error.message !== refusal) {
          refusal = error.message;
          log('!', `state answer ${refusal}`);
          model.showAlert(`The program ${refusal}`);
        }
      } else if (ownMove() || (seen && seen.foreign)) setLight('busy', 'No answer (busy?)');
      else setLight('offline', 'Offline');
      online = false;
      model.noAnswer();
      return null;
    } finally {
      clearTimeout(timer);
    }
  }

  // Fast while a box may be up or coming, so each box shows within FAST_POLL_MS.
  function pollMs() {
    if (!fast) return POLL_MS;
    const s = seen && seen.state;
    const busy = ownMove() || model.get().holding || (s && (s.box || s.move.running || s.held > 0));
    return online && busy ? FAST_POLL_MS : POLL_MS;
  }

  async function loop() {
    await ask();
    setTimeout(loop, pollMs());
  }

  return {
    start: loop,
    refresh: ask,
    noteOwnRequest() {
      ownSent += 1;
    },
  };
}

/** @typedef {ReturnType<typeof createStatePoll>} StatePoll */
