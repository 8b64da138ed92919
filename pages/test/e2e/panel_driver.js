#!/usr/bin/env node
// Drives one headless Chromium page for the end-to-end cases (tests/e2e/cases/panel_cases.py),
// against the real program: one JSON command per line on stdin, one JSON answer per line on
// stdout. Every request the page makes, every console error and every failed load is recorded,
// so the case can check what the panel asked for.
//
// Usage: panel_driver.js --chromium PATH --profile EMPTY_DIR [--base http://127.0.0.1]
//   [--resolve RULES]   Chromium's --host-resolver-rules, e.g. "MAP cnc-pc 192.168.77.20"
// Commands ({"op": ..., ...}; the answer is {"ok": true, "value": ...} or {"ok": false, "error"}):
//   open {path} | {url}          goto base + path, or url; value: {status, headers, body (base64)}
//   click|check {selector}       fill {selector, value}
//   wait {expression, timeoutMs} until the expression is truthy in the page; value: its value
//   eval {expression}            value: the expression's value
//   screenshot {path}            the whole page as PNG
//   events                       value: {requests: [{method, url}], finished: [url], errors: [...],
//                                failed: [...], cut: [...] (the requests of a page that an open
//                                replaced, cancelled by it), timings: [...], responses: [{url, status}]}
//   quit
'use strict';

const fs = require('node:fs');
const readline = require('node:readline');

function options(argv) {
  const found = { base: 'http://127.0.0.1' };
  for (let i = 2; i + 1 < argv.length; i += 2) found[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of ['chromium', 'profile']) {
    if (!found[name]) throw new Error(`--${name} is missing`);
  }
  return found;
}

// The flags of a quiet, isolated browser: no first-run work, no background traffic, no QUIC.
// Chromium's sandbox cannot start as root; elsewhere it stays on.
function chromiumFlags(resolve) {
  const flags = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  if (resolve) flags.push(`--host-resolver-rules=${resolve}`);
  return flags;
}

async function main() {
  const opts = options(process.argv);
  if (fs.readdirSync(opts.profile).length !== 0) throw new Error(`${opts.profile} is not empty`);
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (error) {
    throw new Error('playwright-core is missing: run scripts/install-deps.sh', { cause: error });
  }
  // A persistent context is how playwright takes a --user-data-dir: here a new, empty one.
  const context = await chromium.launchPersistentContext(opts.profile, {
    executablePath: opts.chromium,
    headless: true,
    args: chromiumFlags(opts.resolve),
    viewport: { width: 1280, height: 1000 },
    acceptDownloads: false,
  });
  const page = context.pages()[0] || (await context.newPage());
  const requests = [];
  const errors = [];
  const failed = [];
  const finished = []; // URLs of the requests whose answer came whole
  page.on('request', (r) => requests.push({ method: r.method(), url: r.url() }));
  const responses = []; // {url, status} of every answer, the frames' included
  page.on('response', (r) => responses.push({ url: r.url(), status: r.status() }));
  const timings = []; // {url, timing} of the answered requests: a connectStart of -1 means the
  // request went out on a connection opened before it (a preconnected one)
  page.on('requestfinished', (r) => {
    finished.push(r.url());
    timings.push({ url: r.url(), timing: r.timing() });
  });
  // The browser cancels the requests of a page that the case's own `open` leaves
  // (net::ERR_ABORTED, before the next page commits): the case cut them, not the page, so they
  // are kept apart from the failures.
  const cut = [];
  let documents = 0; // main-frame documents committed so far
  let leaving = -1; // while an `open` is under way: the document it leaves
  const startedUnder = new WeakMap(); // request -> the document it went out from
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) documents += 1;
  });
  page.on('request', (r) => startedUnder.set(r, documents));
  page.on('requestfailed', (r) => {
    const entry = `${r.url()}: ${(r.failure() || {}).errorText}`;
    const left = !r.isNavigationRequest() && startedUnder.get(r) === leaving;
    if (left && /ERR_ABORTED/.test(entry)) cut.push(entry);
    else failed.push(entry);
  });
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));

  const ops = {
    async open({ path, url }) {
      leaving = documents;
      let response;
      try {
        response = await page.goto(url || opts.base + path, { waitUntil: 'load' });
      } finally {
        leaving = -1;
      }
      return {
        status: response.status(),
        headers: response.headers(),
        body: (await response.body()).toString('base64'),
      };
    },
    click: ({ selector }) => page.click(selector),
    check: ({ selector }) => page.check(selector),
    fill: ({ selector, value }) => page.fill(selector, value),
    // Polled from here: page.waitForFunction evaluates a string inside the page, which the
    // pages' Content-Security-Policy (no 'unsafe-eval') rightly forbids.
    async wait({ expression, timeoutMs }) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await page.evaluate(expression);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    eval: ({ expression }) => page.evaluate(expression),
    viewport: ({ width, height }) => page.setViewportSize({ width, height }),
    // The mouse pressed on an element and held there, then let go: Hold to run's button.
    async press({ selector }) {
      await page.hover(selector);
      await page.mouse.down();
    },
    lift: () => page.mouse.up(),
    screenshot: ({ path }) => page.screenshot({ path, fullPage: true }).then(() => path),
    events: () => ({ requests, finished, errors, failed, cut, timings, responses }),
  };

  const say = (answer) => process.stdout.write(`${JSON.stringify(answer)}\n`);
  const lines = readline.createInterface({ input: process.stdin });
  // One command at a time, in order: the case waits for each answer before the next.
  for await (const line of lines) {
    if (!line.trim()) continue;
    let command;
    try {
      command = JSON.parse(line);
    } catch (error) {
      say({ ok: false, error: `not JSON: ${line}` });
      continue;
    }
    if (command.op === 'quit') break;
    const op = ops[command.op];
    if (!op) {
      say({ ok: false, error: `no command ${command.op}` });
      continue;
    }
    try {
      const value = await op(command);
      say({ ok: true, value: value === undefined ? null : value });
    } catch (error) {
      say({ ok: false, error: error.message.split('\n').slice(0, 6).join('\n') });
    }
  }
  await context.close();
}

main().then(
  () => process.exit(0),
  (error) => {
    process.stdout.write(`${JSON.stringify({ ok: false, fatal: true, error: error.message })}\n`);
    process.exit(1);
  },
);
