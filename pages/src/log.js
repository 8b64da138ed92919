// @ts-check
// The panel's time-stamped log of requests and answers, kept whole for download.
/** @param {number} n */
const pad = (n, width = 2) => String(n).padStart(width, '0');

// Local time to the millisecond: "2024-05-01 14:03:07.250".
/** @param {Date} date */
function timestamp(date) {
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.` +
    pad(date.getMilliseconds(), 3)
  );
}

// kind: '>' a request sent, '<' its answer, '!' a failure, '-' a note of the panel.
/** @typedef {{ time: string, kind: string, text: string }} LogEntry */
/** @param {() => Date} [now] */
function createLog(now = () => new Date()) {
  /** @type {LogEntry[]} */
  const entries = [];
  return {
    entries,
    /** @param {string} kind @param {string} text */
    add(kind, text) {
      const entry = { time: timestamp(now()), kind, text };
      entries.push(entry);
      return entry;
    },
    /** @param {LogEntry} entry */
    format(entry) {
      return `${entry.time} ${entry.kind} ${entry.text}`;
    },
    toText() {
      return entries.map((e) => `${e.time} ${e.kind} ${e.text}\n`).join('');
    },
  };
}

export { createLog, timestamp };
