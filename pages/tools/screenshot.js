#!/usr/bin/env node
// A screenshot of the panel part way through a sample program, served by the stand-in server on
// a loopback port, for a person to judge the page as an operator would.
// Usage: node pages/tools/screenshot.js OUT.png [WIDTH [HEIGHT]] [--screen] [--settings] [--box]
//        [--holding]
// --screen keeps only the first screen (what a phone shows before scrolling); --settings shoots the
// settings page instead; --box a jog's step box up in the window instead of the program, and
// --holding the same while the operator holds Hold to run down.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const build = require('./build.js');
const { startStandIn } = require('../test/support/standin_server.js');
const { launchChromium } = require('../test/support/browser.js');

const SAMPLE = `(sample: a 40 x 25 mm rounded frame with a circle, as a CAM post writes it)
G21 G90 G17
G0 X15 Y10
G1 X45 Y10 F300
G3 X50 Y15 I0 J5
G1 Y30
G3 X45 Y35 R5
G1 X15
G3 X10 Y30 I0 J-5
G1 Y15
G3 X15 Y10 R5
G0 X38 Y22.5
G2 X38 Y22.5 I-8 J0
M5 (spindle off)
G28 G91 Z0
G90 G0 X0 Y0
`;

async function main() {
  const flags = process.argv.slice(2).filter((a) => a.startsWith('--'));
  const [out, widthArg, heightArg] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
  const width = Number(widthArg || 1280);
  const height = Number(heightArg || 900);
  if (!out) throw new Error('usage: screenshot.js OUT.png [WIDTH [HEIGHT]] [--screen] [--settings]');
  const pagesDir = fs.mkdtempSync(path.join(os.tmpdir(), 'rv-shot-'));
  build.buildAll(pagesDir);
  const server = await startStandIn({ pagesDir });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
    const base = `http://127.0.0.1:${server.port}`;
    server.setSettings({ stepsPerMm: 10, stepDelayMs: 5, limitX: 600, limitY: 400, limitZ: 100, stretchSteps: 100 });
    if (flags.includes('--settings')) {
      await page.goto(`${base}/c`);
      await page.screenshot({ path: out, fullPage: !flags.includes('--screen') });
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      console.log(`${out}: settings page at ${width} px (content ${wide} px wide)`);
      return;
    }
    await page.goto(`${base}/`);
    await page.waitForFunction(() => document.getElementById('link-text').textContent === 'Ready');
    await page.click('#set-position');
    if (flags.includes('--box') || flags.includes('--holding')) {
      server.state.boxes = true;
      server.state.boxMs = 400; // held: each box stays long enough to be seen
      await page.waitForFunction(() => !document.getElementById('jog-x-plus').disabled);
      await page.check('input[name="jog-size"][value="100"]');
      await page.click('#jog-x-plus');
      await page.waitForFunction(() => !document.getElementById('box').hidden);
      if (flags.includes('--holding')) {
        await page.hover('#hold');
        await page.mouse.down();
        await page.waitForFunction(() => document.getElementById('hold').classList.contains('holding'));
        await page.waitForTimeout(1000);
      }
      await page.waitForTimeout(300);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: out, fullPage: !flags.includes('--screen') });
      console.log(`${out}: panel at ${width} px with a step's box up${flags.includes('--holding') ? ', holding' : ''}`);
      return;
    }
    await page.fill('#program-text', SAMPLE);
    await page.click('#check');
    server.hold();
    await page.click('#run');
    // Let the first requests through, then catch the run waiting for the operator's boxes.
    for (let answered = 0; answered < 6; answered += 1) {
      while (server.heldCount() === 0) await new Promise((r) => setTimeout(r, 20));
      server.release(true);
    }
    while (server.heldCount() === 0) await new Promise((r) => setTimeout(r, 20));
    await page.waitForTimeout(1200);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: out, fullPage: !flags.includes('--screen') });
    console.log(`${out}: panel at ${width} px, part way through the sample program`);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(pagesDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
