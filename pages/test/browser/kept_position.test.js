'use strict';

// The position and the running program kept by the program, against the stand-in: after a
// restart every browser offers the program's saved point (a fresh profile and an old one alike),
// one Set position serves every browser, and Resume is offered only for the program that ran.

const test = require('node:test');
const assert = require('node:assert/strict');
const { browserSuite, until } = require('../support/browser_suite.js');

const suite = browserSuite('kept');
const SMALL = { stepsPerMm: 10, stepDelayMs: 5, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 50 };

async function open(server) {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`http://127.0.0.1:${server.port}/`);
  await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
  const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  return { page, context, errors, text };
}

const fields = (page) => Promise.all(['#set-x', '#set-y', '#set-z'].map((s) => page.inputValue(s)));

test('after a restart a reloaded browser and a fresh one offer the saved point; one Set position serves both', () =>
  suite.withServer(async (server) => {
    server.setSettings(SMALL);
    const old = await open(server);
    await old.page.fill('#set-x', '300');
    await old.page.fill('#set-y', '40');
    await old.page.click('#set-position');
    await old.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.ok(await old.page.evaluate(() => document.getElementById('alert').hidden), 'the alert that asked for it is gone');
    await old.page.click('#jog-x-plus');
    await until(() => server.written.x === 310, 'the jog written');

    server.restart('quit');
    await old.page.reload();
    await old.page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    const fresh = await open(server);
    for (const [name, panel] of [['reloaded', old], ['fresh profile', fresh]]) {
      await panel.page.waitForFunction(() => document.getElementById('set-x').value === '310');
      assert.deepEqual(await fields(panel.page), ['310', '40', '0'], `${name}: the offered point`);
      assert.match(await panel.text('alert'), /saved as it quit \(X 310, Y 40, Z 0\)/, name);
      assert.ok(await panel.page.isDisabled('#jog-x-plus'), `${name}: moves wait`);
    }

    await fresh.page.click('#set-position');
    await fresh.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    // The other browser is confirmed by the program, without a Set position of its own.
    await old.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    assert.equal(server.motionRequests().at(-1).line, 'GET /s?e=0&X310&Y40&Z0& HTTP/1.1');
    assert.equal(server.motionRequests().filter((r) => r.line.startsWith('GET /s?e=0&')).length, 2);
    assert.deepEqual([...old.errors, ...fresh.errors], []);
    await old.context.close();
    await fresh.context.close();
  }));

test('a run names its program; another program loaded elsewhere is offered no Resume', () =>
  suite.withServer(async (server) => {
    server.setSettings(SMALL);
    const runner = await open(server);
    await runner.page.click('#set-position');
    await runner.page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    await runner.page.fill('#program-text', 'G21 G90\nG0 X1\nX2\nX3\nM30');
    await runner.page.click('#check');
    await runner.page.waitForFunction(() => !document.getElementById('run').disabled);
    server.hold();
    await runner.page.click('#run');
    await until(() => server.heldCount() === 1, 'the first move held');
    const named = server.requests.find((r) => r.route.kind === 'program');
    assert.match(named && named.line, /^GET \/i\?[0-9a-f]{16} HTTP\/1\.1$/);
    assert.equal(server.state.program, named.line.slice(7, 23));
    // The run is cut at line 3: its tab closes.
    await until(() => server.registers.lineNumber === 2, 'line 2 sent');
    server.release(true);
    await until(() => server.registers.lineNumber === 3 && server.heldCount() === 1, 'line 3 held');
    await runner.context.close();
    server.release();
    await until(() => server.state.motionInFlight === 0, 'the held request done');

    const same = await open(server);
    await same.page.fill('#program-text', 'G21 G90\nG0 X1\nX2\nX3\nM30');
    await same.page.click('#check');
    await same.page.waitForFunction(() => document.getElementById('resume-line').textContent === 'Resume from line 3');
    const other = await open(server);
    await other.page.fill('#program-text', 'G21 G90\nG0 X1\nX2\nX4\nM30');
    await other.page.click('#check');
    await other.page.waitForFunction(() => !document.getElementById('run').disabled || document.getElementById('program-summary').textContent !== '');
    await other.page.waitForTimeout(300);
    assert.ok(await other.page.evaluate(() => document.getElementById('resume-offer').hidden), 'no Resume for another program');
    assert.deepEqual([...same.errors, ...other.errors], []);
    await same.context.close();
    await other.context.close();
  }));
