#!/usr/bin/env node
// Makes the page files C:\a, C:\c and C:\s: each page's stylesheets and scripts inlined, the
// whole wrapped into one complete HTTP/1.1 response. The program sends a page file byte for byte
// as its entire answer, so the status line and headers are part of the file.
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

function readSource(file) {
  if (!/^[a-z_]+\.(js|css)$/.test(file)) throw new Error(`not a page source: ${file}`);
  return fs.readFileSync(path.join(SOURCE_DIR, file), 'utf8');
}

// Puts every linked stylesheet and script into the page itself: the program would answer a
// request for any of them with a page file (or, for a name starting with "s", make a move).
function inlineSources(html, read = readSource) {
  const embed = (tag, file) => {
    const text = read(file);
    if (text.toLowerCase().includes(`</${tag}`)) throw new Error(`${file} holds </${tag}`);
    return `<${tag}>\n${text}</${tag}>`;
  };
  // Scripts in a row become one: each module is wrapped in its own function.
  return html
    .replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, file) => embed('style', file))
    .replace(/<script src="([^"]+)"><\/script>/g, (_, file) => embed('script', file))
    .replace(/<\/script>\s*<script>\n/g, '');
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
