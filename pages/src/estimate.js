// @ts-check
// How long a run takes. Every step waits for its "nDebug" box to be shown and closed, which is
// the operator's (or a helper's) pace, not the program's: so besides the step delays and dwells,
// which are known, the estimate uses the time each step took beyond its delays in the answered
// motion requests this browser has seen (the box round trip, the request's own share included).
// That figure is kept in localStorage.
const BOX_KEY = 'redoVelto.boxTime';
const KEEP_STEPS = 5000; // older answers fade out once this many steps have been measured

// The measured box round trip: { msPerStep, steps }, or null before the first answer.
/** @typedef {{ msPerStep: number, steps: number }} BoxTime */
/** @param {Pick<Storage, 'getItem'>} storage @returns {BoxTime | null} */
function loadBoxTime(storage) {
  try {
    const stored = JSON.parse(storage.getItem(BOX_KEY) || 'null');
    if (stored && Number.isFinite(stored.msPerStep) && stored.msPerStep >= 0 && stored.steps > 0) return stored;
  } catch (e) {
    // damaged: measured again
  }
  return null;
}

// Takes in one answered motion request: it took elapsedMs for `steps` steps at delayMs (the
// program paused for the delay once on reading it and after each step). Returns the new figure.
/**
 * @param {Storage} storage
 * @param {{ elapsedMs: number, steps: number, delayMs: number }} answer
 * @returns {BoxTime | null}
 */
function recordAnswer(storage, { elapsedMs, steps, delayMs }) {
  if (!(steps > 0) || !Number.isFinite(elapsedMs)) return loadBoxTime(storage);
  const perStep = Math.max(0, (elapsedMs - delayMs * (steps + 1)) / steps);
  const before = loadBoxTime(storage) || { msPerStep: 0, steps: 0 };
  const kept = Math.min(before.steps, KEEP_STEPS);
  const total = kept + steps;
  const figure = { msPerStep: (before.msPerStep * kept + perStep * steps) / total, steps: total };
  storage.setItem(BOX_KEY, JSON.stringify(figure));
  return figure;
}

// The run time of totals ({ steps, delayMs, dwellMs }, see plan.js) in ms: the known pauses,
// and the boxes at the measured pace (none when not measured yet).
/** @param {{ steps: number, delayMs: number, dwellMs: number }} totals @param {BoxTime | null} boxTime */
function estimateMs(totals, boxTime) {
  const known = totals.delayMs + totals.dwellMs;
  return boxTime ? known + totals.steps * boxTime.msPerStep : known;
}

/** @param {number} ms */
function durationText(ms) {
  const s = Math.round(ms / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  /** @param {number} n */
  const pad = (n) => String(n).padStart(2, '0');
  return h ? `${h} h ${pad(m)} min` : m ? `${m} min ${pad(s % 60)} s` : `${s} s`;
}

// One line for the operator: the estimate and what it rests on.
/** @param {{ steps: number, delayMs: number, dwellMs: number, pauses: number }} totals @param {BoxTime | null} boxTime */
function estimateText(totals, boxTime) {
  const boxes = `${totals.steps.toLocaleString('en')} "nDebug" boxes`;
  const pauses = totals.pauses ? `, plus ${totals.pauses} operator pause${totals.pauses > 1 ? 's' : ''}` : '';
  if (!boxTime) {
    const known = durationText(estimateMs(totals, null));
    return `Run time: ${known} of step delays and dwells, plus the time to close ${boxes} (not measured yet)${pauses}`;
  }
  const pace = `${boxes} at ${boxTime.msPerStep.toFixed(1)} ms each as measured, step delays and dwells`;
  return `Run time: about ${durationText(estimateMs(totals, boxTime))} (${pace})${pauses}`;
}

// What a running program has left, for the progress line. Before the boxes' pace is measured
// only the pauses are known, so the boxes still to close are named rather than counted as no time.
/** @param {{ steps: number, delayMs: number, dwellMs: number }} left @param {BoxTime | null} boxTime */
function leftText(left, boxTime) {
  const time = durationText(estimateMs(left, boxTime));
  if (boxTime || left.steps <= 0) return `about ${time} left`;
  const boxes = `${left.steps.toLocaleString('en')} "nDebug" box${left.steps === 1 ? '' : 'es'}`;
  return left.delayMs + left.dwellMs > 0 ? `${time} of pauses and ${boxes} left` : `${boxes} left`;
}

export { BOX_KEY, loadBoxTime, recordAnswer, estimateMs, durationText, estimateText, leftText };
