#!/usr/bin/env node
// The panel's longest main-thread tasks (Chromium's Long Tasks, 50 ms and more) while it reads
// and checks a long arc file and while it runs it, in headless Chromium against the stand-in
// server. A figure, not a test: the pages' tests count the slices that keep these short.
// Usage: node bench/panel_long_tasks.js [--lines N] [--run-seconds S]   (default 50000, 3)
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const pages = path.join(__dirname, '..', 'pages');
const build = require(path.join(pages, 'tools', 'build.js'));
const { launchChromium } = require(path.join(pages, 'test', 'support', 'browser.js'));
const { startStandIn } = require(path.join(pages, 'test', 'support', 'standin_server.js'));
const { bigArcFile } = require(path.join(pages, 'test', 'support', 'big_arc_file.js'));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : Number(process.argv[at + 1]);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const describe = (tasks) => (tasks.length ? `longest ${Math.max(...tasks)} ms, ${tasks.length} of 50 ms or more (${tasks.join(', ')})` : 'none of 50 ms or more');

async function main() {
  const lines = option('--lines', 50000);
  const runSeconds = option('--run-seconds', 3);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rv-bench-long-tasks-'));
  const file = path.join(work, 'arcs.nc');
  fs.writeFileSync(file, bigArcFile(lines));
  build.buildAll(work);
  const server = await startStandIn({ pagesDir: work });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    const base = `http://127.0.0.1:${server.port}`;
    const settings = { stepsPerMm: 10, stepDelayMs: 0, limitX: 2000, limitY: 2000, limitZ: 100, stretchSteps: 50 };
    await page.goto(`${base}/c`);
    await page.evaluate((s) => localStorage.setItem('redoVelto.settings', JSON.stringify(s)), settings);
    await page.goto(`${base}/`);
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    await page.click('#set-position');
    await page.waitForFunction(() => document.getElementById('alert').hidden);
    await page.evaluate(() => {
      globalThis.longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) globalThis.longTasks.push(Math.round(e.duration));
      }).observe({ type: 'longtask', buffered: false });
    });
    const started = Date.now();
    await page.setInputFiles('#program-file', file);
    await page.waitForFunction(() => /ready to run/.test(document.getElementById('summary').textContent), null, { timeout: 300000 });
    const readMs = Date.now() - started;
    await sleep(300); // the preview is drawn in a task of its own after the check
    const reading = await page.evaluate(() => globalThis.longTasks.splice(0));
    await page.click('#run');
    await sleep(runSeconds * 1000);
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('motion-text').textContent));
    const running = await page.evaluate(() => globalThis.longTasks.splice(0));
    const load = os.loadavg().map((l) => l.toFixed(2)).join(', ');
    console.log(`panel, a ${lines}-line arc file (load average ${load}):`);
    console.log(`  read and checked in ${readMs} ms; main-thread tasks: ${describe(reading)}`);
    console.log(`  running ${runSeconds} s, ${server.motionRequests().length} motion requests; main-thread tasks: ${describe(running)}`);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
