// The routing cases the pages' stand-in shares with the program's router test, read from
// tests/fixtures/routing_cases.tsv (its head says what each column holds).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const CASES_FILE = path.join(__dirname, '..', '..', '..', 'tests', 'fixtures', 'routing_cases.tsv');
const COLUMNS = ['case', 'before', 'request', 'route', 'guard', 'answer', 'after', 'output'];

// The request column's escapes: \r, \n, \t, \\ and \xHH; the bytes as a latin1 Buffer.
function unescape(text) {
  const bytes = text.replace(/\\(x[0-9A-Fa-f]{2}|.)/g, (_, kind) =>
    kind[0] === 'x' ? String.fromCharCode(parseInt(kind.slice(1), 16)) : { r: '\r', n: '\n', t: '\t' }[kind] || kind,
  );
  return Buffer.from(bytes, 'latin1');
}

// Every case: { case, before, request (a Buffer), route, guard, answer, after, output }.
function readRoutingCases(file = CASES_FILE) {
  const cases = [];
  for (const line of fs.readFileSync(file, 'latin1').split('\n')) {
    if (line === '' || line.startsWith('#') || line.startsWith('case\t')) continue;
    const fields = line.split('\t');
    if (fields.length !== COLUMNS.length) throw new Error(`${file}: not ${COLUMNS.length} columns: ${line}`);
    const row = Object.fromEntries(COLUMNS.map((name, i) => [name, fields[i]]));
    cases.push({ ...row, request: unescape(row.request) });
  }
  return cases;
}

module.exports = { CASES_FILE, readRoutingCases };
