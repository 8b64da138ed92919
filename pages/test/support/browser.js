// Headless Chromium for the pages' tests and the screenshot: the machine's own Debian build,
// driven by playwright-core (which downloads no browser of its own).
'use strict';

const fs = require('node:fs');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

function launchChromium() {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (error) {
    throw new Error('playwright-core is missing: run scripts/install-deps.sh', { cause: error });
  }
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: run scripts/install-deps.sh`);
  // Chromium's sandbox cannot start as root; elsewhere it stays on.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: CHROMIUM, args });
}

module.exports = { launchChromium };
