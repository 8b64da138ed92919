import test from 'node:test';
import assert from 'node:assert/strict';
import { AnswerError, PANEL_HEADERS, request } from '../../src/request.js';

// fetch as the program answers: `status` and `body`, recording what it was asked.
function answering(status, body) {
  const asked = [];
  globalThis.fetch = async (path, init) => {
    asked.push({ path, init });
    return { status, ok: status >= 200 && status < 300, text: async () => body };
  };
  return asked;
}

test('every request carries the panel header and is never cached', async () => {
  const asked = answering(200, 'page s');
  assert.deepEqual(await request('/s?e=1&p=5&X1&Y0&Z0&'), { status: 200, body: 'page s' });
  assert.equal(asked[0].init.cache, 'no-store');
  assert.deepEqual(asked[0].init.headers, { 'X-Redo-Velto-Panel': '1' });
  assert.deepEqual(PANEL_HEADERS, { 'X-Redo-Velto-Panel': '1' });
});

test('a refusal is thrown with the program\'s reason, any other failure with its status', async () => {
  const reason = 'refused: the Host cnc-pc.fritz.box is not a name of this PC; open the panel as http://cnc-pc/';
  for (const [status, body, message, refused] of [
    [403, `${reason}\n`, reason, true],
    [403, '<html>forbidden</html>', 'answered 403', false],
    [500, 'refused: not the program', 'answered 500', false],
  ]) {
    answering(status, body);
    await assert.rejects(request('/?a=1A'), (error) => {
      assert.ok(error instanceof AnswerError);
      assert.equal(error.message, message);
      assert.equal(error.status, status);
      assert.equal(error.refused, refused);
      return true;
    });
  }
});
