// How the program treats a request, written again for the pages' tests: routing by bytes 5, 6
// and 9, and the motion request scan with its readNumber (every byte from 0x30 up is a digit).
'use strict';

const TWO_POW_31 = 2 ** 31;
const READY_RESPONSE = Buffer.from(
  'HTTP/1.1 200 OK\r\nContent-Length:4\r\nContent-Type:text/html\r\n\r\ngata',
  'latin1',
);

// The window's routes by their byte-5 letter, and Stop: they answer with JSON and leave the page
// alone.
const WINDOW_ROUTES = { k: 'close-box', g: 'hold', n: 'release', o: 'open-link', j: 'close-link', t: 'stop' };
const WINDOW_ROUTE_KINDS = Object.values(WINDOW_ROUTES);

// The route of a request (a Buffer of at most 1024 bytes): { kind, page, portValue }. kind is
// 'panel', 'settings', 'ready', 'state', 'setup', 'setup-write', 'program', 'motion', 'port', one of
// WINDOW_ROUTES or 'none'; page the page letter it switches to before any move ('a', 'c' or
// null); portValue the parallel-port value or null.
function routeOf(request) {
  const at = (n) => (n < request.length ? request[n] : -1);
  const byte5 = at(5);
  // The state answer never touches the page, whatever byte 9 holds.
  if (byte5 === 0x71 /* q */) return { kind: 'state', page: null, portValue: null };
  // Nor do the setup's routes, nor the window's.
  if (byte5 === 0x76 /* v */) return { kind: 'setup', page: null, portValue: null };
  if (byte5 === 0x75 /* u */) return { kind: 'setup-write', page: null, portValue: null };
  if (byte5 === 0x69 /* i */) return { kind: 'program', page: null, portValue: null };
  const windowRoute = WINDOW_ROUTES[String.fromCharCode(byte5)];
  if (windowRoute) return { kind: windowRoute, page: null, portValue: null };
  let page = at(9) === 0x56 /* V */ ? 'a' : null;
  if (byte5 === 0x20) return { kind: 'panel', page: 'a', portValue: null };
  if (byte5 === 0x78 /* x */) return { kind: 'ready', page, portValue: null };
  if (byte5 === 0x63 /* c */) return { kind: 'settings', page: 'c', portValue: null };
  if (byte5 === 0x73 /* s */) return { kind: 'motion', page, portValue: null };
  if (byte5 === 0x3f /* ? */ && at(6) === 0x61 /* a */) {
    const portValue = { 0x41: 1, 0x63: 2, 0x53: 0 }[at(9)];
    if (portValue !== undefined) return { kind: 'port', page, portValue };
  }
  return { kind: 'none', page, portValue: null };
}

// Who may ask for a route of that kind: 'change' for those that change the machine (the program's
// own pages and programs that are no browser), 'host' for those that tell its state or setup (a
// Host that DNS rebinding cannot forge), 'none' for the pages.
const GUARDS = {
  motion: 'change',
  port: 'change',
  'setup-write': 'change',
  program: 'change',
  ...Object.fromEntries(WINDOW_ROUTE_KINDS.map((kind) => [kind, 'change'])),
  state: 'host',
  setup: 'host',
};
function guardOf(kind) {
  return GUARDS[kind] || 'none';
}

// The program's one percent-decoder: each "%" and the two hex digits after it become the byte
// they name, every other character stays; null for a "%" without two hex digits.
function percentDecode(text) {
  if (/%(?![0-9A-Fa-f]{2})/.test(text)) return null;
  return text.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

// What a window route's request line (latin1 text) holds after its letter: '' when byte 6 is the
// space before the version, '?' and the argument up to the end of the path (a space or "&"), or
// null for anything else and for a path that does not end within the line.
function windowArgument(line) {
  if (line[6] === ' ') return '';
  if (line[6] !== '?') return null;
  const end = line.slice(7).search(/[ &]/);
  return end < 0 ? null : line.slice(6, 7 + end);
}

// A hold's token from windowArgument: '' for none, the number as text, or null for anything but
// a decimal number from 0 to 4294967295.
function readToken(argument) {
  if (argument === '') return '';
  const digits = /^\?(\d{1,19})$/.exec(argument || '');
  if (!digits || BigInt(digits[1]) > 0xffffffffn) return null;
  return String(BigInt(digits[1]));
}

// The port name of "/o?NAME" from windowArgument, decoded, or null for one inputCom could not
// hold: more than five characters, or one that is no printable ASCII character.
function readPortName(argument) {
  const name = percentDecode(argument.slice(1));
  return name !== null && /^[\x20-\x7e]{0,5}$/.test(name) ? name : null;
}

function readNumber(request, position) {
  let negative = false;
  if (position < request.length && request[position] === 0x2d) {
    negative = true;
    position += 1;
  }
  let value = 0;
  for (; position < request.length && request[position] >= 0x30; position += 1) {
    value = (value * 10 + (request[position] - 0x30)) >>> 0;
  }
  return negative ? (0 - value) >>> 0 : value;
}

// Scans the request line into the registers (an object with x, previousX, y, previousY, z,
// lineNumber, stepDelay). Returns true when the line ended in "\r".
function parseMotion(request, registers) {
  for (let at = 1; at < request.length; at += 1) {
    const byte = request[at];
    const pairFits = at + 1 < request.length;
    if (byte === 0x65 && pairFits && request[at + 1] === 0x3d) {
      registers.lineNumber = readNumber(request, at + 2);
    } else if (byte === 0x70 && pairFits && request[at + 1] === 0x3d) {
      registers.stepDelay = readNumber(request, at + 2);
    } else if (byte === 0x58) {
      registers.previousX = registers.x;
      registers.x = readNumber(request, at + 1);
    } else if (byte === 0x59) {
      registers.previousY = registers.y;
      registers.y = readNumber(request, at + 1);
    } else if (byte === 0x5a) {
      registers.z = readNumber(request, at + 1);
    } else if (byte === 0x0d) {
      return true;
    }
  }
  return false;
}

function newRegisters() {
  return { x: 0, previousX: 0, y: 0, previousY: 0, z: 0, lineNumber: 0, stepDelay: 0 };
}

// The program refuses a move whose X or Y delta, compared unsigned, is 2^31 or more.
function isRefusedMove(registers) {
  const delta = (a, b) => (a >= b ? a - b : b - a);
  return delta(registers.x, registers.previousX) >= TWO_POW_31 || delta(registers.y, registers.previousY) >= TWO_POW_31;
}

// Whether the request line (bytes 1 to the first "\r") holds the one-byte key `letter`.
function lineHasKey(request, letter) {
  const code = letter.charCodeAt(0);
  for (let at = 1; at < request.length && request[at] !== 0x0d; at += 1) {
    if (request[at] === code) return true;
  }
  return false;
}

// A JSON answer as the program sends it: `status` ("200 OK") and the body.
function jsonAnswer(status, body) {
  return Buffer.from(
    `HTTP/1.1 ${status}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n${body}`,
    'latin1',
  );
}

// The program's state answer for `state`: { startId, registers, written: { x, y }, linkOpen,
// move: { running, done, planned, stopped }, held, setupVersion, box, holding, window: { inputCom, setCom,
// stopCom } },
// in the program's fixed key order; box null when none is up, window as the link leaves the
// buttons when not given.
function stateAnswer(state) {
  const r = state.registers;
  const window = state.window || { inputCom: 'COM1', setCom: !state.linkOpen, stopCom: state.linkOpen };
  const box = state.box
    ? `{"serial":${state.box.serial},"kind":"${state.box.kind}","caption":${JSON.stringify(state.box.caption)},` +
      `"text":${JSON.stringify(state.box.text)},"step":${state.box.step}}`
    : 'null';
  const body =
    `{"startId":"${state.startId}","registers":{"x":${r.x},"previousX":${r.previousX},"y":${r.y},` +
    `"previousY":${r.previousY},"z":${r.z},"line":${r.lineNumber},"stepDelay":${r.stepDelay}},` +
    `"written":{"x":${state.written.x},"y":${state.written.y}},"linkOpen":${state.linkOpen},` +
    `"move":{"running":${state.move.running},"done":${state.move.done},"planned":${state.move.planned},"stopped":${Boolean(state.move.stopped)}},` +
    `"held":${state.held},"setupVersion":${state.setupVersion ?? 0},"box":${box},"holding":${Boolean(state.holding)},` +
    `"window":{"inputCom":${JSON.stringify(window.inputCom)},"setCom":${window.setCom},"stopCom":${window.stopCom}},` +
    `"confirmed":${state.confirmed === true},"program":${JSON.stringify(state.program ?? '')},` +
    `"lastRun":${JSON.stringify(state.lastRun ?? null)}}\n`;
  return jsonAnswer('200 OK', body);
}

// A window route's or an output's refusal: `status` ("409 Conflict") with {"refused": reason}.
function refusal(status, reason) {
  return jsonAnswer(status, `{"refused":${JSON.stringify(reason)}}\n`);
}

// Why the port route switched nothing, in the program's words (noOutputDeviceReason): it has no
// output device. Answered 503.
function noOutputDeviceReason(value) {
  const which = value === 0 ? 'output 0 (all off)' : `output ${value}`;
  return `no output device: ${which} was not switched (no parallel port driver or GPIO line is set up)`;
}

// The machine's setup as the program keeps it: { version, notice, entries }.
function newSetup() {
  return { version: 0, notice: '', entries: {} };
}

const SETUP_REFUSALS = {
  request: [400, 'a setting is written as /u?k=KEY&v=VALUE'],
  key: [400, "a key is 1 to 32 letters, digits, '.', '_' or '-'"],
  value: [400, 'a value is at most 64 printable ASCII characters'],
  full: [409, 'the store holds 64 keys already; remove one first'],
};

// A setup write ("GET /u?k=KEY&v=VALUE", the value percent-encoded) on `setup`: { status, reason },
// reason '' when it took. Only a change moves the version on; an empty value removes the key.
function setupWrite(request, setup) {
  const line = request.toString('latin1').split('\r')[0];
  const match = /^GET \/u\?k=([^& ]*)&v=([^ &]*) /.exec(line);
  const refuse = (why) => ({ status: SETUP_REFUSALS[why][0], reason: SETUP_REFUSALS[why][1] });
  const value = match && percentDecode(match[2]);
  if (value === null) return refuse('request');
  const key = match[1];
  if (!/^[A-Za-z0-9._-]{1,32}$/.test(key)) return refuse('key');
  if (!/^[\x20-\x7e]{0,64}$/.test(value)) return refuse('value');
  const held = Object.hasOwn(setup.entries, key);
  if (value === '') {
    if (held) {
      delete setup.entries[key];
      setup.version += 1;
    }
    return { status: 200, reason: '' };
  }
  if (held && setup.entries[key] === value) return { status: 200, reason: '' };
  if (!held && Object.keys(setup.entries).length >= 64) return refuse('full');
  setup.entries[key] = value;
  setup.version += 1;
  return { status: 200, reason: '' };
}

// The answer to "/v" (outcome null) or to a write with its { status, reason }, as the program
// sends it: the entries in key order.
function setupAnswer(setup, outcome = null) {
  const entries = Object.fromEntries(Object.keys(setup.entries).sort().map((k) => [k, setup.entries[k]]));
  const fields = { version: setup.version, notice: setup.notice, entries };
  const body = JSON.stringify(outcome ? { ok: outcome.status === 200, reason: outcome.reason, ...fields } : fields) + '\n';
  const status = { 200: '200 OK', 400: '400 Bad Request', 409: '409 Conflict', 500: '500 Internal Server Error' }[outcome ? outcome.status : 200];
  return Buffer.from(
    `HTTP/1.1 ${status}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n${body}`,
    'latin1',
  );
}

function requestBytes(path) {
  return Buffer.from(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`, 'latin1');
}

module.exports = {
  READY_RESPONSE,
  WINDOW_ROUTE_KINDS,
  routeOf,
  guardOf,
  percentDecode,
  windowArgument,
  readToken,
  readPortName,
  readNumber,
  parseMotion,
  newRegisters,
  isRefusedMove,
  lineHasKey,
  stateAnswer,
  refusal,
  noOutputDeviceReason,
  newSetup,
  setupWrite,
  setupAnswer,
  requestBytes,
};
