// @ts-check
// One request to the program and its whole answer. The program answers one request per
// connection and closes it; an answer that is no success is thrown as an AnswerError, and a
// connection that closes with no answer at all rejects as fetch itself does (a TypeError).

// An answer whose status is no success: its message is "answered STATUS", or the reason a
// window route's refusal gives ({"refused": reason}); its body, which may say why, is kept.
export class AnswerError extends Error {
  /** @param {number} status @param {string} [body] */
  constructor(status, body = '') {
    super(refusalReason(body) || `answered ${status}`);
    this.status = status;
    this.body = body;
  }
}

/** @param {string} body */
function refusalReason(body) {
  try {
    const reason = JSON.parse(body).refused;
    return typeof reason === 'string' ? reason : '';
  } catch (error) {
    return '';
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
  if (!response.ok) throw new AnswerError(response.status, body);
  return { status: response.status, body };
}
