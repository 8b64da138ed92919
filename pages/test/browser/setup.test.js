'use strict';

// The machine's setup kept by the program, in headless Chromium against the stand-in server: a
// phone and a desktop share the work zero and the settings, the settings a browser kept before
// are offered for moving once, the program's notice is shown and its refusals are said.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startStandIn } = require('../support/standin_server.js');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('setup');

const SMALL = { stepsPerMm: 10, stepDelayMs: 5, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 1000 };

// A fresh browser profile of `viewport`; `old` puts settings in its localStorage as the pages
// kept them before the program did.
async function newBrowser(server, viewport, old) {
  const context = await suite.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const base = `http://127.0.0.1:${server.port}`;
  if (old) {
    await page.goto(`${base}/c`);
    await page.evaluate((s) => localStorage.setItem('redoVelto.settings', JSON.stringify(s)), old);
  }
  const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  const shown = (id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
  return { page, base, errors, text, shown, close: () => context.close() };
}

// The panel, Ready, the position confirmed at 0, 0, 0.
async function openPanel(b) {
  await b.page.goto(`${b.base}/`);
  await b.page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  await b.page.click('#set-position');
  await b.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
}

async function withServer(body) {
  const server = await startStandIn({ pagesDir: suite.pagesDir });
  try {
    await body(server);
    for (const r of server.requests) {
      assert.notEqual(r.route.kind, 'none', r.line);
      // Each write, with every header the browser sends, is within the bytes the program reads.
      if (r.route.kind === 'setup-write') assert.ok(r.bytes < 1024, `${r.bytes} bytes: ${r.line}`);
    }
  } finally {
    await server.close();
  }
}

test('a phone and a desktop share the work zero and the settings, each seeing the other\'s change within a poll', () =>
  withServer(async (server) => {
    server.setSettings(SMALL);
    const desk = await newBrowser(server, DESKTOP);
    const phone = await newBrowser(server, PHONE);
    await openPanel(desk);
    await openPanel(phone);
    assert.match(await phone.text('limits-text'), /X 0–1000, Y 0–1000 steps/);

    // The desktop jogs 10 steps and zeroes X there: the phone's panel shows the work zero.
    await desk.page.click('#jog-x-plus');
    await desk.page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    await desk.page.click('.zero[data-axis="x"]');
    await until(async () => (await desk.text('pos-x-work')) === '0', 'the desktop at work X 0');
    assert.equal(server.setup.entries.workX, '10');
    await until(async () => /Work zero at X 10, Y 0/.test(await phone.text('work-text')), 'the phone showing work zero X 10');
    assert.equal(await phone.text('pos-x-work'), '0');

    // The phone's settings page saves a limit and the laser mode; the desktop's panel and its open
    // settings page (not being edited) show them.
    const deskSettings = await desk.page.context().newPage();
    await deskSettings.goto(`${desk.base}/c`);
    await deskSettings.waitForFunction(() => document.getElementById('workX').value === '10');
    await phone.page.goto(`${phone.base}/c`);
    await phone.page.waitForFunction(() => document.getElementById('limitX').value === '1000');
    await phone.page.fill('#limitX', '900');
    await phone.page.selectOption('#laserMode', 'on');
    await phone.page.click('#save');
    await phone.page.waitForFunction(() => /Saved in the program/.test(document.getElementById('settings-message').textContent));
    assert.equal(server.setup.entries.limitX, '900');
    assert.equal(server.setup.entries.laserMode, 'on');
    assert.equal(server.setup.entries.workX, '10', 'the work zero the phone did not touch');
    await until(async () => /X 0–900, Y 0–1000 steps/.test(await desk.text('limits-text')), 'the desktop showing X limit 900');
    await deskSettings.waitForFunction(() => document.getElementById('limitX').value === '900' && document.getElementById('laserMode').value === 'on');

    // A field the desktop is editing is not overwritten by the phone's next change, and its save
    // writes only what it changed.
    await deskSettings.fill('#homeX', '44');
    await phone.page.fill('#limitY', '800');
    await phone.page.click('#save');
    await until(() => server.setup.entries.limitY === '800', 'the phone\'s limit Y');
    await deskSettings.waitForFunction(() => /Another browser changed the settings/.test(document.getElementById('settings-message').textContent));
    assert.equal(await deskSettings.inputValue('#homeX'), '44');
    await deskSettings.click('#save');
    await deskSettings.waitForFunction(() => /Saved in the program/.test(document.getElementById('settings-message').textContent));
    assert.equal(server.setup.entries.homeX, '44');
    assert.equal(server.setup.entries.limitY, '800', 'the phone\'s change stands');
    await deskSettings.waitForFunction(() => document.getElementById('limitY').value === '800');

    // Only settings that changed were written, one key per request.
    const writes = server.requests.filter((r) => r.route.kind === 'setup-write').map((r) => r.line.split(' ')[1]);
    assert.deepEqual(writes, ['/u?k=workX&v=10', '/u?k=limitX&v=900', '/u?k=laserMode&v=on', '/u?k=limitY&v=800', '/u?k=homeX&v=44']);
    assert.deepEqual([...desk.errors, ...phone.errors], []);
    await desk.close();
    await phone.close();
  }));

test('the settings a browser kept before are offered once, moved to the program or forgotten', () =>
  withServer(async (server) => {
    server.setSettings({ workX: 100 });
    const old = { stepsPerMm: 80, limitX: 30000, workX: 5010, workY: 5000 };
    const moving = await newBrowser(server, DESKTOP, old);
    await openPanel(moving);
    await moving.page.waitForFunction(() => !document.getElementById('setup-offer').hidden);
    const offered = await moving.text('setup-offer-text');
    assert.match(offered, /Steps per mm 80 \(the program: 100\)/);
    assert.match(offered, /Work zero X 5010 \(the program: 100\)/);
    assert.match(offered, /X limit 30000 \(the program: 20000\)/);
    await moving.page.click('#setup-move');
    await moving.page.waitForFunction(() => document.getElementById('setup-offer').hidden);
    assert.deepEqual(
      { ...server.setup.entries },
      { stepsPerMm: '80', limitX: '30000', workX: '5010', workY: '5000' },
    );
    assert.match(await moving.text('work-text'), /Work zero at X 5010, Y 5000/);
    await moving.page.reload();
    await moving.page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    assert.equal(await moving.shown('setup-offer'), false, 'offered once');

    const forgetting = await newBrowser(server, PHONE, { workX: 1 });
    await forgetting.page.goto(`${forgetting.base}/c`);
    await forgetting.page.waitForFunction(() => !document.getElementById('setup-offer').hidden);
    await forgetting.page.click('#setup-forget');
    await forgetting.page.reload();
    await forgetting.page.waitForFunction(() => document.getElementById('workX').value === '5010');
    assert.equal(await forgetting.shown('setup-offer'), false);
    assert.equal(await forgetting.page.evaluate(() => localStorage.getItem('redoVelto.settings')), null);
    assert.equal(server.setup.entries.workX, '5010', 'nothing moved');
    assert.deepEqual([...moving.errors, ...forgetting.errors], []);
    await moving.close();
    await forgetting.close();
  }));

test('the program\'s notice about its settings file is shown, and a refused write says why', () =>
  withServer(async (server) => {
    server.setSettings(SMALL);
    server.setup.notice = 'At start the settings file C:\\x\\settings.txt was damaged: the program started from the defaults.';
    const b = await newBrowser(server, DESKTOP);
    await openPanel(b);
    assert.equal(await b.shown('setup-notice'), true);
    assert.match(await b.text('setup-notice'), /settings\.txt was damaged/);

    await b.page.click('#jog-x-plus');
    await b.page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '10');
    server.state.refuseSetup = true;
    await b.page.click('.zero[data-axis="x"]');
    await b.page.waitForFunction(() => /could not be written/.test(document.getElementById('jog-message').textContent));
    assert.match(await b.text('jog-message'), /^Work zero X: the settings file could not be written; nothing was changed/);
    assert.equal(server.setup.entries.workX, undefined);
    assert.match(await b.text('work-text'), /Work zero at X 0,/);

    await b.page.goto(`${b.base}/c`);
    await b.page.waitForFunction(() => !document.getElementById('setup-notice').hidden);
    assert.match(await b.text('setup-notice'), /was damaged/);
    assert.deepEqual(b.errors, []);
    await b.close();
  }));

test('a run keeps the settings it was planned with; another browser\'s change applies once it has ended', () =>
  withServer(async (server) => {
    server.setSettings(SMALL);
    const b = await newBrowser(server, DESKTOP);
    await openPanel(b);
    await b.page.fill('#program-text', 'G90 G1 X2 F600\nG1 X4');
    await b.page.click('#check');
    await b.page.waitForFunction(() => document.getElementById('read-row').hidden && !document.getElementById('run').disabled);
    server.hold();
    await b.page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move held');
    server.setSettings({ limitX: 900 });
    const cachedLimit = () => b.page.evaluate(() => JSON.parse(localStorage.getItem('redoVelto.setupCache')).entries.limitX);
    await until(async () => (await cachedLimit()) === '900', 'the panel having read the new setup');
    assert.match(await b.text('limits-text'), /X 0–1000,/, 'the running program keeps its limits');
    server.release();
    await b.page.waitForFunction(() => document.getElementById('progress').value === 1);
    await until(async () => /X 0–900,/.test(await b.text('limits-text')), 'the new limit once the run ended');
    assert.deepEqual(b.errors, []);
    await b.close();
  }));
