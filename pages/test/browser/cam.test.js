'use strict';

// CAM-style programs in the panel, in headless Chromium against the stand-in server: arcs traced
// within the tolerance, refused programs that cannot run, program pauses, outputs, and a long
// file read without freezing the page.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { browserSuite, until } = require('../support/browser_suite.js');
const { bigArcFile } = require('../support/big_arc_file.js');

const suite = browserSuite('cam');

const BASE_SETTINGS = { stepsPerMm: 10, stepDelayMs: 0, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };

async function openPanel(server, settings, viewport = { width: 1280, height: 1000 }) {
  const context = await suite.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  const base = `http://127.0.0.1:${server.port}`;
  server.setSettings(settings);
  await page.goto(`${base}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  await page.click('#set-position');
  await page.waitForFunction(() => document.getElementById('alert').hidden);
  return { page, errors, close: () => context.close() };
}

const { withServer } = suite;

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

async function check(page, program) {
  await page.fill('#program-text', program);
  await page.click('#check');
  await page.waitForFunction(() => document.getElementById('read-row').hidden && document.getElementById('summary').textContent !== '');
}

test('a program with arcs runs against the stand-in and traces its shape within the tolerance plus one step', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server, { ...BASE_SETTINGS, workX: 200, workY: 300 });
    // Work zero at (20, 30) mm: a circle of radius 15 around (25, 25) work mm, then R arcs.
    await page.click('#set-position'); // at 0, 0
    await check(page, 'G21 G90\nG0 X40 Y25\nG2 X40 Y25 I-15 J0 F600\nG3 X10 Y25 R15\nG0 X0 Y0\nM30');
    assert.match(await text(page, 'summary'), /ready to run/);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    const points = server.motionRequests().slice(2).map((r) => r.registers);
    const first = points.findIndex((p) => p.x === 600 && p.y === 550);
    const last = points.findIndex((p) => p.x === 300 && p.y === 550);
    assert.ok(first > 0 && last > first);
    const circle = points.slice(first, last + 1);
    const centre = { x: 200 + 250, y: 300 + 250 };
    const worst = Math.max(...circle.map((p) => Math.abs(Math.hypot(p.x - centre.x, p.y - centre.y) - 150)));
    // Tolerance 0.01 mm = 0.1 step, plus one step for the stepping.
    assert.ok(worst <= 0.1 + 1, `a point ${worst} steps off the circle`);
    // The machine steps straight between the points: halfway it is still on the circle.
    for (let i = 1; i < circle.length; i += 1) {
      const mid = { x: (circle[i].x + circle[i - 1].x) / 2, y: (circle[i].y + circle[i - 1].y) / 2 };
      const off = Math.abs(Math.hypot(mid.x - centre.x, mid.y - centre.y) - 150);
      assert.ok(off <= 0.1 + 1, `halfway between two points ${off} steps off the circle`);
    }
    assert.deepEqual([points[points.length - 1].x, points[points.length - 1].y], [200, 300]);
    assert.ok(circle.some((p) => p.y < 410), 'the bottom of the circle');
    assert.ok(circle.some((p) => p.y > 690), 'the top of the circle');
    assert.equal(await text(page, 'pos-x-work'), '0');
    assert.deepEqual(errors, []);
    await close();
  }));

test('a refused program lists its lines and cannot be run', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server, BASE_SETTINGS);
    await check(page, 'G0 X10 Y10\nG92 X0 Y0\nG18\nG2 X5 Z0 I1 K0\nG0 X20');
    const summary = await text(page, 'summary');
    assert.match(summary, /Refused: 2 lines cannot run as written/);
    assert.doesNotMatch(summary, /ready to run/);
    const refused = await text(page, 'refused-list');
    assert.match(refused, /Line 2: G92 sets a new origin/);
    assert.match(refused, /Line 4: bad arc: not an arc: the radius is 1 mm at the start/);
    assert.ok(await page.isDisabled('#run'));
    await page.evaluate(() => document.getElementById('run').click());
    await page.waitForTimeout(300);
    assert.equal(server.motionRequests().length, 1, 'only set position');
    await close();
  }));

test('M6 pauses with the tool to fit, Resume goes on; G4 dwells through "p="; outputs switch in order and Stop switches them off', () =>
  withServer(async (server) => {
    const settings = { ...BASE_SETTINGS, outSpindleOn: '1', outSpindleOff: '0', dwellUnit: 's' };
    const { page, errors, close } = await openPanel(server, settings);
    await check(page, 'G21 G90\nM3 S1000\nG0 X1\nG4 P0.2\nT2 M6\nG0 X2\nM0\nG0 X3\nM30');
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('motion-text').textContent === 'Change to tool 2, then Resume');
    assert.match(await text(page, 'alert'), /Change to tool 2, then Resume/);
    const lines = () => server.requests.filter((r) => r.route.kind === 'motion' || r.route.kind === 'port').map((r) => r.line.split(' ')[1]);
    // Each request carries its G-code line; the dwell of line 4 names the point the machine
    // stands at, so the program makes no step for it.
    assert.deepEqual(lines().slice(1), ['/?a=1A', '/s?e=3&p=0&X10&Y0&Z0&', '/s?e=4&p=200&X10&Y0&Z0&']);
    await page.waitForTimeout(200);
    assert.equal(lines().length, 4, 'nothing more while paused');
    await page.click('#resume');
    await page.waitForFunction(() => document.getElementById('motion-text').textContent === 'Program pause, line 7');
    assert.deepEqual(lines().slice(4), ['/s?e=6&p=0&X20&Y0&Z0&']);
    // Stop at the pause: the run ends there, and the spindle output goes off.
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('motion-text').textContent));
    await until(() => lines().length === 6, 'the output off');
    assert.deepEqual(lines().slice(5), ['/?a=1S']);
    assert.equal(await text(page, 'pos-x-steps'), '20');
    assert.deepEqual(errors, []);
    await close();
  }));

// A 50,000-line file of arcs: reading, checking and arc expansion come in bounded slices with
// the page's other tasks between them, and while it runs the preview is drawn at most twice a
// second. Counted, so the machine's load cannot decide it; the longest main-thread tasks are a
// figure that bench/panel_long_tasks.js prints.
test('a 50,000-line arc file is read with a progress bar, in bounded slices with other tasks between them; running redraws the preview at most twice a second', () =>
  withServer(async (server) => {
    const { SLICE_LINES, SLICE_MOVES } = await import('../../src/plan.js');
    const { page, errors, close } = await openPanel(server, { ...BASE_SETTINGS, limitX: 2000, limitY: 2000 });
    const file = path.join(os.tmpdir(), `rv-cam-big-${process.pid}.nc`);
    fs.writeFileSync(file, bigArcFile(50000));
    try {
      await page.evaluate(() => {
        // Other work of the page: a task that queues itself again whenever it runs.
        globalThis.tasks = 0;
        const tick = () => {
          globalThis.tasks += 1;
          setTimeout(tick, 0);
        };
        setTimeout(tick, 0);
        // Each slice of reading ends by showing how far it came. Right then (in the slice's own
        // task, after the reader queued its own next slice) a task of the page's other work is
        // queued: it runs after that next slice and before the one after it, when the reader
        // gives the page back between slices. [line read, those tasks run so far, and turns of
        // the self-queuing task so far] per slice.
        globalThis.slices = [];
        globalThis.between = 0;
        new MutationObserver(() => {
          const m = /^Reading line (\d+) of/.exec(document.getElementById('read-text').textContent);
          if (!m) return;
          globalThis.slices.push([Number(m[1]), globalThis.between, globalThis.tasks]);
          setTimeout(() => {
            globalThis.between += 1;
          }, 0);
        }).observe(document.getElementById('read-text'), { childList: true, characterData: true, subtree: true });
        // Every drawing of the preview asks its canvas for the context.
        globalThis.previewDraws = 0;
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (...args) {
          if (this.id === 'preview') globalThis.previewDraws += 1;
          return getContext.apply(this, args);
        };
      });
      await page.setInputFiles('#program-file', file);
      // The progress bar shows part of the way.
      await page.waitForFunction(() => {
        const bar = document.getElementById('read-progress');
        return !document.getElementById('read-row').hidden && bar.value > 0 && bar.value < 1;
      });
      assert.match(await text(page, 'read-text'), /^Reading line \d+ of 50000$/);
      assert.match(await page.inputValue('#program-text'), /^G21 G90\nG0 X10 Y10\n/);
      assert.ok(await page.evaluate(() => document.getElementById('program-text').readOnly), 'a long file is shown in part, read-only');
      await page.waitForFunction(() => /ready to run/.test(document.getElementById('summary').textContent), null, { timeout: 120000 });
      const tasksAtSummary = await page.evaluate(() => globalThis.tasks);
      const summary = await text(page, 'summary');
      const [, lines, moves] = /^(\d+) lines, (\d+) moves/.exec(summary).map(Number);
      assert.equal(lines, 50000);

      const slices = await page.evaluate(() => globalThis.slices);
      const sizes = slices.map(([read], k) => read - (k ? slices[k - 1][0] : 0));
      assert.equal(slices.at(-1)[0], 50000, 'the last slice read the last line');
      assert.ok(slices.length >= Math.ceil(50000 / SLICE_LINES), `${slices.length} slices`);
      assert.ok(Math.max(...sizes) <= SLICE_LINES, `lines per slice: ${sizes.join(', ')}`);
      for (let k = 2; k < slices.length; k += 1) {
        assert.ok(slices[k][1] >= k - 1, `the page's task queued after the slice ending at line ${slices[k - 2][0]} had not run when the slice ending at line ${slices[k][0]} ended`);
      }
      // Checking the moves (the arcs' chords) comes in slices too, each followed by a turn of the
      // task that queues itself again (half of them counted, for the timers' order).
      const tasksChecking = tasksAtSummary - slices.at(-1)[2];
      assert.ok(tasksChecking >= Math.ceil(moves / SLICE_MOVES) / 2, `${tasksChecking} other tasks while ${moves} moves were checked`);
      assert.match(await text(page, 'estimate'), /Run time/);

      // Running it keeps the page responsive too: the preview is redrawn at most twice a second,
      // not on each of the many answers.
      const before = await page.evaluate(() => ({ draws: globalThis.previewDraws, tasks: globalThis.tasks, at: performance.now() }));
      await page.click('#run');
      await until(() => server.motionRequests().length > 50, 'the run going', 60000);
      await until(async () => (await page.evaluate(() => performance.now())) - before.at > 1500, 'a second and a half of the run', 60000);
      await page.click('#stop');
      await page.waitForFunction(() => /^Stopped/.test(document.getElementById('motion-text').textContent));
      const after = await page.evaluate(() => ({ draws: globalThis.previewDraws, tasks: globalThis.tasks, at: performance.now() }));
      const answered = server.motionRequests().length;
      const draws = after.draws - before.draws;
      const allowed = Math.floor((after.at - before.at) / 500) + 2; // and the last one, once stopped
      assert.ok(draws >= 1 && draws <= allowed, `${draws} preview drawings in ${Math.round(after.at - before.at)} ms of a run of ${answered} requests`);
      assert.ok(answered > allowed, 'more answers than drawings allowed: a drawing per answer would show');
      assert.ok(after.tasks > before.tasks, 'other tasks ran during the run');
      console.log(`# 50,000-line file: ${slices.length} reading slices of up to ${Math.max(...sizes)} lines, ` +
        `${tasksChecking} other tasks while checking ${moves} moves; ${draws} preview drawings while ${answered} requests ran`);
      assert.deepEqual(errors, []);
    } finally {
      fs.rmSync(file, { force: true });
    }
    await close();
  }));

test('a phone (390 x 844) gets the pendant layout: compact header, jog pad and Stop on the first screen, no sideways scrolling, 44 px targets', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server, BASE_SETTINGS, { width: 390, height: 844 });
    await page.evaluate(() => window.scrollTo(0, 0));
    // Where an element lies on the page, from its top.
    const box = (selector) =>
      page.evaluate((sel) => {
        const r = document.querySelector(sel).getBoundingClientRect();
        return { y: r.top + window.scrollY, height: r.height };
      }, selector);
    const header = await box('header');
    const pad = await box('.jog-pad');
    const stop = await box('#stop');
    const run = await box('#run');
    console.log(`# 390 x 844: header ${Math.round(header.height)} px, jog pad ${Math.round(pad.y)}–${Math.round(pad.y + pad.height)} px, Stop at ${Math.round(stop.y)} px, Run at ${Math.round(run.y)} px`);
    assert.ok(header.height <= 110, `header ${header.height} px`);
    assert.ok(pad.y > header.height && pad.y + pad.height <= 844, 'the whole jog pad on the first screen');
    assert.ok(stop.y + stop.height <= header.height, 'Stop in the header');
    // The header stays when the page scrolls down to the program.
    await page.locator('#run').scrollIntoViewIfNeeded();
    const stopOnScreen = await page.evaluate(() => document.getElementById('stop').getBoundingClientRect().top);
    assert.ok(stopOnScreen >= 0 && stopOnScreen < 110, `Stop at ${stopOnScreen} px on the screen`);
    for (const url of ['/', '/c']) {
      await page.goto(`http://127.0.0.1:${server.port}${url}`);
      assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390, `${url} scrolls sideways`);
    }
    await page.setViewportSize({ width: 360, height: 740 });
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 360, 'the settings page fits 360 px');
    await page.goto(`http://127.0.0.1:${server.port}/`);
    const small = await page.evaluate(() =>
      [...document.querySelectorAll('button, select, input, .step-sizes label, label.switch, summary, nav a')]
        .filter((e) => e.offsetParent !== null && !(e.type === 'radio' || e.type === 'checkbox' || e.type === 'file'))
        .map((e) => [e.id || e.textContent.trim().slice(0, 20), Math.round(e.getBoundingClientRect().height)])
        .filter(([, h]) => h < 44),
    );
    assert.deepEqual(small, [], 'touch targets under 44 px');
    assert.deepEqual(errors, []);
    await close();
  }));

test('"Zero X here" sets the work zero, kept by the program; programs then run from it', () =>
  withServer(async (server) => {
    const { page, errors, close } = await openPanel(server, BASE_SETTINGS);
    await page.click('#jog-x-plus'); // 10 steps
    await page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    await page.click('.zero[data-axis="x"]');
    await page.waitForFunction(() => document.getElementById('pos-x-work').textContent === '0');
    assert.match(await text(page, 'work-text'), /Work zero at X 10, Y 0, Z 0 steps/);
    assert.equal(server.setup.entries.workX, '10');
    await check(page, 'G90 G0 X1 Y1');
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.equal(server.motionRequests().pop().line, 'GET /s?e=1&p=0&X20&Y10&Z0& HTTP/1.1');
    assert.equal(await text(page, 'pos-x-work'), '1');
    assert.deepEqual(errors, []);
    await close();
  }));

test('a control brought into view by the keyboard lands below the sticky header, on a phone and a desk', () =>
  withServer(async (server) => {
    for (const viewport of [{ width: 390, height: 844 }, { width: 1280, height: 1000 }]) {
      const { page, errors, close } = await openPanel(server, BASE_SETTINGS, viewport);
      for (const selector of ['#jog-x-plus', '#set-x']) {
        // The page scrolled so that the control's middle lies under the header, as after the
        // operator scrolled past it; then focus comes to it, as Tab brings it.
        const under = await page.evaluate((sel) => {
          const header = document.querySelector('header').getBoundingClientRect();
          const r = document.querySelector(sel).getBoundingClientRect();
          window.scrollBy(0, r.top + r.height / 2 - header.bottom / 2);
          const s = document.querySelector(sel).getBoundingClientRect();
          return document.elementFromPoint(s.left + s.width / 2, s.top + s.height / 2)?.closest('header') !== null;
        }, selector);
        assert.ok(under, `${selector} under the header before it is focused (${viewport.width} px)`);
        await page.focus(selector);
        const seen = await page.evaluate((sel) => {
          const header = document.querySelector('header').getBoundingClientRect();
          const r = document.querySelector(sel).getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return { top: Math.round(r.top), header: Math.round(header.bottom), hit: hit === document.querySelector(sel) };
        }, selector);
        assert.ok(seen.top >= seen.header && seen.hit, `${selector} at ${viewport.width} px: top ${seen.top} px, header to ${seen.header} px, its middle is ${seen.hit ? '' : 'not '}itself`);
      }
      assert.deepEqual(errors, []);
      await close();
    }
  }));
