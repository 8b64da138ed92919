'use strict';

// Go to and the position readout in work coordinates against the stand-in server: the machine
// target a go-to sends from a work zero away from machine 0, in mm or inch as the setting or the
// checked program's G20/G21 say, and Go to work zero.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startStandIn } = require('../support/standin_server.js');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('work');

// 100 steps per mm, the work zero at X 10000, Y 10000 (100 mm from machine 0 on each axis), a
// stretch long enough that each go-to below is one request.
const SETUP = {
  stepsPerMm: 100,
  stepDelayMs: 5,
  limitX: 20000,
  limitY: 20000,
  limitZ: 10000,
  stretchSteps: 5000,
  workX: 10000,
  workY: 10000,
  workZ: 0,
};

// A panel in a fresh profile with these settings, Ready, the position set to `at` (machine steps).
async function openPanel(server, settings, at) {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  server.setSettings(settings);
  await page.goto(`http://127.0.0.1:${server.port}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  for (const axis of ['x', 'y', 'z']) await page.fill(`#set-${axis}`, String(at[axis]));
  await page.click('#set-position');
  await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
  const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  const readout = () =>
    page.evaluate(() =>
      ['x', 'y', 'z'].map((a) => ['work', 'machine', 'steps'].map((c) => document.getElementById(`pos-${a}-${c}`).textContent)),
    );
  return { page, errors, text, readout, close: () => context.close() };
}

async function withServer(body) {
  const server = await startStandIn({ pagesDir: suite.pagesDir });
  try {
    await body(server);
  } finally {
    await server.close();
  }
}

// Fills the go-to form (work coordinates unless told) and waits until its move is answered.
async function goTo(panel, server, fields, unit = 'work') {
  const sent = server.motionRequests().length;
  await panel.page.selectOption('#goto-unit', unit);
  for (const axis of ['x', 'y', 'z']) await panel.page.fill(`#goto-${axis}`, fields[axis] ?? '');
  await panel.page.click('#goto');
  await until(() => server.motionRequests().length > sent && server.motionRequests().at(-1).answered, 'the go-to answered');
  await panel.page.waitForFunction(() => !document.getElementById('goto').disabled);
  return server.motionRequests().slice(sent);
}

const stepsOf = (requests, from) => {
  let at = from;
  let steps = 0;
  for (const r of requests) {
    steps += Math.abs(r.registers.x - at.x) + Math.abs(r.registers.y - at.y);
    at = r.registers;
  }
  return steps;
};

test('go to X0 Y0 in work mm goes to the work zero, not to machine 0, and the readout shows both', () =>
  withServer(async (server) => {
    // The machine stands at work X +5 mm, Y +5 mm.
    const panel = await openPanel(server, SETUP, { x: 10500, y: 10500, z: 0 });
    assert.deepEqual(await panel.readout(), [
      ['5', '105', '10500'],
      ['5', '105', '10500'],
      ['0', '0', '0'],
    ]);
    assert.equal(await panel.page.evaluate(() => document.querySelector('#goto-unit option:checked').textContent), 'work mm');

    const sent = await goTo(panel, server, { x: '0', y: '0' });
    assert.deepEqual(sent.map((r) => [r.registers.x, r.registers.y, r.registers.z]), [[10000, 10000, 0]]);
    assert.equal(stepsOf(sent, { x: 10500, y: 10500 }), 1000);
    assert.deepEqual(await panel.readout(), [
      ['0', '100', '10000'],
      ['0', '100', '10000'],
      ['0', '0', '0'],
    ]);

    // Below the work zero, a fraction of a mm, and Z: each axis from its own zero; an empty
    // field keeps its axis.
    const more = await goTo(panel, server, { x: '-12.345', z: '3' });
    assert.deepEqual(more.map((r) => [r.registers.x, r.registers.y, r.registers.z]), [[8766, 10000, 300]]);
    assert.deepEqual((await panel.readout())[0], ['-12.34', '87.66', '8766']);

    // Machine steps stay machine steps (in stretches: this one is long).
    const steps = await goTo(panel, server, { x: '250', y: '300' }, 'steps');
    const end = steps.at(-1).registers;
    assert.deepEqual([end.x, end.y, end.z], [250, 300, 300]);
    assert.deepEqual(panel.errors, []);
    await panel.close();
  }));

test('go to work zero brings X and Y to the work zero and leaves Z', () =>
  withServer(async (server) => {
    const panel = await openPanel(server, { ...SETUP, workX: 4321, workY: 765 }, { x: 5000, y: 2000, z: 40 });
    assert.match(await panel.text('work-text'), /Work zero at X 4321, Y 765/);
    await panel.page.click('#goto-zero');
    await panel.page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '4321');
    const sent = server.motionRequests().slice(1);
    assert.deepEqual(sent.map((r) => [r.registers.x, r.registers.y, r.registers.z]), [[4321, 765, 40]]);
    assert.deepEqual((await panel.readout()).map((row) => row[0]), ['0', '0', '0.4']);
    assert.match(await panel.text('motion-text'), /go to work zero done/);

    // At the work zero already: nothing is sent, and the panel says why.
    await panel.page.click('#goto-zero');
    await panel.page.waitForFunction(() => /already there/.test(document.getElementById('jog-message').textContent));
    assert.equal(server.motionRequests().length, 2);
    assert.deepEqual(panel.errors, []);
    await panel.close();
  }));

test('go to is disabled with the jog pad while the position is not confirmed', () =>
  withServer(async (server) => {
    const context = await suite.browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    for (const id of ['#goto', '#goto-zero', '#jog-x-plus']) assert.ok(await page.isDisabled(id), id);
    await context.close();
  }));

// The unit work coordinates are read and typed in: the setting, or the checked program's G20/G21
// when the setting follows the program.
const UNIT_CASES = [
  { setting: 'program', program: null, unit: 'mm', typed: '2.54', steps: 10254, jog: '10 steps = 0.1 mm' },
  { setting: 'program', program: 'G20 G90\nG0 X0.1 Y0.1\n', unit: 'in', typed: '0.1', steps: 10254, jog: '10 steps = 0.0039 in' },
  { setting: 'program', program: 'G21\nG0 X1\nG20\nG0 X0.5\n', unit: 'in', typed: '1', steps: 12540, jog: '10 steps = 0.0039 in' },
  { setting: 'program', program: 'G20\nG0 X1\nG21 G0 X2\n', unit: 'mm', typed: '1', steps: 10100, jog: '10 steps = 0.1 mm' },
  { setting: 'mm', program: 'G20 G0 X0.1\n', unit: 'mm', typed: '2.54', steps: 10254, jog: '10 steps = 0.1 mm' },
  { setting: 'inch', program: 'G21 G0 X1\n', unit: 'in', typed: '-0.5', steps: 8730, jog: '10 steps = 0.0039 in' },
];

test('work coordinates follow the setting, or the checked program\'s G20/G21', () =>
  withServer(async (server) => {
    for (const c of UNIT_CASES) {
      const what = `${c.setting}, ${JSON.stringify(c.program)}`;
      const panel = await openPanel(server, { ...SETUP, workUnits: c.setting }, { x: 10000, y: 10000, z: 0 });
      if (c.program) {
        await panel.page.fill('#program-text', c.program);
        await panel.page.click('#check');
        await panel.page.waitForFunction(() => document.getElementById('read-row').hidden && document.getElementById('summary').textContent !== '');
      }
      const labels = await panel.page.evaluate(() => [...document.querySelectorAll('.work-unit')].map((e) => e.textContent));
      assert.deepEqual([...new Set(labels)], [c.unit], what);
      assert.equal(await panel.text('goto-unit-work'), `work ${c.unit}`, what);
      assert.equal(await panel.text('jog-size-mm'), c.jog, what);
      const sent = await goTo(panel, server, { x: c.typed });
      assert.equal(sent.at(-1).registers.x, c.steps, what);
      assert.equal((await panel.readout())[0][0], c.typed, what);
      await panel.close();
    }
  }));

test('the settings page saves the work unit in the program; the panel then uses it', () =>
  withServer(async (server) => {
    const context = await suite.browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.port}/c`);
    assert.equal(await page.inputValue('#workUnits'), 'program');
    await page.selectOption('#workUnits', 'inch');
    await page.click('#save');
    await page.waitForFunction(() => /Saved/.test(document.getElementById('settings-message').textContent));
    assert.equal(server.setup.entries.workUnits, 'inch');
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    assert.equal(await page.textContent('#goto-unit-work'), 'work in');
    await context.close();
  }));
