// @ts-check
// One request to the program and its whole answer. The program answers one request per
// connection and closes it; an answer that is no success is thrown as an AnswerError, and a
// connection that closes with no answer at all rejects as fetch itself does (a TypeError).

// The request header every request of the pages carries. A page of another site cannot make a
// browser send a header of its own without the program's consent (a CORS preflight, which it
// never gives), so the program takes it as proof that the request comes from its own pages where
// the browser sends neither Origin nor Referer.
export const PANEL_HEADERS = Object.freeze({ 'X-Redo-Velto-Panel': '1' });

// An answer whose status is no success: its message is "answered STATUS", or, when the program
// refused the request (403), the reason it gave, which names the rule and what to do, or the
// reason a window route's refusal gives ({"refused": reason}); its body, which may say why, is
// kept.
export class AnswerError extends Error {
  /** @param {number} status @param {string} [body] */
  constructor(status, body = '') {
    const reason = status === 403 && body.startsWith('refused: ') ? body.trim() : refusalReason(body);
    super(reason || `answered ${status}`);
    this.status = status;
    this.refused = Boolean(reason);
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
  const response = await fetch(path, { cache: 'no-store', headers: PANEL_HEADERS });
  const body = await response.text();
  if (!response.ok) throw new AnswerError(response.status, body);
  return { status: response.status, body };
}
