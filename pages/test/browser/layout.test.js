'use strict';

// Where the panel puts what an operator reaches for, measured by the elements' boxes: a phone's
// first screen (390 x 844) holds the position, the state light, Pause and Stop and the jog pad;
// the alert that asks for Set position brings it into view; the header keeps its height and
// Pause and Stop their place when a run starts, pauses and ends.

const test = require('node:test');
const assert = require('node:assert/strict');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('layout');

// 1 mm is 10 steps, so each move of the short programs below is one request.
const SMALL = { stepsPerMm: 10, stepDelayMs: 5, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };
const PHONE = { width: 390, height: 844 };

const openPanel = (server, viewport, { confirm = true } = {}) =>
  suite.openPanel(server, { viewport, settings: SMALL, confirm });

const { withServer } = suite;

// The viewport boxes of the elements the selectors name (null for one not shown), the header's
// and the page's scroll.
function boxes(page, selectors) {
  return page.evaluate((list) => {
    const rect = (selector) => {
      const element = document.querySelector(selector);
      if (!element || element.closest('[hidden]')) return null;
      const r = element.getBoundingClientRect();
      return r.width && r.height ? { top: r.top, bottom: r.bottom, left: r.left, right: r.right } : null;
    };
    return { header: rect('header'), scrollY: window.scrollY, of: Object.fromEntries(list.map((s) => [s, rect(s)])) };
  }, selectors);
}

// Each element shown whole on the first screen, the ones outside the header below it.
function assertOnFirstScreen(measured, height, what) {
  assert.equal(measured.scrollY, 0, what);
  for (const [selector, box] of Object.entries(measured.of)) {
    assert.ok(box, `${what}: ${selector} is shown`);
    assert.ok(box.bottom <= height, `${what}: ${selector} ends at ${box.bottom} px, past ${height}`);
    const inHeader = box.top < measured.header.bottom;
    if (inHeader) assert.ok(box.top >= 0 && box.bottom <= measured.header.bottom, `${what}: ${selector} inside the header`);
  }
}

const FIRST_SCREEN = ['#link', '#stop', 'table.position', '#pos-z-work', '#pos-z-steps', '#jog-y-plus', '#jog-x-minus', '#jog-x-plus', '#jog-y-minus'];

test('a phone\'s first screen holds the position, the state light, Pause and Stop and the jog pad', () =>
  withServer(async (server) => {
    // First load: moves wait for Set position, and the alert that says so is up.
    const panel = await openPanel(server, PHONE, { confirm: false });
    const { page } = panel;
    assert.match(await panel.text('alert'), /Set position/);
    assertOnFirstScreen(await boxes(page, [...FIRST_SCREEN, '#pause', '#alert-set-position']), PHONE.height, 'first load');
    await page.click('#set-position');
    await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    await page.evaluate(() => window.scrollTo(0, 0));

    // During a run: the motion line in the header says what it waits for.
    await page.fill('#program-text', 'G0 X1\nX2\nX3');
    await page.click('#check');
    await page.waitForFunction(() => !document.getElementById('run').disabled);
    server.hold();
    await page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move held');
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.match(await panel.text('motion-text'), /nDebug/);
    assertOnFirstScreen(await boxes(page, [...FIRST_SCREEN, '#pause']), PHONE.height, 'running');
    await page.click('#pause');
    server.release();
    await page.waitForFunction(() => !document.getElementById('resume').hidden);
    assertOnFirstScreen(await boxes(page, [...FIRST_SCREEN, '#resume']), PHONE.height, 'paused');
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('motion-text').textContent));

    // The longest alert that asks for Set position: a restart, with the written position offered.
    server.restart();
    await page.waitForFunction(() => /restarted/.test(document.getElementById('alert').textContent));
    assert.match(await panel.text('alert'), /holds the position the program last saved/);
    assertOnFirstScreen(await boxes(page, [...FIRST_SCREEN, '#pause', '#alert-set-position']), PHONE.height, 'after a restart');
    assert.deepEqual(panel.errors, []);
    await panel.close();
  }));

test('the alert that asks for Set position brings it into view; other alerts carry no such button', () =>
  withServer(async (server) => {
    const panel = await openPanel(server, PHONE, { confirm: false });
    const form = ['#set-position-title', '#set-x', '#set-y', '#set-z', '#set-position'];
    const before = await boxes(panel.page, form);
    assert.ok(before.of['#set-position'].top > PHONE.height, 'Set position starts below the first screen');
    await panel.page.click('#alert-set-position');
    const after = await boxes(panel.page, form);
    for (const [selector, box] of Object.entries(after.of)) {
      assert.ok(box.top >= after.header.bottom && box.bottom <= PHONE.height, `${selector} in view, clear of the header`);
    }
    assert.equal(await panel.page.evaluate(() => document.activeElement.id), 'set-position-title');
    // Sent from there, it clears the alert and the moves may go.
    await panel.page.click('#set-position');
    await panel.page.waitForFunction(() => document.getElementById('alert').hidden);
    assert.ok(!(await panel.page.isDisabled('#jog-x-plus')));

    // A restart asks for it again.
    server.restart();
    await panel.page.waitForFunction(() => /restarted/.test(document.getElementById('alert').textContent));
    assert.ok(!(await panel.page.isHidden('#alert-set-position')), 'the restart alert carries the button');
    await panel.page.click('#alert-set-position');
    await panel.page.click('#set-position');
    await panel.page.waitForFunction(() => document.getElementById('alert').hidden);

    // A program's pause is an alert too, but it asks for Resume, not Set position.
    await panel.page.fill('#program-text', 'G0 X1\nM0\nG0 X2');
    await panel.page.click('#check');
    await panel.page.waitForFunction(() => !document.getElementById('run').disabled);
    await panel.page.click('#run');
    await panel.page.waitForFunction(() => /Program pause, line 2/.test(document.getElementById('alert').textContent));
    assert.ok(await panel.page.isHidden('#alert-set-position'));
    await panel.page.click('#resume');
    await panel.page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.deepEqual(panel.errors, []);
    await panel.close();
  }));

// Desktop widths and the phone: the header's height and where Pause (Resume in its place) and
// Stop stand, idle, with a move held, paused, and after the run.
const VIEWPORTS = [{ width: 1280, height: 900 }, { width: 800, height: 900 }, PHONE];

test('the header keeps its height and Pause and Stop their place through a run', () =>
  withServer(async (server) => {
    for (const viewport of VIEWPORTS) {
      const what = `${viewport.width} px`;
      const panel = await openPanel(server, viewport);
      const measure = async () => {
        const m = await boxes(panel.page, ['#pause', '#resume', '#stop']);
        return { height: m.header.bottom - m.header.top, pause: m.of['#pause'] || m.of['#resume'], stop: m.of['#stop'] };
      };
      await panel.page.fill('#program-text', 'G0 X1\nX2\nX3');
      await panel.page.click('#check');
      await panel.page.waitForFunction(() => !document.getElementById('run').disabled);
      const idle = await measure();

      server.hold();
      await panel.page.click('#run');
      await until(() => server.heldCount() === 1, 'the first move held');
      await panel.page.waitForFunction(() => /nDebug/.test(document.getElementById('motion-text').textContent));
      assert.deepEqual(await measure(), idle, `${what}: a move waiting for its boxes`);

      await panel.page.click('#pause');
      server.release();
      await panel.page.waitForFunction(() => /^Paused/.test(document.getElementById('motion-text').textContent));
      assert.deepEqual(await measure(), idle, `${what}: paused, Resume in Pause's place`);

      await panel.page.click('#resume');
      await panel.page.waitForFunction(() => /done/.test(document.getElementById('motion-text').textContent));
      assert.deepEqual(await measure(), idle, `${what}: the run done`);
      // Back where the next viewport's run starts.
      await panel.page.fill('#goto-x', '0');
      await panel.page.click('#goto');
      await panel.page.waitForFunction(() => document.getElementById('pos-x-steps').textContent === '0');
      assert.deepEqual(panel.errors, []);
      await panel.close();
    }
  }));
