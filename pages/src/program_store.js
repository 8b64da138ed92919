// @ts-check
// The loaded program kept in the browser's IndexedDB (its text, name and hash), so that a
// reload, or a tab opened after one was closed in the middle of a run, finds it again. One
// record; a browser without IndexedDB (or one that refuses it) keeps nothing, and the panel
// works as before.

const DB_NAME = 'redoVelto';
const STORE = 'program';
const KEY = 'loaded';

/** @typedef {{ name: string, text: string, hash: string, savedAt: number }} StoredProgram */

// A 64-bit hash of the text as 16 hex digits (two 32-bit multiply-xor lanes over its UTF-16
// code units): it tells programs apart, it is no protection against a chosen collision.
// crypto.subtle would do too, but browsers give it only to secure origins, and the panel is
// served on plain http to a LAN address.
/** @param {string} text @returns {string} */
function programHash(text) {
  let h1 = 0xdeadbeef ^ text.length;
  let h2 = 0x41c6ce57 ^ text.length;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  /** @param {number} n */
  const hex = (n) => (n >>> 0).toString(16).padStart(8, '0');
  return hex(h2) + hex(h1);
}

/** @returns {Promise<IDBDatabase | null>} */
function openDatabase() {
  return new Promise((resolve) => {
    let opening;
    try {
      opening = globalThis.indexedDB.open(DB_NAME, 1);
    } catch {
      resolve(null);
      return;
    }
    opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
    opening.onsuccess = () => resolve(opening.result);
    opening.onerror = () => resolve(null);
    opening.onblocked = () => resolve(null);
  });
}

// Runs one request on the store; resolves to its result, or null when anything failed.
/** @param {IDBTransactionMode} mode @param {(store: IDBObjectStore) => IDBRequest} make */
async function withStore(mode, make) {
  const db = await openDatabase();
  if (!db) return null;
  return new Promise((resolve) => {
    try {
      const transaction = db.transaction(STORE, mode);
      const request = make(transaction.objectStore(STORE));
      transaction.oncomplete = () => {
        db.close();
        resolve(request.result === undefined ? null : request.result);
      };
      transaction.onerror = () => {
        db.close();
        resolve(null);
      };
    } catch {
      db.close();
      resolve(null);
    }
  });
}

// Keeps the program; resolves to the record kept, or null when the browser keeps nothing.
/** @param {string} name @param {string} text @returns {Promise<StoredProgram | null>} */
async function saveProgram(name, text) {
  const record = { name, text, hash: programHash(text), savedAt: Date.now() };
  const kept = await withStore('readwrite', (store) => store.put(record, KEY));
  return kept === null ? null : record;
}

// The kept program, or null.
/** @returns {Promise<StoredProgram | null>} */
async function loadProgram() {
  const record = await withStore('readonly', (store) => store.get(KEY));
  const ok = record && typeof record.text === 'string' && typeof record.name === 'string';
  return ok && record.hash === programHash(record.text) ? record : null;
}

export { programHash, saveProgram, loadProgram };
