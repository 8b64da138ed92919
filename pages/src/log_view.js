// @ts-check
// The log on screen and its download: every entry kept for the download, the last LOG_SHOWN on
// screen.

import { $ } from './dom.js';
import { createLog } from './log.js';

const LOG_SHOWN = 400; // entries kept on screen; the download has them all
/** @type {Record<string, string>} */
const ITEM_CLASS = { '>': 'sent', '<': 'answer', '!': 'failure', '-': 'note' };

/**
 * @typedef {(kind: string, text: string) => void} AddLog
 * kind: '>' a request sent, '<' its answer, '!' a failure, '-' a note of the panel.
 */

export function createLogView() {
  const log = createLog();

  /** @type {AddLog} */
  function add(kind, text) {
    const entry = log.add(kind, text);
    const list = $('log');
    const item = document.createElement('li');
    item.className = ITEM_CLASS[kind] || '';
    item.textContent = log.format(entry);
    list.appendChild(item);
    while (list.children.length > LOG_SHOWN) list.removeChild(/** @type {ChildNode} */ (list.firstChild));
    list.scrollTop = list.scrollHeight;
  }

  function download() {
    const blob = new Blob([log.toText()], { type: 'text/plain;charset=utf-8' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    const started = log.entries.length ? log.entries[0].time.replace(/[: ]/g, '-') : 'empty';
    link.download = `redo-velto-log-${started}.txt`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  return { add, download };
}
