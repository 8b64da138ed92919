// @ts-check
// The panel's watch on the program: asks the state answer ("/q") once a second (every
// FAST_POLL_MS while a box is up, a move runs or the operator holds), drives the Ready light and
// the machine-state block (the written position, the serial link, a move from another client),
// and tells the panel what changed. The panel trusts this answer, never its own memory: while the
// program does not answer, nothing it said before is shown as current.

import { $, progressById } from './dom.js';
import { showAlert } from './panel_text.js';
import { AnswerError, PANEL_HEADERS } from './request.js';
import { STATE_PATH } from './routes.js';
import { observe, parseState } from './state_watch.js';

const POLL_MS = 1000;
const FAST_POLL_MS = 150; // a box is up or coming: the panel shows each one within this
const POLL_TIMEOUT_MS = 2500;

// hooks: ownMove() true while the panel has a motion request out; holding() while the operator
// holds Hold to run; onState(state, events) after each answer, onNoAnswer() after each failed
// ask; log(kind, text). Returns { start, refresh, latest, online, noteOwnRequest }; latest() is
// the last answer, null while the program does not answer.
function createStatePanel(hooks) {
  /** @type {ReturnType<typeof observe>['seen'] | null} what observe returned last */
  let seen = null;
  let ownSent = 0; // motion requests the panel has sent
  let ownSentAtLastAsk = 0;
  let lightState = 'unknown';
  let online = false; // the last ask had an answer
  let refusal = ''; // the reason of the last state answer the program refused, until one comes

  function setLight(state, text) {
    if (state !== lightState) {
      if (lightState !== 'unknown' || state !== 'ready') hooks.log('-', `program ${text}`);
      lightState = state;
    }
    $('link').className = `light ${state}`;
    $('link-text').textContent = text;
  }

  function render(s) {
    const r = s.registers;
    $('written-pos').textContent = `X ${s.written.x}, Y ${s.written.y}`;
    $('written-pos').classList.toggle('bad', Boolean(seen && seen.lagging));
    $('serial-state').textContent = s.linkOpen ? 'open' : 'closed';
    $('serial-state').classList.toggle('bad', !s.linkOpen);
    const foreign = seen && seen.foreign;
    $('foreign-move').hidden = !foreign;
    if (foreign) {
      progressById('foreign-progress').value = s.move.planned ? s.move.done / s.move.planned : 0;
      $('foreign-text').textContent =
        `${s.move.running ? `${s.move.done} of ${s.move.planned} steps` : 'starting'}` +
        `${s.held ? `, ${s.held} more waiting` : ''} to X ${r.x}, Y ${r.y}`;
    }
  }

  // Asks once. Without credentials, in a connection pool of its own: the program answers one
  // request per connection. Resolves to the state, or null when there was no proper answer.
  async function ask() {
    const ownMove = hooks.ownMove() || ownSent !== ownSentAtLastAsk;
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
      const result = observe(seen, state, ownMove || hooks.ownMove());
      const before = seen;
      seen = result.seen;
      for (const event of result.events) hooks.log(event.kind === 'lag' ? '!' : '-', event.text);
      online = true;
      refusal = '';
      setLight('ready', 'Ready');
      render(state);
      hooks.onState(state, result.events, before && before.state);
      return state;
    } catch (error) {
      if (error instanceof AnswerError && error.refused) {
        // Said once, in the log and the alert: the reason tells how to open the panel instead.
        setLight('offline', 'Refused');
        if (error.message !== refusal) {
          refusal = error.message;
          hooks.log('!', `state answer ${refusal}`);
          showAlert(`The program ${refusal}`);
        }
      } else if (hooks.ownMove() || (seen && seen.foreign)) setLight('busy', 'No answer (busy?)');
      else setLight('offline', 'Offline');
      online = false;
      $('serial-state').textContent = 'unknown (no answer)';
      $('serial-state').classList.add('bad');
      hooks.onNoAnswer();
      return null;
    } finally {
      clearTimeout(timer);
    }
  }

  // Fast while a box may be up or coming, so each box shows within FAST_POLL_MS.
  function pollMs() {
    const s = seen && seen.state;
    const busy = hooks.ownMove() || hooks.holding() || (s && (s.box || s.move.running || s.held > 0));
    return online && busy ? FAST_POLL_MS : POLL_MS;
  }

  async function loop() {
    await ask();
    setTimeout(loop, pollMs());
  }

  return {
    start: loop,
    refresh: ask,
    latest: () => (seen && online ? seen.state : null),
    online: () => online,
    noteOwnRequest() {
      ownSent += 1;
    },
  };
}

export { createStatePanel };
