'use strict';

// A phone (390 x 844) keeps the box up, its OK and Hold to run on screen whatever the page's
// scroll: after Run (the page stands at the program, screens down), after a jog and after Resume,
// box after box, the window card pinned under the header, which keeps Stop uncovered; what the
// page brings into view stops below the card. A desktop keeps the card in its place.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('box-in-view');

// 1 mm is 10 steps: each move of the program below is one request of 10 steps, a box each.
const SMALL = { stepsPerMm: 10, stepDelayMs: 0, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 800 };

const openPanel = (server, viewport) => suite.openPanel(server, { viewport, settings: SMALL });

async function withBoxes(body) {
  await suite.withServer(async (server) => {
    server.state.boxes = true;
    await body(server);
  });
}

// Closes the box up as the window's own OK would, from outside the page under test.
function closeInWindow(server) {
  const box = server.boxUp();
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: server.port, path: `/k?${box.serial}`, agent: false }, (res) => {
      res.resume();
      res.on('end', resolve);
    }).on('error', reject);
  });
}

// Closes boxes in the window until the stand-in's move is over.
async function closeAll(server) {
  await until(() => server.boxUp() !== null, 'a box up');
  while (server.boxUp()) {
    await closeInWindow(server);
    await new Promise((r) => setTimeout(r, 5));
  }
}

// Waits for the panel to show the stand-in's box up, then measures: each element's viewport box,
// the header's, the scroll, and whether each is the topmost element at its own centre (nothing
// covers it).
async function measureShownBox(page, server) {
  await until(() => server.boxUp() !== null, 'a box up');
  const serial = server.boxUp().serial;
  await page.waitForFunction((n) => !document.getElementById('box').hidden && document.getElementById('box').dataset.serial === String(n), serial);
  return page.evaluate(() => {
    const of = (selector) => {
      const element = document.querySelector(selector);
      const r = element.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return { top: r.top, bottom: r.bottom, uncovered: Boolean(hit && element.contains(hit)) };
    };
    return {
      scrollY: window.scrollY,
      header: document.querySelector('header').getBoundingClientRect().bottom,
      of: Object.fromEntries(['#box', '#box-ok', '#hold', '#stop'].map((s) => [s, of(s)])),
    };
  });
}

// The box, OK and Hold to run whole within the viewport, below the header and uncovered; Stop
// in the header uncovered too.
function assertInView(m, what) {
  for (const selector of ['#box', '#box-ok', '#hold']) {
    const box = m.of[selector];
    assert.ok(box.top >= m.header - 0.5, `${what}: ${selector} starts at ${box.top} px, under the header (${m.header} px)`);
    assert.ok(box.bottom <= PHONE.height, `${what}: ${selector} ends at ${box.bottom} px, past ${PHONE.height}`);
    assert.ok(box.uncovered, `${what}: ${selector} is covered`);
  }
  assert.ok(m.of['#stop'].uncovered, `${what}: Stop is covered`);
}

test('on a phone the box, OK and Hold to run stay on screen after Run, a jog and Resume', () =>
  withBoxes(async (server) => {
    const { page, errors, close } = await openPanel(server, PHONE);

    // A jog from the top of the page.
    await page.check('input[name="jog-size"][value="1"]');
    await page.click('#jog-x-plus');
    assertInView(await measureShownBox(page, server), 'a jog');
    await page.click('#box-ok');
    await page.waitForFunction(() => document.getElementById('box').hidden);

    // Run, tapped screens down the page: the page stays there, the card comes with it.
    await page.fill('#program-text', 'G0 X2\nX3');
    await page.click('#check');
    await page.waitForFunction(() => !document.getElementById('run').disabled);
    await page.click('#run');
    const afterRun = await measureShownBox(page, server);
    assert.ok(afterRun.scrollY > PHONE.height, `the page stands at the program (scrollY ${afterRun.scrollY})`);
    assertInView(afterRun, 'after Run');
    // Box after box it stays, OK tapped where it is.
    for (let n = 0; n < 3; n += 1) {
      const serial = server.boxUp().serial;
      await page.click('#box-ok');
      await until(() => server.boxUp() && server.boxUp().serial !== serial, 'the next box');
      assertInView(await measureShownBox(page, server), `box ${n + 2} after Run`);
    }

    // What the page brings into view stops below the pinned card, not under it.
    const clear = await page.evaluate(() => {
      document.getElementById('set-position-title').scrollIntoView();
      return {
        card: document.getElementById('window-card').getBoundingClientRect().bottom,
        title: document.getElementById('set-position-title').getBoundingClientRect().top,
      };
    });
    assert.ok(clear.title >= clear.card, `Set position's title at ${clear.title} px, under the card ending at ${clear.card} px`);

    // Paused between requests, scrolled to the log at the bottom; Resume from the header.
    await page.click('#pause');
    await closeAll(server);
    await page.waitForFunction(() => !document.getElementById('resume').hidden);
    await page.waitForFunction(() => document.getElementById('box').hidden);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.click('#resume');
    const afterResume = await measureShownBox(page, server);
    assert.ok(afterResume.scrollY > PHONE.height, `the page stands at the log (scrollY ${afterResume.scrollY})`);
    assertInView(afterResume, 'after Resume');
    await closeAll(server);
    await page.waitForFunction(() => document.getElementById('progress').value === 1);
    assert.deepEqual(errors, []);
    await close();
  }));

test('on a desktop the window card keeps its place beside the position while a box is up', () =>
  withBoxes(async (server) => {
    const { page, errors, close } = await openPanel(server, DESKTOP);
    await page.check('input[name="jog-size"][value="1"]');
    const before = await page.evaluate(() => document.getElementById('window-card').getBoundingClientRect().top);
    await page.click('#jog-x-plus');
    await measureShownBox(page, server);
    const card = await page.evaluate(() => {
      const element = document.getElementById('window-card');
      return { position: getComputedStyle(element).position, top: element.getBoundingClientRect().top };
    });
    assert.deepEqual(card, { position: 'static', top: before });
    await closeAll(server);
    assert.deepEqual(errors, []);
    await close();
  }));
