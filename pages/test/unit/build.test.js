import test from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import build from '../../tools/build.js';

const outputDir = fs.mkdtempSync(path.join(os.tmpdir(), 'rv-pages-'));
test.after(() => fs.rmSync(outputDir, { recursive: true, force: true }));
const built = build.buildAll(outputDir);

// Splits a page file as a client would: one status line, headers, an empty line, the body.
function parseResponse(bytes) {
  const end = bytes.indexOf('\r\n\r\n');
  assert.ok(end > 0, 'no end of headers');
  const [statusLine, ...headerLines] = bytes.subarray(0, end).toString('latin1').split('\r\n');
  const headers = {};
  for (const line of headerLines) {
    const m = /^([A-Za-z-]+): (.*)$/.exec(line);
    assert.ok(m, `bad header line ${JSON.stringify(line)}`);
    assert.ok(!(m[1].toLowerCase() in headers), `${m[1]} given twice`);
    headers[m[1].toLowerCase()] = m[2];
  }
  return { statusLine, headers, body: bytes.subarray(end + 4) };
}

const inlineBlocks = (html, tag) => [...html.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))].map((m) => m[1]);

for (const { name } of build.PAGES) {
  test(`page file ${name} is one whole HTTP/1.1 response that loads nothing else`, () => {
    const bytes = fs.readFileSync(path.join(outputDir, name));
    const { statusLine, headers, body } = parseResponse(bytes);
    assert.equal(statusLine, 'HTTP/1.1 200 OK');
    assert.equal(Number(headers['content-length']), body.length);
    assert.equal(headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(headers['cache-control'], 'no-store');
    assert.equal(headers.connection, 'close');

    const html = body.toString('utf8');
    assert.ok(html.startsWith('<!doctype html>'));
    assert.ok(html.trimEnd().endsWith('</html>'));
    const markup = html.replace(/(<(script|style)>)[\s\S]*?(<\/\2>)/g, '$1$3');
    assert.deepEqual(markup.match(/\ssrc\s*=/gi), null, 'a src attribute');
    assert.deepEqual(markup.match(/<link[^>]*stylesheet/gi), null, 'a linked stylesheet');
    const hrefs = [...markup.matchAll(/\shref\s*=\s*"([^"]*)"/gi)].map((m) => m[1]);
    assert.ok(hrefs.some((h) => h.startsWith('data:')), 'an icon as a data: URL');
    for (const href of hrefs) assert.ok(['/', '/c'].includes(href) || href.startsWith('data:'), href);
    assert.ok(!/@import|url\((?!\s*['"]?data:)/i.test(inlineBlocks(html, 'style').join('\n')), 'CSS loads a resource');

    // The policy lets exactly the inline blocks run and nothing load.
    const csp = headers['content-security-policy'];
    assert.match(csp, /default-src 'none'/);
    assert.match(csp, /connect-src 'self'/);
    for (const tag of ['script', 'style']) {
      for (const block of inlineBlocks(html, tag)) {
        const hash = crypto.createHash('sha256').update(block, 'utf8').digest('base64');
        assert.ok(csp.includes(`'sha256-${hash}'`), `${tag} block not in the policy`);
      }
    }
    for (const script of inlineBlocks(html, 'script')) new vm.Script(script, { filename: name });
  });
}

test('the panel carries the tested modules inline', () => {
  const html = parseResponse(fs.readFileSync(path.join(outputDir, 'a'))).body.toString('utf8');
  for (const name of ['createReader', 'checkMoves', 'splitMove', 'createRunner', 'motionPath', 'programJobs']) {
    assert.ok(html.includes(`function ${name}(`), name);
  }
  assert.equal(inlineBlocks(html, 'script').length, 1);
  assert.ok(built.every(({ bytes }) => bytes > 0));
});

test('the build refuses a source that would end its inline block early or is no page source', () => {
  const read = (file) => (file === 'bad.css' ? 'p::after { content: "</style>"; }' : 'p {}');
  const bundle = (file) => (file === 'bad.js' ? 'const s = "</script>";' : 'ok();');
  assert.throws(() => build.inlineSources('<script src="bad.js"></script>', read, bundle), /<\/script/);
  assert.throws(() => build.inlineSources('<link rel="stylesheet" href="bad.css">', read, bundle), /<\/style/);
  assert.throws(() => build.inlineSources('<script src="../secret.js"></script>'), /not a page source/);
  assert.throws(() => build.inlineSources('<script src="a.js"></script><script src="b.js"></script>', read, bundle), /one entry module/);
  assert.deepEqual(build.externalReferences('<img src="/s.png"><a href="/x">x</a><a href="/">p</a>'), ['src="/s.png"', 'href="/x"']);
});
