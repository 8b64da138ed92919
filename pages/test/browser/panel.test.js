'use strict';

// The panel in headless Chromium against the stand-in server, which routes by the program's byte
// positions and keeps its registers the same way.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startStandIn } = require('../support/standin_server.js');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('panel');

// A fresh browser profile on the panel, Ready, with console errors collected. With confirm the
// operator has told the program where the machine stands (0, 0, 0).
async function openPanel(server, { confirm = true, settings } = {}) {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  const base = `http://127.0.0.1:${server.port}`;
  if (settings) server.setSettings(settings);
  await page.goto(`${base}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  if (confirm) {
    await page.click('#set-position');
    await page.waitForFunction(() => document.getElementById('alert').hidden);
  }
  return { page, errors, close: () => context.close() };
}

// 1 mm is 10 steps, so each move of the short programs below is one request.
const SMALL = { stepsPerMm: 10, stepDelayMs: 5, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };

// Check, then wait until the check (which reads long programs a slice at a time) has finished.
async function checked(page) {
  await page.click('#check');
  await page.waitForFunction(() => document.getElementById('read-row').hidden && document.getElementById('summary').textContent !== '');
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

// Runs body against a fresh stand-in, then checks that every request the pages made took one of
// their own routes: no favicon, no stray motion request, no byte 9 "V".
async function withServer(body) {
  const server = await startStandIn({ pagesDir: suite.pagesDir });
  try {
    await body(server);
    for (const r of server.requests) {
      assert.notEqual(r.route.kind, 'none', r.line);
      if (r.route.kind === 'motion') assert.match(r.line, /^GET \/s\?e=\d+&/);
      if (r.route.kind !== 'panel') assert.notEqual(r.line[9], 'V', r.line);
    }
  } finally {
    await server.close();
  }
}

test('the panel loads from "/" with no console error and requests nothing but its routes', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server, { confirm: false });
    assert.equal(await page.title(), 'Redo-Velto control panel');
    assert.match(await text(page, 'alert'), /Set position/);
    assert.ok(await page.isDisabled('#jog-x-plus'), 'jogging waits for a known position');
    await until(() => server.requests.filter((r) => r.line === 'GET /q HTTP/1.1').length >= 2, 'two polls');
    assert.deepEqual(errors, []);
    assert.deepEqual([...new Set(server.requests.map((r) => r.line))].sort(), ['GET / HTTP/1.1', 'GET /q HTTP/1.1', 'GET /v HTTP/1.1']);
    // No answer to the poll turns the light to Offline.
    await server.close();
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Offline');
    assert.match(await page.getAttribute('#link', 'class'), /offline/);
    await close();
  }));

test('every request of the panel carries its own header, and a refusal shows the reason and what to do', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server);
    await page.click('button.port[data-value="1"]');
    await until(() => server.requests.some((r) => r.route.kind === 'port'), 'the output request');
    const fetched = server.requests.filter((r) => r.route.kind !== 'panel');
    assert.ok(fetched.length >= 3, 'polls, set position and the output');
    assert.deepEqual(fetched.filter((r) => !r.panelHeader).map((r) => r.line), []);

    const reason =
      'refused: the Host cnc-pc.fritz.box is not a name of this PC; open the panel as http://192.168.1.20/ or http://cnc-pc/';
    server.state.refusal = reason;
    await page.click('#set-position');
    await page.waitForFunction((r) => document.getElementById('alert').textContent.includes(r), reason);
    assert.equal(await text(page, 'alert'), `Set position: ${reason}`);
    await page.click('button.port[data-value="2"]');
    await page.waitForFunction(() => document.getElementById('alert').textContent.startsWith('Output 2: refused: '));
    const log = await text(page, 'log');
    assert.ok(log.includes(`set position: ${reason}`), log);
    assert.ok(log.includes(`parallel port 2: ${reason}`), log);
    assert.deepEqual(errors.filter((e) => !/403/.test(e)), []);
    await close();
  }));

test('set position, then a jog sends one motion request with the right registers', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server);
    assert.deepEqual(server.motionRequests().map((r) => r.line), ['GET /s?e=0&X0&Y0&Z0& HTTP/1.1']);
    await page.check('input[name="jog-size"][value="10"]');
    await page.click('#jog-x-plus');
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    const jog = server.motionRequests()[1];
    assert.equal(jog.line, 'GET /s?e=1&p=5&X10&Y0&Z0& HTTP/1.1');
    assert.deepEqual(jog.registers, { x: 10, previousX: 0, y: 0, previousY: 0, z: 0, lineNumber: 1, stepDelay: 5 });
    assert.equal(await text(page, 'pos-x-machine'), '0.1');
    assert.equal(await text(page, 'line-counter'), '1');

    await page.click('#jog-y-plus');
    await page.waitForFunction(() => document.getElementById('pos-y-steps').textContent === '10');
    // A jog belongs to no G-code line: it keeps the line the program's register holds.
    assert.equal(server.motionRequests()[2].line, 'GET /s?e=1&p=5&X10&Y10&Z0& HTTP/1.1');
    // Going below 0 is refused in the page: no request.
    await page.check('input[name="jog-size"][value="1000"]');
    await page.click('#jog-x-minus');
    assert.match(await text(page, 'jog-message'), /X -990 is below 0/);
    assert.equal(server.motionRequests().length, 3);
    assert.deepEqual(errors, []);
    await close();
  }));

// The ready answer said Content-Length 4 and no "Connection: close", so a browser could keep its
// connection for the next request, which the program never reads: that request would then take the
// page that follows "gata" as its answer. The state answer the panel polls says "Connection:
// close"; a motion request must not go out on its connection even while the program has not
// closed it yet.
test('a motion request never goes out on the connection of a state poll', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server);
    server.state.stateGapMs = 700;
    await until(() => server.state.stateInGap > 0, 'a poll answered and not yet closed');
    await page.click('#jog-x-plus');
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    assert.deepEqual(server.strays, []);
    assert.deepEqual(server.motionRequests().map((r) => r.line), [
      'GET /s?e=0&X0&Y0&Z0& HTTP/1.1',
      'GET /s?e=1&p=5&X10&Y0&Z0& HTTP/1.1',
    ]);
    assert.deepEqual(errors, []);
    await close();
  }));

test('keyboard jogging is off until switched on, and a held key jogs once', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server);
    await page.focus('body');
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(200);
    assert.equal(server.motionRequests().length, 1, 'only set position');
    await page.check('#keyboard-jog');
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('ArrowUp'); // auto-repeat: event.repeat is true
    await page.keyboard.down('ArrowUp');
    await page.keyboard.up('ArrowUp');
    await page.waitForFunction(() => document.getElementById('pos-y-steps').textContent === '10');
    await page.waitForTimeout(200);
    assert.deepEqual(server.motionRequests().slice(1).map((r) => r.line), ['GET /s?e=1&p=5&X0&Y10&Z0& HTTP/1.1']);
    await close();
  }));

test('a three-line program streams one request at a time to 100 %', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server);
    await page.fill('#program-text', 'G21 G90 G1 X0.2 Y0.1 F600\nG1 X0.4\nG0 X0 Y0 ; home\n');
    await checked(page);
    assert.match(await text(page, 'summary'), /3 lines, 3 moves, 100 steps/);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.match(await text(page, 'progress-text'), /^3 of 3 lines done/);
    assert.deepEqual(server.motionRequests().slice(1).map((r) => r.line), [
      'GET /s?e=1&p=1&X20&Y10&Z0& HTTP/1.1',
      'GET /s?e=2&p=1&X40&Y10&Z0& HTTP/1.1',
      'GET /s?e=3&p=5&X0&Y0&Z0& HTTP/1.1',
    ]);
    assert.equal(server.state.maxMotionInFlight, 1);
    assert.match(await text(page, 'motion-text'), /done/);
    assert.deepEqual(errors, []);

    // The log downloads whole, each line time-stamped.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#log-download')]);
    const saved = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\n');
    assert.ok(saved.every((l) => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [<>!-] /.test(l)), saved.join('\n'));
    assert.ok(saved.some((l) => l.includes('> GET /s?e=3&p=5&X0&Y0&Z0& (line 3)')));
    assert.ok(saved.some((l) => / < 200, \d+ bytes after/.test(l)));
    await close();
  }));

test('stop ends the move in flight unanswered in the program, and nothing follows', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server, { settings: SMALL });
    await page.fill('#program-text', 'G0 X1\nX2\nX3\nX4\nX5');
    await checked(page);
    server.hold();
    await page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move');
    await page.click('#stop');
    // The program's Stop ends the held move before its first step (the stand-in holds it whole).
    await page.waitForFunction(() => /^Stopped in line 1/.test(document.getElementById('motion-text').textContent));
    await page.waitForTimeout(300);
    assert.equal(server.motionRequests().length, 2, 'set position and the first move only');
    assert.deepEqual(server.requests.filter((r) => r.route.kind === 'stop').map((r) => r.line), ['GET /t HTTP/1.1']);
    assert.match(await text(page, 'progress-text'), /^0 of 5 lines done/);
    assert.equal(await text(page, 'pos-x-steps'), '0', 'the machine stands where it stopped');

    // Start from line 2 goes on from there.
    server.release(); // the stand-in holds moves no more
    await page.fill('#start-line', '2');
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.deepEqual(server.motionRequests().slice(2).map((r) => r.registers.x), [10, 20, 30, 40, 50], 'to the start of line 2, then lines 2 to 5');
    await close();
  }));

test('pause holds the next request until resume', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server, { settings: SMALL });
    await page.fill('#program-text', 'G0 X1\nX2\nX3');
    await checked(page);
    server.hold();
    await page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move');
    await page.click('#pause');
    server.release();
    await page.waitForFunction(() => /^Paused/.test(document.getElementById('motion-text').textContent));
    await page.waitForTimeout(300);
    assert.equal(server.motionRequests().length, 2);
    await page.click('#resume');
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.equal(server.motionRequests().length, 4);
    await close();
  }));

test('an empty reply stops the run, says so and blocks moves until the position is set', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server, { settings: SMALL });
    await page.fill('#program-text', 'G0 X1\nX2\nX3');
    await checked(page);
    server.state.refuseNext = true;
    await page.click('#run');
    await page.waitForFunction(() => !document.getElementById('alert').hidden);
    // The registers took line 1's X 10 while no step was written: the polls after the stop see
    // that lag, and the message that says why the run stopped must outlast them.
    const polls = server.requests.filter((r) => r.route.kind === 'state').length;
    await until(() => server.requests.filter((r) => r.route.kind === 'state' && r.answered).length >= polls + 2, 'two polls after the stop');
    assert.match(await text(page, 'alert'), /line 1 got no answer \(empty reply or connection lost\)/);
    assert.equal(await page.inputValue('#set-x'), '0', 'Set position offers the written position');
    assert.equal(server.motionRequests().length, 2);
    assert.ok(await page.isDisabled('#jog-x-plus'));
    assert.ok(await page.isDisabled('#run'));
    assert.match(await text(page, 'log'), /! line 1: empty reply/);
    assert.ok(errors.some((e) => /ERR_EMPTY_RESPONSE/.test(e)), 'the browser saw an empty reply');
    await page.click('#set-position');
    await page.waitForFunction(() => document.getElementById('alert').hidden);
    assert.ok(!(await page.isDisabled('#jog-x-plus')));
    await close();
  }));

test('a program that leaves the travel limits is refused before any request', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server, {
      settings: { stepsPerMm: 10, stepDelayMs: 5, limitX: 100, limitY: 100, limitZ: 10, stretchSteps: 50 },
    });
    await page.fill('#program-text', 'G0 X5 Y5\nG1 X11\nG91 Y-6\nM3');
    await checked(page);
    const summary = await text(page, 'summary');
    assert.match(summary, /Line 2: X 110 steps \(11 mm\) is 10 steps \(1 mm\) past the X limit 100 \(10 mm\)/);
    assert.match(summary, /Line 3: .*Y -10 steps \(-1 mm\) is 10 steps \(1 mm\) below 0/);
    assert.match(summary, /Refused: 2 lines outside the travel limits/);
    assert.match(summary, /Move the work zero: X by -1 mm \(-10 steps\); Y by \+1 mm \(\+10 steps\)\./);
    assert.match(summary, /Refused/);
    assert.match(await text(page, 'ignored-list'), /M3: no output mapped to it in the settings \(1 line: 4\)/);
    assert.ok(await page.isDisabled('#run'));
    assert.equal(server.motionRequests().length, 1, 'only set position');
    await close();
  }));

test('a go-to in work mm and the parallel-port buttons send their routes', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server);
    await page.selectOption('#goto-unit', 'work');
    await page.fill('#goto-x', '1.5');
    await page.fill('#goto-z', '0.2');
    await page.click('#goto');
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '150');
    // 150 steps at 50 per request: three stretches along the line.
    assert.deepEqual(server.motionRequests().slice(1).map((r) => [r.registers.x, r.registers.z]), [[50, 7], [100, 13], [150, 20]]);
    for (const value of [1, 2, 0]) await page.click(`.port[data-value="${value}"]`);
    await until(() => server.requests.filter((r) => r.route.kind === 'port').length === 3, 'three port outputs');
    assert.deepEqual(server.requests.filter((r) => r.route.kind === 'port').map((r) => r.route.portValue), [1, 2, 0]);
    assert.deepEqual(errors, []);
    await close();
  }));

test('the settings page saves to the program what the panel then uses; the move page links back', () =>
  withServer(async (server) => {
    const context = await suite.browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    await page.goto(`http://127.0.0.1:${server.port}/c`);
    assert.equal(await page.title(), 'Redo-Velto: settings and help');
    await page.fill('#stepsPerMm', '80');
    await page.fill('#limitX', '4000');
    await page.click('#save');
    await page.waitForFunction(() => /Saved in the program/.test(document.getElementById('settings-message').textContent));
    assert.deepEqual({ ...server.setup.entries }, { stepsPerMm: '80', limitX: '4000' });
    await page.fill('#stretchSteps', '1');
    await page.click('#save');
    assert.match(await text(page, 'settings-message'), /Steps per request/);
    assert.equal(server.setup.entries.stretchSteps, undefined, 'nothing written');
    await page.click('a[href="/"]');
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    assert.equal(await text(page, 'steps-per-mm'), '80');
    assert.match(await text(page, 'limits-text'), /X 0–4000/);

    // A motion URL opened by hand is answered with the move page, which links back to "/".
    await page.goto(`http://127.0.0.1:${server.port}/s?e=9&X1&Y1&`);
    assert.equal(await page.title(), 'Redo-Velto: move done');
    await page.click('a[href="/"]');
    await page.waitForFunction(() => document.title === 'Redo-Velto control panel');
    assert.deepEqual(errors, []);
    await context.close();
  }));
