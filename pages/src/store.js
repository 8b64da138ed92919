// @ts-check
// A store of one record: read it whole, replace parts of it, hear of every change. The panel's
// model keeps its record in one; nothing else writes to it.

/**
 * @template {object} T
 * @param {T} initial
 */
export function createStore(initial) {
  let record = initial;
  /** @type {Set<(record: T, before: T) => void>} */
  const listeners = new Set();
  return {
    get: () => record,
    /**
     * A new record with `patch` over the current one; every listener hears of it. A listener
     * may change the record in turn: the listeners after it are handed the latest record, so
     * none renders one that is already past.
     * @param {Partial<T>} patch
     */
    set(patch) {
      const before = record;
      record = { ...record, ...patch };
      for (const listener of listeners) listener(record, before);
    },
    /** @param {(record: T, before: T) => void} listener @returns {() => void} ends the subscription */
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
