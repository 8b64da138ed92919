// What every browser test file of the pages sets up: the page files built once into a folder of
// its own, one headless Chromium for the file's tests, and a wait for a condition.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const build = require('../../tools/build.js');
const { launchChromium } = require('./browser.js');
const { startStandIn } = require('./standin_server.js');

// How long a wait may last before the test counts as hung: ms.
const HUNG_MS = 120000;

// Builds the page files and starts the browser before the file's tests; both go after them.
// `suite.browser` is the browser once the tests run; `suite.withServer(body)` runs `body` with a
// stand-in server of its own serving those pages, closed after it whatever happens.
function browserSuite(name) {
  const suite = { pagesDir: fs.mkdtempSync(path.join(os.tmpdir(), `rv-${name}-`)), browser: null };
  suite.withServer = async (body) => {
    const server = await startStandIn({ pagesDir: suite.pagesDir });
    try {
      await body(server);
    } finally {
      await server.close();
    }
  };
  // A panel in a fresh profile at `viewport` (touch below 600 px, as a phone), on `settings`,
  // Ready; with confirm the position is set as the panel offers it and the jog pad is on.
  // `text(id)` reads an element's text.
  suite.openPanel = async (server, { viewport, settings, confirm = true }) => {
    const context = await suite.browser.newContext({ viewport, hasTouch: viewport.width < 600 });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    server.setSettings(settings);
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    if (confirm) {
      await page.click('#set-position');
      await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
    }
    const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);
    return { page, errors, text, close: () => context.close() };
  };
  build.buildAll(suite.pagesDir);
  test.before(async () => {
    const browser = await launchChromium();
    // Every page's waits (a click, a condition, a navigation) get HUNG_MS unless a test names
    // its own: a bound that only stops a test whose condition never comes, never a verdict on
    // how fast a loaded machine is.
    const newContext = browser.newContext.bind(browser);
    browser.newContext = async (options) => {
      const context = await newContext(options);
      context.setDefaultTimeout(HUNG_MS);
      return context;
    };
    suite.browser = browser;
  });
  test.after(async () => {
    if (suite.browser) await suite.browser.close();
    fs.rmSync(suite.pagesDir, { recursive: true, force: true });
  });
  return suite;
}

// Waits until `condition` (which may be async) holds, polling every 20 ms. `timeoutMs` only
// stops a test whose condition never comes: generous, since a busy machine may be slow.
async function until(condition, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

module.exports = { HUNG_MS, browserSuite, until };
