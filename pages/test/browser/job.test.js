'use strict';

// Jobs in the panel against the stand-in server: every request of a G-code line carries that
// line, a laser file never travels with the output on, and a tab closed in the middle of a run
// is found again from the program's line, with Resume finishing the shape whole.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('job');
const fixture = (name) => path.join(__dirname, '..', 'fixtures', name);

const BASE_SETTINGS = { stepsPerMm: 10, stepDelayMs: 0, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 20 };

const { withServer } = suite;

// A panel in a browser context of its own (its localStorage and IndexedDB), Ready, the
// position set when `confirm`.
async function openPanel(server, context, confirm = true) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`http://127.0.0.1:${server.port}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  if (confirm) {
    await page.click('#set-position');
    await page.waitForFunction(() => document.getElementById('alert').hidden);
  }
  return { page, errors };
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const ready = (page) => page.waitForFunction(() => /ready to run/.test(document.getElementById('summary').textContent));
const done = (page) => page.waitForFunction(() => /^Idle · .* done/.test(document.getElementById('motion-text').textContent));

// A motion request's keys: { line, delay, x, y, z } (undefined where absent).
function keysOf(requestLine) {
  const query = requestLine.split(' ')[1];
  const number = (re) => {
    const m = re.exec(query);
    return m ? Number(m[1]) : undefined;
  };
  return { line: number(/e=(\d+)/), delay: number(/p=(\d+)/), x: number(/X(\d+)/), y: number(/Y(\d+)/), z: number(/Z(\d+)/) };
}

// The requests of a run in order: motion requests as their keys, outputs as { port }.
const runRequests = (server, from = 0) =>
  server.requests
    .slice(from)
    .filter((r) => r.route.kind === 'motion' || r.route.kind === 'port')
    .map((r) => (r.route.kind === 'port' ? { port: r.route.portValue } : keysOf(r.line)));

test('every request of G-code line N, stretches, chords and the dwell too, carries e=N', () =>
  withServer(async (server) => {
    server.setSettings(BASE_SETTINGS);
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const { page, errors } = await openPanel(server, context);
    const from = server.requests.length;
    const program = 'G21 G90\nG0 X10 Y0\nG1 X10 Y10 F600\nG4 P0.1\nG2 X20 Y10 I5 J0\nG0 X0 Y0\nM30';
    await page.fill('#program-text', program);
    await page.click('#check');
    await ready(page);
    await page.click('#run');
    await done(page);
    const sent = runRequests(server, from);
    const lines = sent.map((k) => k.line);
    assert.deepEqual([...new Set(lines)], [2, 3, 4, 5, 6], 'each line with motion, in order');
    assert.deepEqual(lines, [...lines].sort((a, b) => a - b));
    const on = (line) => sent.filter((k) => k.line === line);
    assert.ok(on(2).length === 5 && on(2).every((k) => k.y === 0 && k.x > 0 && k.x <= 100), 'line 2: X 0 to 100 in stretches of 20');
    assert.ok(on(3).length === 5 && on(3).every((k) => k.x === 100 && k.y > 0 && k.y <= 100));
    // The dwell: the program pauses at "p=" and steps from where it stands to there, nowhere.
    assert.deepEqual(on(4), [{ line: 4, delay: 100, x: 100, y: 100, z: 0 }]);
    assert.ok(on(5).length > 5);
    for (const k of on(5)) assert.ok(Math.abs(Math.hypot(k.x - 150, k.y - 100) - 50) <= 1.1, `line 5 point ${k.x}, ${k.y} off its arc`);
    for (const k of on(6)) assert.ok(Math.abs(k.x * 100 - k.y * 200) <= 200, `line 6 point ${k.x}, ${k.y} off its line`);
    // The window's line field and the state answer show the line being cut.
    assert.equal(server.registers.lineNumber, 6);
    assert.equal(await text(page, 'line-counter'), '6');
    assert.deepEqual(errors, []);
    await context.close();
  }));

test('a laser file: no request of a G0 with the output on, every cut with it on but the S0 one', () =>
  withServer(async (server) => {
    server.setSettings({ ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0', laserMode: 'on' });
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const { page, errors } = await openPanel(server, context);
    const from = server.requests.length;
    await page.setInputFiles('#program-file', fixture('lightburn_laser.gcode'));
    await ready(page);
    assert.match(await text(page, 'summary'), /Laser mode: the M3\/M4 output \(output 1\) is off during G0 and whenever S is 0/);
    assert.doesNotMatch(await text(page, 'ignored-list'), /^S:/m);
    // The laser's M4 is mapped; the file's M8 is not, and the summary says so, not only the ignored list.
    assert.deepEqual(await page.$$eval('#summary .warn', (ps) => ps.map((p) => p.textContent)), [
      'M8 (line 6) would switch the coolant on, but no output is mapped to it in the settings: nothing switches.',
    ]);
    assert.match(await text(page, 'summary'), /ready to run, with the warnings above\./);
    await page.click('#run');
    await done(page);
    const rapids = [8, 13]; // G0 X10Y10, G0 X15Y15
    const lit = [9, 10, 11, 12, 14, 15, 17];
    let beam = false;
    const seen = new Set();
    for (const k of runRequests(server, from)) {
      if ('port' in k) {
        beam = k.port === 1;
        continue;
      }
      seen.add(k.line);
      if (rapids.includes(k.line)) assert.ok(!beam, `G0 of line ${k.line} with the output on`);
      if (lit.includes(k.line)) assert.ok(beam, `cut of line ${k.line} with the output off`);
      if (k.line === 16) assert.ok(!beam, 'the S0 cut of line 16 with the output on');
    }
    assert.deepEqual([...seen].sort((a, b) => a - b), [8, 9, 10, 11, 12, 13, 14, 15, 16, 17]);
    assert.equal(beam, false, 'off at the end');
    assert.deepEqual(errors, []);
    await context.close();
  }));

test('laser mode: Pause in the middle of a cut switches the output off while paused, Resume on again before the cut goes on', () =>
  withServer(async (server) => {
    server.setSettings({ ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0', laserMode: 'on' });
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const { page, errors } = await openPanel(server, context);
    await page.setInputFiles('#program-file', fixture('lightburn_laser.gcode'));
    await ready(page);
    const from = server.requests.length;
    server.hold();
    await page.click('#run');
    // Hold each request until one of line 9's cut (the output on) is in flight.
    const lastLine = () => keysOf(server.motionRequests().at(-1).line).line;
    await until(async () => {
      if (server.heldCount() === 0) return false;
      if (lastLine() === 9) return true;
      server.release(true);
      return false;
    }, 'a request of the cut on line 9', 20000);
    await page.click('#pause');
    server.release();
    await page.waitForFunction(() => /^Paused before/.test(document.getElementById('motion-text').textContent));
    await until(() => runRequests(server, from).at(-1).port === 0, 'the output off while paused');
    const paused = runRequests(server, from);
    await page.waitForTimeout(300);
    assert.equal(runRequests(server, from).length, paused.length, 'nothing more while paused');
    await page.click('#resume');
    await done(page);
    const after = runRequests(server, from).slice(paused.length);
    assert.deepEqual(after[0], { port: 1 }, 'on again first');
    assert.equal(after[1].line, 9, 'then the cut goes on');
    assert.deepEqual(errors, []);
    await context.close();
  }));

// The rounded square of the LinuxCNC fixture, in steps: every point of its cut lies 50 steps
// (the corner radius) from the square 150..350.
const offOutline = (k) => {
  const cx = Math.min(350, Math.max(150, k.x));
  const cy = Math.min(350, Math.max(150, k.y));
  return Math.abs(Math.hypot(k.x - cx, k.y - cy) - 50);
};

test('a tab closed half way: the reopened panel and another browser offer Resume from the line reached; the run it resumes finishes the shape whole', () =>
  withServer(async (server) => {
    server.setSettings({ ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0' });
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const first = await openPanel(server, context);
    const from = server.requests.length;
    await first.page.setInputFiles('#program-file', fixture('linuxcnc_blend.ngc'));
    await ready(first.page);
    const { checkProgram, programJobs } = await import('../../src/plan.js');
    const { DEFAULTS } = await import('../../src/settings.js');
    const settings = { ...DEFAULTS, ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0' };
    const whole = checkProgram(fs.readFileSync(fixture('linuxcnc_blend.ngc'), 'utf8'), settings, { x: 0, y: 0, z: 0 });
    const expected = [...programJobs(whole, 1, { x: 0, y: 0, z: 0 }, settings).jobs].filter((j) => j.kind === 'move');
    await first.page.click('#run');
    // Half way, in the middle of a line's stretches: the next request is held, the tab closed.
    await until(() => server.motionRequests().length >= 1 + 40, 'the run half way', 20000);
    server.hold();
    await until(() => server.heldCount() === 1, 'a request held');
    await first.page.close();
    server.release();
    await until(() => server.state.motionInFlight === 0, 'the held request done');
    const firstRun = runRequests(server, from).filter((k) => !('port' in k));
    const reached = server.registers.lineNumber;
    assert.equal(firstRun.at(-1).line, reached);
    assert.ok(reached > 8 && reached < 17, `line ${reached} is inside the cut`);

    // The same browser reopened: the program comes back from IndexedDB, checked, with the offer.
    const again = await openPanel(server, context, false);
    await ready(again.page);
    assert.match(await again.page.inputValue('#program-text'), /^%\n\(LinuxCNC-style post/);
    await again.page.waitForFunction((n) => {
      const button = document.getElementById('resume-line');
      return !document.getElementById('resume-offer').hidden && button.textContent === `Resume from line ${n}` && !button.disabled;
    }, reached);
    assert.match(await text(again.page, 'resume-text'), new RegExp(`The program's line is ${reached} of 22`));

    // Another browser that opens the same file sees the same offer, usable at once: the first
    // browser's Set position is the program's and serves it too; its own Set position (a line-0
    // request) leaves the offer standing.
    const otherContext = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const other = await openPanel(server, otherContext, false);
    await other.page.setInputFiles('#program-file', fixture('linuxcnc_blend.ngc'));
    await other.page.waitForFunction((n) => {
      const button = document.getElementById('resume-line');
      return button.textContent === `Resume from line ${n}` && !button.disabled;
    }, reached);
    await other.page.click('#set-position');
    await other.page.waitForFunction(() => document.getElementById('alert').hidden);
    assert.equal(server.registers.lineNumber, 0);
    await other.page.click('#check');
    await ready(other.page);
    await other.page.waitForFunction((n) => {
      const button = document.getElementById('resume-line');
      return button.textContent === `Resume from line ${n}` && !button.disabled;
    }, reached);
    const resumedFrom = server.requests.length;
    await other.page.click('#resume-line');
    await done(other.page);
    assert.match(await text(other.page, 'motion-text'), new RegExp(`program from line ${reached} done`));
    assert.ok(await other.page.evaluate(() => document.getElementById('resume-offer').hidden), 'no offer once the program ran to its end');
    // Nor in the reopened tab: the machine stands at the program's end.
    await again.page.waitForFunction(() => document.getElementById('resume-offer').hidden);

    const resumed = runRequests(server, resumedFrom);
    // The outputs off first, the way to the start of the line, then M3's output set again before
    // the line's own requests.
    const firstMove = resumed.findIndex((k) => !('port' in k));
    assert.deepEqual(resumed.slice(0, firstMove), [{ port: 0 }]);
    const again1 = resumed.findIndex((k, i) => i > firstMove && 'port' in k);
    assert.deepEqual(resumed[again1], { port: 1 });
    const leadIn = resumed.slice(firstMove, again1);
    const lineStart = expected.findIndex((j) => j.line === reached);
    const startPoint = lineStart > 0 ? expected[lineStart - 1].target : { x: 0, y: 0 };
    assert.deepEqual([leadIn.at(-1).x, leadIn.at(-1).y], [startPoint.x, startPoint.y], 'the lead-in ends where the line starts');
    const rest = resumed.slice(again1 + 1).filter((k) => !('port' in k));
    // Judged against the file: the first run made the program's requests up to the held one,
    // the resumed run makes them from the start of that line to the end, so nothing is skipped.
    const xy = (list) => list.map((k) => [k.x, k.y]);
    assert.deepEqual(xy(firstRun), xy(expected.slice(0, firstRun.length).map((j) => j.target)));
    assert.deepEqual(xy(rest), xy(expected.slice(lineStart).map((j) => j.target)));
    assert.ok(lineStart < firstRun.length);
    // And every point of the cut (lines 9 to 16) lies on the rounded square.
    const cut = [...firstRun, ...rest].filter((k) => k.line >= 9 && k.line <= 16);
    for (const k of cut) assert.ok(offOutline(k) <= 1, `point ${k.x}, ${k.y} of line ${k.line} off the square`);
    const corners = [[400, 150], [350, 400], [100, 350], [150, 100]];
    for (const [x, y] of corners) assert.ok(cut.some((k) => k.x === x && k.y === y), `the corner arc ending at ${x}, ${y}`);
    assert.deepEqual(again.errors, []);
    assert.deepEqual(other.errors, []);
    await otherContext.close();
    await context.close();
  }));

test('an operator message is shown at the next pause and in the log', () =>
  withServer(async (server) => {
    server.setSettings(BASE_SETTINGS);
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const { page, errors } = await openPanel(server, context);
    await page.fill('#program-text', '(MSG, Clamp the sheet)\nG0 X1\nM0\nG0 X2');
    await page.click('#check');
    await ready(page);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('motion-text').textContent === 'Program pause, line 3: Clamp the sheet');
    assert.match(await text(page, 'alert'), /Program pause, line 3: Clamp the sheet/);
    assert.match(await text(page, 'log'), /message, line 1: Clamp the sheet/);
    await page.click('#resume');
    await done(page);
    assert.deepEqual(errors, []);
    await context.close();
  }));

test('a run whose M3 the program refuses for want of an output device stops there with the reason', () =>
  withServer(async (server) => {
    server.setSettings({ ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0' });
    server.state.noOutputDevice = true;
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const { page, errors } = await openPanel(server, context);
    const from = server.requests.length;
    await page.fill('#program-text', 'G21 G90\nG0 X1\nM3 S1000\nG1 X2 F600\nM5\nM30');
    await page.click('#check');
    await ready(page);
    await page.click('#run');
    await page.waitForFunction(() => !document.getElementById('alert').hidden);
    const reason = 'no output device: output 1 was not switched (no parallel port driver or GPIO line is set up)';
    const alert = await text(page, 'alert');
    assert.ok(alert.includes(`stopped at output 1 (M3) of line 3: ${reason}`), alert);
    assert.equal(await text(page, 'motion-text'), 'Stopped: see the message above');
    // Line 2's move went; nothing after the refused M3 but the outputs off after the stop, which
    // are refused the same way.
    const sent = runRequests(server, from);
    assert.deepEqual(sent.filter((k) => !('port' in k)).map((k) => k.line), [2]);
    assert.deepEqual(sent.filter((k) => 'port' in k).map((k) => k.port), [1, 0]);
    assert.deepEqual(server.outputs, []);
    assert.match(await text(page, 'log'), new RegExp(`parallel port 1: ${reason.replace(/[()]/g, '\\$&')}`));
    assert.deepEqual(errors.filter((e) => !/503/.test(e)), []);
    await context.close();
  }));
