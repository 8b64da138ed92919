#!/usr/bin/env node
// Makes the page files C:\a, C:\c and C:\s: each page's stylesheet inlined and its entry module
// bundled with the modules it imports into one inline script, the whole wrapped into one complete
// HTTP/1.1 response. The program sends a page file byte for byte as its entire answer, so the
// status line and headers are part of the file.
// Usage: node pages/tools/build.js OUTPUT_DIR
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const SOURCE_DIR = path.join(__dirname, '..', 'src');
// Output file name, its source, and what it is.
const PAGES = [
  { name: 'a', source: 'a.html' }, // the control panel, for GET /
  { name: 'c', source: 'c.html' }, // settings and help, for GET /c
  { name: 's', source: 's.html' }, // the answer to a move
];

function checkSourceName(file) {
  if (!/^[a-z_]+\.(js|css)$/.test(file)) throw new Error(`not a page source: ${file}`);
  return path.join(SOURCE_DIR, file);
}

function readSource(file) {
  return fs.readFileSync(checkSourceName(file), 'utf8');
}

// The entry module and every module it imports, in one script that runs them in import order:
// the page may load nothing, so no module can be fetched on its own. Strict, as modules are.
function bundleModule(file) {
  const esbuild = require('esbuild');
  const result = esbuild.buildSync({
    entryPoints: [checkSourceName(file)],
    absWorkingDir: path.join(__dirname, '..'), // the bundle names its modules by path from here
    bundle: true,
    format: 'iife',
    banner: { js: "'use strict';" },
    charset: 'utf8',
    legalComments: 'none',
    write: false,
    logLevel: 'silent',
  });
  return result.outputFiles[0].text;
}

// Puts the linked stylesheet and the entry module into the page itself: the program would answer
// a request for either with a page file (or, for a name starting with "s", make a move).
function inlineSources(html, read = readSource, bundle = bundleModule) {
  const embed = (tag, file, text) => {
    if (text.toLowerCase().includes(`</${tag}`)) throw new Error(`${file} holds </${tag}`);
    return `<${tag}>\n${text}</${tag}>`;
  };
  const scripts = html.match(/<script src="[^"]+"><\/script>/g) || [];
  if (scripts.length > 1) throw new Error('a page has one entry module');
  return html
    .replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, file) => embed('style', file, read(file)))
    .replace(/<script src="([^"]+)"><\/script>/g, (_, file) => embed('script', file, bundle(file)));
}

const sha256 = (text) => crypto.createHash('sha256').update(text, 'utf8').digest('base64');

// Only the page's own inline styles and scripts may run, and it may fetch from its own server
// only: nothing can load a sub-resource that the program would take for a route.
function contentSecurityPolicy(html) {
  const hashes = (tag) => {
    const found = [...html.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))];
    return found.length ? found.map((m) => `'sha256-${sha256(m[1])}'`).join(' ') : "'none'";
  };
  return [
    "default-src 'none'",
    `script-src ${hashes('script')}`,
    `style-src ${hashes('style')}`,
    'img-src data:',
    "connect-src 'self'",
    "form-action 'none'",
    "base-uri 'none'",
    "frame-ancestors 'none'",
  ].join('; ');
}

// What a finished page may still reference: the panel, the settings page, data: URLs and
// fragments. Everything else would be a request of its own.
const ATTRIBUTE =
  /\s(src|href|action|formaction|srcset|poster|data|background)\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))/gi;
const isOwnLink = (value) => ['/', '/c'].includes(value) || value.startsWith('data:') || value.startsWith('#');

function externalReferences(html) {
  const found = [];
  const markup = html.replace(/(<(script|style)>)[\s\S]*?(<\/\2>)/g, '$1$3');
  for (const tag of markup.matchAll(/<[a-zA-Z][^>]*>/g)) {
    for (const m of tag[0].matchAll(ATTRIBUTE)) {
      const attribute = m[1].toLowerCase();
      const value = m[3] ?? m[4] ?? m[5];
      if (!(attribute === 'href' && isOwnLink(value))) found.push(`${attribute}="${value}"`);
    }
  }
  const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>|\sstyle="([^"]*)"/g)].map((m) => m[1] ?? m[2]);
  for (const css of styles) {
    for (const m of css.matchAll(/url\(\s*['"]?([^'")]*)|@import/gi)) {
      if (m[0] === '@import' || !m[1].startsWith('data:')) found.push(m[0]);
    }
  }
  return found;
}

function httpResponse(html) {
  const body = Buffer.from(html, 'utf8');
  const head =
    'HTTP/1.1 200 OK\r\n' +
    'Content-Type: text/html; charset=utf-8\r\n' +
    `Content-Length: ${body.length}\r\n` +
    'Cache-Control: no-store\r\n' +
    `Content-Security-Policy: ${contentSecurityPolicy(html)}\r\n` +
    'X-Content-Type-Options: nosniff\r\n' +
    'Connection: close\r\n' +
    '\r\n';
  return Buffer.concat([Buffer.from(head, 'latin1'), body]);
}

function buildPage(source) {
  const html = inlineSources(fs.readFileSync(path.join(SOURCE_DIR, source), 'utf8'));
  const external = externalReferences(html);
  if (external.length) throw new Error(`${source} still references ${external.join(', ')}`);
  return httpResponse(html);
}

function buildAll(outputDir) {
  fs.mkdirSync(outputDir, { recursive: true });
  return PAGES.map(({ name, source }) => {
    const file = path.join(outputDir, name);
    const bytes = buildPage(source);
    fs.writeFileSync(file, bytes);
    return { file, bytes: bytes.length };
  });
}

module.exports = {
  PAGES,
  inlineSources,
  contentSecurityPolicy,
  externalReferences,
  httpResponse,
  buildPage,
  buildAll,
};

if (require.main === module) {
  const outputDir = process.argv[2];
  if (!outputDir) {
    console.error('usage: build.js OUTPUT_DIR');
    process.exit(2);
  }
  try {
    for (const { file, bytes } of buildAll(path.resolve(outputDir))) console.log(`${file}: ${bytes} bytes`);
  } catch (error) {
    console.error(`page build failed: ${error.message}`);
    process.exit(1);
  }
}
