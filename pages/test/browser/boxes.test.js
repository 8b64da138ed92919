'use strict';

// The program's window in the panel against the stand-in playing its boxes: the box up shown
// large with OK (also Enter) and Hold to run on a phone's first screen, the hold's release on
// letting go, hiding the page or the program going silent, and jog, go-to and Run off with their
// one-tap fix while the link is closed or the program offline.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startStandIn } = require('../support/standin_server.js');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('boxes');

const SMALL = { stepsPerMm: 10, stepDelayMs: 0, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };

async function openPanel(server, { width = 390, height = 844 } = {}) {
  const context = await suite.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const base = `http://127.0.0.1:${server.port}`;
  server.setSettings(SMALL);
  await page.goto(`${base}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  await page.click('#set-position');
  await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
  const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  return { page, context, errors, text, close: () => context.close() };
}

async function withServer(body) {
  const server = await startStandIn({ pagesDir: suite.pagesDir });
  server.state.boxes = true;
  try {
    await body(server);
  } finally {
    await server.close();
  }
}

const paths = (server, letter) => server.requests.filter((r) => r.line.startsWith(`GET /${letter}`)).map((r) => r.line.split(' ')[1]);

// Waits until the panel shows the box numbered `serial` and returns its shown texts.
async function shownBox(page, serial) {
  await page.waitForFunction((n) => document.getElementById('box').dataset.serial === String(n) && !document.getElementById('box').hidden, serial);
  return page.evaluate(() => ['box-caption', 'box-text', 'box-detail'].map((id) => document.getElementById(id).textContent));
}

test('a step\'s box shows large on a phone\'s first screen; OK and Enter close it, one box each', () =>
  withServer(async (server) => {
    const { page, close, errors } = await openPanel(server);
    await page.check('input[name="jog-size"][value="10"]');
    await page.click('#jog-x-plus');
    await until(() => server.boxUp() !== null, 'the first box');
    const first = server.boxUp().serial;
    assert.deepEqual(await shownBox(page, first), ['nDebug', '0', 'Step 1 of 10: X one step up (B), once this box is closed']);
    // Where each sits in the page, as the first screen shows it before any scrolling.
    // Beside the box the first screen keeps the position and the whole jog pad.
    const firstScreen = ['#box', '#box-ok', '#hold', '#stop', 'table.position', '#pos-z-steps', '#jog-y-plus', '#jog-x-minus', '#jog-x-plus', '#jog-y-minus'];
    for (const selector of firstScreen) {
      const r = await page.$eval(selector, (e) => {
        const b = e.getBoundingClientRect();
        return { top: b.top + scrollY, bottom: b.bottom + scrollY, left: b.left, right: b.right };
      });
      assert.ok(r.top >= 0 && r.bottom <= 844 && r.left >= 0 && r.right <= 390, `${selector} on the first screen: ${JSON.stringify(r)}`);
    }
    assert.ok(parseFloat(await page.$eval('#box-text', (e) => getComputedStyle(e).fontSize)) >= 32, 'the box text is large');
    await page.click('#box-ok');
    await until(() => server.boxUp() && server.boxUp().serial === first + 1, 'the second box');
    assert.equal(server.state.stepsDone, 1);
    await shownBox(page, first + 1);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Enter');
    await until(() => server.boxUp() && server.boxUp().serial === first + 2, 'the third box');
    assert.deepEqual(paths(server, 'k'), [`/k?${first}`, `/k?${first + 1}`], 'one close per press, each naming its box');
    assert.equal(server.state.stepsDone, 2);
    assert.deepEqual(errors, []);
    await close();
  }));

test('Stop from a second browser ends the first one\'s stretch at the box up: no further byte, no further stretch', () =>
  withServer(async (server) => {
    const a = await openPanel(server, { width: 1280, height: 900 });
    const b = await openPanel(server, { width: 1280, height: 900 });
    assert.equal(await b.page.isDisabled('#stop'), true, 'nothing runs: nothing to stop');
    await a.page.check('input[name="jog-size"][value="10"]');
    await a.page.click('#jog-x-plus');
    await until(() => server.boxUp() !== null, 'the first box');
    const first = server.boxUp().serial;
    for (const serial of [first, first + 1]) {
      await shownBox(a.page, serial);
      await a.page.click('#box-ok');
    }
    await until(() => server.boxUp() && server.boxUp().serial === first + 2, 'the third box');
    assert.deepEqual(server.written, { x: 2, y: 0 });
    // The second browser runs no job of its own, and its Stop is offered all the same.
    await b.page.waitForFunction(() => !document.getElementById('stop').disabled);
    assert.equal(await b.page.isDisabled('#pause'), true, 'Pause stays the running page\'s own');
    await b.page.click('#stop');
    await until(() => server.boxUp() === null, 'the box up gone');
    await a.page.waitForFunction(() => /^Stopped in/.test(document.getElementById('motion-text').textContent));
    await a.page.waitForTimeout(500);
    assert.equal(server.boxUp(), null, 'no box after it');
    assert.deepEqual(server.written, { x: 2, y: 0 }, '0 further bytes');
    assert.equal(server.motionRequests().length, 3, 'two Set positions and the jog: no further stretch');
    assert.deepEqual(paths(server, 't'), ['/t']);
    const state = JSON.parse(await a.page.evaluate(() => fetch('/q').then((r) => r.text())));
    assert.deepEqual(state.move, { running: false, done: 2, planned: 10, stopped: true });
    // The machine stands where the last byte went, confirmed: both browsers may jog on from there.
    await a.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.equal(await a.text('pos-x-steps'), '2');
    assert.deepEqual([...a.errors, ...b.errors], []);
    await a.close();
    await b.close();
  }));

test('a move that runs with the link closed says plainly that it is a dry run', () =>
  withServer(async (server) => {
    const { page, close, errors } = await openPanel(server, { width: 1280, height: 900 });
    assert.equal(await page.isHidden('#dry-run'), true);
    await page.check('input[name="jog-size"][value="10"]');
    await page.click('#jog-x-plus');
    await until(() => server.boxUp() !== null, 'the first box');
    server.state.linkOpen = false; // "!" pressed at the window while the move runs
    await page.waitForFunction(() => !document.getElementById('dry-run').hidden);
    assert.equal(await page.textContent('#dry-run'), 'dry run: the link is closed, no byte is written');
    await page.click('#stop');
    await page.waitForFunction(() => document.getElementById('dry-run').hidden);
    assert.deepEqual(errors, []);
    await close();
  }));

test('Hold to run closes step boxes while held; letting go, the H key\'s release or a hidden page end it', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server);
    await page.check('input[name="jog-size"][value="1000"]');
    await page.click('#jog-x-plus');
    await until(() => server.boxUp() !== null, 'the first box');
    const steady = async (what) => {
      await until(() => !server.leaseAlive(), `the lease to end: ${what}`);
      const done = server.state.stepsDone;
      await page.waitForTimeout(300);
      assert.equal(server.state.stepsDone, done, `no step after ${what}`);
      assert.equal(server.boxUp().kind, 'step', `the next box stays up after ${what}`);
      return done;
    };

    // Pressed once the button takes it (it is off while the program's answer is missing), and
    // judged once the panel holds: a busy machine slows the steps, never their order.
    const held = () => page.waitForFunction(() => document.getElementById('hold').classList.contains('holding'));
    const pressable = () => page.waitForFunction(() => !document.getElementById('hold').disabled);
    await pressable();
    await page.hover('#hold');
    await page.mouse.down();
    await held();
    await until(() => server.state.stepsDone >= 5, 'steps while held', 30000);
    await page.mouse.up();
    let done = await steady('the button was let go');
    const releases = paths(server, 'n');
    assert.equal(releases.length, 1);
    const token = releases[0].slice(3);
    assert.ok(paths(server, 'g').every((p) => p === `/g?${token}`), 'every renewal names the hold');

    await page.evaluate(() => document.activeElement.blur());
    await pressable();
    await page.keyboard.down('h');
    await held();
    await until(() => server.state.stepsDone >= done + 3, 'steps while H is held', 30000);
    await page.keyboard.up('h');
    done = await steady('H was let go');
    assert.equal(paths(server, 'n').length, 2);
    assert.notEqual(paths(server, 'n')[1], releases[0], 'a new hold, a new token');

    await pressable();
    await page.hover('#hold');
    await page.mouse.down();
    await held();
    await until(() => server.state.stepsDone >= done + 3, 'steps while held again', 30000);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await steady('the page was hidden');
    assert.equal(paths(server, 'n').length, 3);
    await page.mouse.up();
    await close();
  }));

test('with the link closed jog, go-to and Run are off with the reason, and one tap opens the link', () =>
  withServer(async (server) => {
    const { page, text, close } = await openPanel(server);
    server.state.linkOpen = false;
    await page.waitForFunction(() => !document.getElementById('motion-guard').hidden);
    assert.match(await text('motion-guard-text'), /Jog, go-to and Run are off\. The serial link is closed/);
    assert.equal(await text('motion-guard-fix'), 'Open the link: COM1');
    for (const id of ['#jog-x-plus', '#goto', '#run']) assert.ok(await page.isDisabled(id), id);
    assert.equal(await text('window-link'), 'closed');
    await page.click('#motion-guard-fix');
    await until(() => server.boxUp() !== null, 'the result box');
    assert.deepEqual(await shownBox(page, server.boxUp().serial), ['SUCCES!', 'SUCCES!', 'The serial link, after ">"']);
    assert.deepEqual(paths(server, 'o'), ['/o?COM1']);
    await page.click('#box-ok');
    await page.waitForFunction(() => document.getElementById('motion-guard').hidden && !document.getElementById('jog-x-plus').disabled);
    assert.equal(await text('window-link'), 'open (COM1)');
    // "!" from the panel, and a port typed there for ">".
    await page.click('#link-close');
    await page.waitForFunction(() => !document.getElementById('motion-guard').hidden);
    await page.fill('#port-name', 'COM7');
    await page.waitForFunction(() => document.getElementById('motion-guard-fix').textContent === 'Open the link: COM7');
    await page.click('#link-open');
    await until(() => server.boxUp() !== null, 'the failure box');
    assert.deepEqual((await shownBox(page, server.boxUp().serial)).slice(0, 2), ['Nasol :(', 'Nu s-a putut conecta la port']);
    await page.click('#box-ok');
    await page.waitForFunction(() => document.getElementById('window-link').textContent === 'closed');
    assert.ok(await page.isDisabled('#jog-x-plus'));
    await close();
  }));

test('offline, the link\'s last state is not shown as current and moves are off until it answers', async () => {
  const server = await startStandIn({ pagesDir: suite.pagesDir });
  server.state.boxes = true;
  const { page, text, close } = await openPanel(server, { width: 1280, height: 900 });
  assert.equal(await text('serial-state'), 'open');
  await server.close();
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Offline');
  assert.equal(await text('serial-state'), 'unknown (no answer)');
  assert.equal(await text('window-link'), 'unknown (no answer)');
  assert.match(await text('motion-guard-text'), /does not answer/);
  assert.equal(await text('motion-guard-fix'), 'Ask again');
  for (const id of ['#jog-x-plus', '#goto', '#hold', '#link-open']) assert.ok(await page.isDisabled(id), id);
  await close();
});

test('on a desktop the window\'s box sits beside the position', () =>
  withServer(async (server) => {
    const { page, close } = await openPanel(server, { width: 1280, height: 900 });
    const position = await page.locator('#position-card').boundingBox();
    const window = await page.locator('#window-card').boundingBox();
    assert.ok(Math.abs(window.y - position.y) < 2 && window.x > position.x + position.width - 1, JSON.stringify({ position, window }));
    await close();
  }));
