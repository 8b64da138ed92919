// @ts-check
// Hold to run, a dead man's switch: while the operator holds it, the panel renews the program's
// hold lease (which the program keeps 400 ms) every RENEW_MS after each answer; the moment they
// let go, the page is hidden or a renewal gets no answer, it stops and sends the release once.
// Each hold has a token of its own, so a renewal still on its way when the release is sent is
// turned away by the program.

import { holdPath, releasePath } from './routes.js';

export const RENEW_MS = 100;

// A timer's handle: whatever the timer functions make of it (the browser's number, a test's own).
/** @typedef {any} Timer */

/**
 * send(path) makes one request (rejects when it gets no success); onChange(holding, why) after
 * each start and stop, why saying what ended it. The timer functions may be replaced in tests.
 * @param {{ send: (path: string) => Promise<unknown>, onChange: (holding: boolean, why: string) => void,
 *   setTimer?: (run: () => void, ms: number) => Timer, clearTimer?: (timer: Timer) => void,
 *   newToken?: () => number }} hooks
 */
export function createHoldToRun({
  send,
  onChange,
  setTimer = (run, ms) => setTimeout(run, ms),
  clearTimer = (timer) => clearTimeout(timer),
  newToken = () => 1 + Math.floor(Math.random() * (2 ** 32 - 1)),
}) {
  let token = 0; // the hold under way, 0 when none
  /** @type {Timer | null} */
  let timer = null;

  /** @param {number} mine */
  async function renew(mine) {
    timer = null;
    if (token !== mine) return;
    try {
      await send(holdPath(mine));
    } catch (error) {
      if (token === mine) stop('a renewal got no answer: the connection is lost');
      return;
    }
    if (token === mine) timer = setTimer(() => renew(mine), RENEW_MS);
  }

  function start() {
    if (token) return;
    token = newToken();
    onChange(true, '');
    renew(token);
  }

  /** @param {string} [why] */
  function stop(why = 'let go') {
    if (!token) return;
    const ended = token;
    token = 0;
    if (timer !== null) clearTimer(timer);
    timer = null;
    onChange(false, why);
    send(releasePath(ended)).catch(() => {});
  }

  return { start, stop, isHolding: () => token !== 0 };
}
