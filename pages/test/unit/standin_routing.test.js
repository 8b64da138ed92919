// The stand-in the browser tests run against, held to the routing cases the program's router test
// reads too (tests/fixtures/routing_cases.tsv): a case the two disagree on fails one of them.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import rules from '../support/program_rules.js';
import standIn from '../support/standin_server.js';
import routingCases from '../support/routing_cases.js';

const cases = routingCases.readRoutingCases();

// Page files the answers can be told apart by.
const pagesDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-routing-'));
const pages = {};
for (const letter of ['a', 'c', 's']) {
  pages[letter] = Buffer.from(`HTTP/1.0 200 OK\r\n\r\npage ${letter}`, 'latin1');
  fs.writeFileSync(path.join(pagesDir, letter), pages[letter]);
}
test.after(() => fs.rmSync(pagesDir, { recursive: true, force: true }));

// Sends `bytes` on a connection of its own and resolves with every byte the stand-in sent back
// before it closed. A request without its empty line is routed once the client has sent all.
function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const received = [];
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(bytes);
      if (!bytes.includes('\r\n\r\n')) socket.end();
    });
    socket.on('data', (chunk) => received.push(chunk));
    socket.on('error', reject);
    socket.on('close', () => resolve(Buffer.concat(received)));
  });
}

// The answer as the cases name it, and the page letter for a page answer.
function answerKind(sent) {
  if (sent.length === 0) return { answer: 'none' };
  const ready = sent.subarray(0, rules.READY_RESPONSE.length).equals(rules.READY_RESPONSE);
  const rest = ready ? sent.subarray(rules.READY_RESPONSE.length) : sent;
  for (const [letter, page] of Object.entries(pages)) {
    if (rest.equals(page)) return { answer: ready ? 'ready-page' : 'page', page: letter };
  }
  const text = sent.toString('latin1');
  if (text.startsWith('HTTP/1.1 403 Forbidden\r\n')) return { answer: 'refused' };
  const body = ready ? '' : text.slice(text.indexOf('\r\n\r\n') + 4);
  const kinds = { '{"startId":': 'state', '{"version":': 'setup', '{"ok":': 'setup-write', '{"refused":': 'window-refused' };
  for (const [start, answer] of Object.entries(kinds)) {
    if (body.startsWith(start)) return { answer };
  }
  return { answer: 'unknown' };
}

// Serves `request` on a stand-in of its own, as a program just started: the link closed, "COM1"
// in inputCom, an output device unless `noOutputDevice`, the page `before`; with `refusal`, as
// for a request from another site. sent: the whole answer as text; outputs: the values switched.
async function serveFresh(request, before, refusal = '', noOutputDevice = false) {
  const server = await standIn.startStandIn({ pagesDir });
  try {
    server.state.linkOpen = false;
    server.state.page = before;
    server.state.refusal = refusal;
    server.state.noOutputDevice = noOutputDevice;
    const sent = await exchange(server.port, request);
    const outputs = [...server.outputs];
    return { ...answerKind(sent), sent: sent.toString('latin1'), pageAfter: server.state.page, outputs };
  } finally {
    await server.close();
  }
}

test('the routing cases are there to be read', () => {
  assert.ok(cases.length >= 40, `${cases.length} cases in ${routingCases.CASES_FILE}`);
});

test('the stand-in routes, guards and answers every shared case as the program does', async (t) => {
  for (const c of cases) {
    await t.test(c.case, async () => {
      const route = rules.routeOf(c.request);
      assert.equal(route.kind, c.route, 'route');
      assert.equal(rules.guardOf(route.kind), c.guard, 'guard');
      const served = await serveFresh(c.request, c.before);
      assert.equal(served.answer, c.answer, 'answer');
      if (c.answer === 'page' || c.answer === 'ready-page') assert.equal(served.page, c.after, 'the page sent');
      assert.equal(served.pageAfter, c.after, 'the page after');
      assert.deepEqual(served.outputs, c.output === '-' ? [] : [Number(c.output)], 'output');

      // From another site only the change routes are refused, and a refusal leaves the page.
      if (!c.request.includes('\r\n')) return;
      const refused = c.guard === 'change';
      const again = await serveFresh(c.request, c.before, 'refused: from another site');
      assert.equal(again.answer, refused ? 'refused' : c.answer, 'answer from another site');
      assert.equal(again.pageAfter, refused ? c.before : c.after, 'the page after, from another site');
    });
  }
});

// Without an output device every case that switches an output is answered as the program answers
// it then: 503 with the reason, nothing switched, the page as it was.
test('without an output device the stand-in refuses every output the cases switch', async (t) => {
  const switching = cases.filter((c) => c.output !== '-');
  assert.ok(switching.length >= 3, 'cases that switch an output');
  for (const c of switching) {
    await t.test(c.case, async () => {
      const served = await serveFresh(c.request, c.before, '', true);
      assert.equal(served.answer, 'window-refused');
      assert.ok(served.sent.startsWith('HTTP/1.1 503 Service Unavailable\r\n'), served.sent);
      const reason = rules.noOutputDeviceReason(Number(c.output));
      assert.ok(served.sent.endsWith(`\r\n\r\n${JSON.stringify({ refused: reason })}\n`), served.sent);
      assert.match(reason, new RegExp(`^no output device: output ${c.output}`));
      assert.deepEqual(served.outputs, []);
      assert.equal(served.pageAfter, c.before);
    });
  }
  // Word for word as the program says it (noOutputDeviceReason in server/port_output.cpp).
  assert.equal(
    rules.noOutputDeviceReason(1),
    'no output device: output 1 was not switched (no parallel port driver or GPIO line is set up)',
  );
});

// A route that a letter at byte 5 reaches and no shared case names could drift unseen.
test('every route of the stand-in has a shared case', () => {
  const named = new Set(cases.map((c) => c.route));
  for (let letter = 0x20; letter < 0x7f; letter += 1) {
    for (const rest of ['xxA', 'xxc', 'xxS', 'xxV']) {
      const request = Buffer.from(`GET /${String.fromCharCode(letter)}${rest} \r\n`, 'latin1');
      assert.ok(named.has(rules.routeOf(request).kind), request.toString('latin1'));
    }
  }
});
