'use strict';

// The panel against the stand-in's state answer: a restart under the open panel, steps shown with
// the serial link closed, a move from another client, two browsers agreeing.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('state');

// 1 mm is 10 steps; 50 steps per request.
const SMALL = { stepsPerMm: 10, stepDelayMs: 5, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };

// A panel in a fresh browser profile, Ready and with the position confirmed at 0, 0, 0. With
// frozenTimers the page's clock stands still from the start: its poll asks once as it opens and
// again only when the panel itself asks (Set position, a move's own check), never on a timer.
async function openPanel(server, { width = 1280, height = 1000, frozenTimers = false } = {}) {
  const context = await suite.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  if (frozenTimers) {
    // Paused a minute on from the install, before the panel loads: a pause may only go forward,
    // and the blank page before the panel has no timer to fire meanwhile.
    const start = Date.now();
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 60000);
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const base = `http://127.0.0.1:${server.port}`;
  server.setSettings(SMALL);
  await page.goto(`${base}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  await page.fill('#set-x', '0');
  await page.fill('#set-y', '0');
  await page.fill('#set-z', '0');
  await page.click('#set-position');
  await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
  const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  return { page, context, errors, text, close: () => context.close() };
}

const { withServer } = suite;

// A request from another client, as curl would send it.
function foreignRequest(server, requestPath) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: server.port, path: requestPath, agent: false }, (res) => {
      res.resume();
      res.on('end', resolve);
    }).on('error', reject);
  });
}

const motionLines = (server) => server.motionRequests().map((r) => r.line);

test('a restart under the open panel blocks moves until the operator confirms the last written position', () =>
  withServer(async (server) => {
    const { page, errors, text, close } = await openPanel(server);
    await page.click('#jog-x-plus');
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    await page.check('input[name="jog-size"][value="100"]');
    await page.click('#jog-y-plus');
    await page.waitForFunction(() => document.getElementById('pos-y-steps').textContent === '100');
    // The registers name the target when the move begins; the written position follows its
    // steps, and a poll must have seen the last of them before the restart.
    await page.waitForFunction(
      () => document.getElementById('written-pos').textContent === 'X 10, Y 100',
    );
    const sent = motionLines(server).length;

    server.restart();
    await page.waitForFunction(() => /restarted/.test(document.getElementById('alert').textContent));
    assert.match(await text('alert'), /Set position holds the position the program last saved \(X 10, Y 100, Z 0\), but its last run did not end cleanly/);
    assert.ok(await page.isDisabled('#jog-x-plus'));
    assert.equal(await page.inputValue('#set-x'), '10');
    assert.equal(await page.inputValue('#set-y'), '100');
    assert.equal(await text('pos-x-steps'), '0', 'the registers as the program holds them now');
    assert.match(await text('log'), /program restarted \(start id [0-9a-f]{16} → [0-9a-f]{16}\)/);
    // The arrow keys stay refused too.
    await page.check('#keyboard-jog');
    await page.focus('body');
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(300);
    assert.equal(motionLines(server).length, sent, 'nothing sent after the restart');

    await page.click('#set-position');
    await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.equal(motionLines(server).at(-1), 'GET /s?e=0&X10&Y100&Z0& HTTP/1.1');
    await page.check('input[name="jog-size"][value="10"]');
    await page.click('#jog-x-plus');
    await until(() => motionLines(server).length === sent + 2, 'the jog after the confirmation');
    assert.equal(motionLines(server).at(-1), 'GET /s?e=1&p=5&X20&Y100&Z0& HTTP/1.1');
    assert.deepEqual(errors, []);
    await close();
  }));

test('a restart between two polls is caught before the jog goes out', () =>
  withServer(async (server) => {
    // No poll may come between the restart and the click, however slow the machine: the panel
    // must find the restart by asking the program before it sends.
    const { page, text, close } = await openPanel(server, { frozenTimers: true });
    const sent = motionLines(server).length;
    const asked = server.requests.filter((r) => r.route.kind === 'state').length;
    server.restart();
    await page.click('#jog-x-plus');
    await page.waitForFunction(() => /restarted/.test(document.getElementById('alert').textContent));
    assert.equal(server.requests.filter((r) => r.route.kind === 'state').length, asked + 1, 'the click asked once');
    await page.waitForTimeout(300);
    assert.equal(motionLines(server).length, sent);
    assert.ok(await page.isDisabled('#jog-x-plus'));
    assert.match(await text('log'), /restarted/);
    await close();
  }));

test('steps shown with the link closed: the jog is not reported done, the lag is shown, moves wait', () =>
  withServer(async (server) => {
    const { page, text, close } = await openPanel(server);
    await page.click('#jog-x-plus');
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    // The link is closed while the second jog's boxes are up ("!" in the window): its steps are
    // shown, not written.
    server.hold();
    await page.click('#jog-x-plus');
    await until(() => server.heldCount() === 1, 'the second jog held');
    server.state.linkOpen = false;
    server.release();
    await page.waitForFunction(() => !document.getElementById('alert').hidden);
    assert.match(await text('alert'), /not all its steps were written/);
    assert.match(await text('alert'), /\(X 20, Y 0\) and the position its written steps reached \(X 10, Y 0\) differ by X 10 steps: the serial link is closed/);
    assert.doesNotMatch(await text('log'), /jog X\+10 done.*\n?.*jog X\+10 done/s);
    assert.match(await text('log'), /serial link closed/);
    assert.equal(await text('written-pos'), 'X 10, Y 0');
    assert.equal(await text('pos-x-steps'), '10', 'the readout shows where the written steps put the machine');
    assert.ok(await page.isDisabled('#jog-x-plus'));
    assert.equal(await page.inputValue('#set-x'), '10', 'Set position offers the written position');
    const sent = motionLines(server).length;
    await page.waitForTimeout(1300);
    assert.equal(motionLines(server).length, sent);

    server.state.linkOpen = true;
    await page.click('#set-position');
    await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.equal(motionLines(server).at(-1), 'GET /s?e=0&X10&Y0&Z0& HTTP/1.1');
    assert.equal(await text('written-pos'), 'X 10, Y 0');
    await close();
  }));

test('a move from another client shows as running in every other panel, and their moves wait', () =>
  withServer(async (server) => {
    const a = await openPanel(server);
    const phone = await openPanel(server, { width: 390, height: 844 });
    server.hold();
    await a.page.click('#jog-x-plus');
    await until(() => server.heldCount() === 1, 'the held move');
    server.state.stepsDone = 4;
    // The move may show before the 4 steps do (a poll between the hold and them): wait for them.
    await phone.page.waitForFunction(
      () => !document.getElementById('foreign-move').hidden && /^4 of/.test(document.getElementById('foreign-text').textContent),
    );
    assert.match(await phone.text('foreign-text'), /4 of 10 steps to X 10, Y 0/);
    assert.equal(await phone.page.getAttribute('#foreign-progress', 'value'), '0.4');
    assert.ok(await phone.page.isDisabled('#jog-x-plus'));
    assert.ok(await phone.page.isDisabled('#goto'));
    assert.match(await phone.text('log'), /a move from another client is running/);
    assert.ok(await a.page.evaluate(() => document.getElementById('foreign-move').hidden), 'its own move is no foreign one');
    await phone.page.screenshot({ path: path.join(suite.pagesDir, 'foreign-move-phone.png'), fullPage: true });

    server.release();
    await phone.page.waitForFunction(() => document.getElementById('foreign-move').hidden);
    await phone.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.equal(await phone.text('pos-x-steps'), '10');
    await a.close();
    await phone.close();
  }));

test('every browser\'s readout follows the written steps of a move, not its target, also with the link closed', () =>
  withServer(async (server) => {
    server.state.boxes = true;
    const a = await openPanel(server);
    const phone = await openPanel(server, { width: 390, height: 844 });
    const readout = (p) => p.page.evaluate(() => ['pos-x-steps', 'pos-x-work', 'pos-x-machine'].map((i) => document.getElementById(i).textContent));
    // Closes `count` of the window's step boxes, as its own OK would.
    const closeBoxes = async (count) => {
      for (let n = 0; n < count; n += 1) {
        await until(() => server.boxUp() !== null, 'a step box');
        await foreignRequest(server, `/k?${server.boxUp().serial}`);
      }
    };
    // Both panels have seen step `done` of the 10 steps to X 10.
    const seen = (done) =>
      phone.page.waitForFunction((n) => document.getElementById('foreign-text').textContent.startsWith(`${n} of 10 steps`), done);

    await a.page.click('#jog-x-plus');
    await closeBoxes(4);
    await seen(4);
    assert.deepEqual([server.registers.x, server.written.x], [10, 4], 'the registers name the target, 4 steps written');
    for (const p of [a, phone]) {
      await p.page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '4');
      assert.deepEqual(await readout(p), ['4', '0.4', '0.4']);
      assert.equal(await p.text('written-pos'), 'X 4, Y 0');
    }

    // "!" in the window part way: the steps go on in their boxes, no byte is written.
    server.state.linkOpen = false;
    await closeBoxes(2);
    await seen(6);
    for (const p of [a, phone]) assert.deepEqual(await readout(p), ['4', '0.4', '0.4']);
    // The move over, the registers stay at its target; the machine stands where the bytes put it.
    await closeBoxes(4);
    await a.page.waitForFunction(() => /differ by X 6 steps/.test(document.getElementById('alert').textContent));
    for (const p of [a, phone]) assert.deepEqual(await readout(p), ['4', '0.4', '0.4']);
    assert.deepEqual([server.registers.x, server.written.x], [10, 4]);
    assert.deepEqual(a.errors, []);
    assert.deepEqual(phone.errors, []);
    await a.close();
    await phone.close();
  }));

test('a program stops before a stretch when another client moved the machine meanwhile', () =>
  withServer(async (server) => {
    const { page, text, close } = await openPanel(server);
    await page.fill('#program-text', 'G0 X1\nX2\nX3');
    await page.click('#check');
    server.hold();
    await page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move');
    await page.click('#pause');
    server.release();
    await page.waitForFunction(() => /^Paused/.test(document.getElementById('motion-text').textContent));
    await foreignRequest(server, '/s?e=90&X300&Y0&Z0&');
    await page.click('#resume');
    await page.waitForFunction(() => !document.getElementById('alert').hidden);
    assert.match(await text('alert'), /registers are at X 300, Y 0, Z 0, not at X 10, Y 0, Z 0 as the panel expected: another client moved the machine/);
    assert.deepEqual(motionLines(server).slice(1), ['GET /s?e=1&p=5&X10&Y0&Z0& HTTP/1.1', 'GET /s?e=90&X300&Y0&Z0& HTTP/1.1']);
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '300');
    await close();
  }));

test('two browsers show the same position, line and link within about a second', () =>
  withServer(async (server) => {
    const a = await openPanel(server);
    const b = await openPanel(server, { width: 390, height: 844 });
    await a.page.click('#jog-y-plus');
    await a.page.waitForFunction(() => document.getElementById('pos-y-steps').textContent === '10');
    const shown = (p) =>
      p.page.evaluate(() => ['pos-x-steps', 'pos-y-steps', 'pos-z-steps', 'line-counter', 'written-pos', 'serial-state'].map((i) => document.getElementById(i).textContent));
    // Within about a second: the second browser shows the change at its next poll, so while it
    // catches up each browser polls once or twice. Counted in polls, not timed.
    const polls = () => server.requests.filter((r) => r.route.kind === 'state').length;
    const pollsBefore = polls();
    await until(async () => JSON.stringify(await shown(a)) === JSON.stringify(await shown(b)), 'both panels alike');
    assert.ok(polls() - pollsBefore <= 4, `${polls() - pollsBefore} state polls before both panels were alike`);
    assert.deepEqual(await shown(b), ['0', '10', '0', '1', 'X 0, Y 10', 'open']);
    // The second browser's next jog goes on from there, with the line the register holds.
    await b.page.click('#jog-x-plus');
    await until(() => server.motionRequests().length === 4, 'the second browser\'s jog');
    assert.equal(server.motionRequests().at(-1).line, 'GET /s?e=1&p=5&X10&Y10&Z0& HTTP/1.1');
    await a.close();
    await b.close();
  }));

test('a move that ended after its tab was closed: the reloaded panel shows where it ended', () =>
  withServer(async (server) => {
    const { page, context, close } = await openPanel(server);
    server.hold();
    await page.click('#jog-x-plus');
    await until(() => server.heldCount() === 1, 'the held jog');
    await page.close();
    server.release();
    await until(() => server.registers.previousX === 10, 'the move done');
    const again = await context.newPage();
    await again.goto(`http://127.0.0.1:${server.port}/`);
    await again.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    await again.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    await again.click('#jog-x-plus');
    await until(() => server.motionRequests().length === 3, 'the jog from the reloaded panel');
    assert.equal(server.motionRequests().at(-1).line, 'GET /s?e=1&p=5&X20&Y0&Z0& HTTP/1.1');
    await close();
  }));

test('the polls leave alone what the operator is typing into Set position', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server);
    await page.fill('#set-x', '77');
    const polls = server.requests.filter((r) => r.route.kind === 'state').length;
    await until(() => server.requests.filter((r) => r.route.kind === 'state').length >= polls + 2, 'two polls');
    assert.equal(await page.inputValue('#set-x'), '77');
    await close();
  }));
