// @ts-check
// One request to the program and its whole answer. The program answers one request per
// connection and closes it; an answer that is no success is thrown as an AnswerError, and a
// connection that closes with no answer at all rejects as fetch itself does (a TypeError).

// An answer whose status is no success: its message is "answered STATUS".
export class AnswerError extends Error {
  /** @param {number} status */
  constructor(status) {
    super(`answered ${status}`);
    this.status = status;
  }
}

/**
 * Sends GET `path` uncached and reads the whole answer.
 * @param {string} path
 * @returns {Promise<{ status: number, body: string }>}
 */
export async function request(path) {
  const response = await fetch(path, { cache: 'no-store' });
  const body = await response.text();
  if (!response.ok) throw new AnswerError(response.status);
  return { status: response.status, body };
}
