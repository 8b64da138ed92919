// A small stand-in for the program's HTTP side on a loopback port: it routes each request by the
// same byte positions, keeps the motion registers the same way, answers with the built page files
// byte for byte, and records everything for the tests. Moves can be held to play the operator
// who has not yet closed the "nDebug" boxes. The page after the ready answer can be sent late
// (state.readyGapMs), as the program's own send may come after the client read its "gata".
// The state answer ("/q") reports the registers, the written position (a move's target once it is
// answered with the link open; a line 0 request sets it on the axes it names), the link
// (state.linkOpen), the move being held (state.stepsDone of its steps) and the start id, which
// restart() changes with the registers back at 0. The machine's setup is kept as the program keeps
// it ("/v" reads it, "/u" writes one key), its version in the state answer; setSettings() writes
// settings into it as another browser would, state.refuseSetup makes the next write fail as a
// failed save does.
// With state.boxes set, it also plays the window's boxes: every step of a move shows a step box
// that waits until a close request names its serial number ("/k?N") or the hold lease ("/g",
// kept state.leaseMs, ended by "/n") closes it after state.boxMs; ">" ("/o?NAME") shows its
// result box ("SUCCES!" when NAME is one of state.ports, else "Nasol :("), "!" ("/j") closes the
// link. The state answer reports the box up, the hold and the window's port name and buttons.
// Stop ("/t") ends every move in flight as the program ends its running move and drops the held
// ones: the step box up goes, no later step is made, each is closed unanswered; the state answer
// then says the last move stopped at step done + 1 of planned.
// The "?a" outputs switch the values kept in `outputs`; with state.noOutputDevice set they
// switch nothing and are refused 503, as the program refuses them without a port driver or GPIO
// line.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const rules = require('./program_rules.js');

// options.pagesDir: where the page files a, c, s are.
function startStandIn(options) {
  const requests = []; // { line, route, registers (after a motion parse), answered }
  const registers = rules.newRegisters();
  const held = []; // resolvers of motion answers waiting for release()
  const written = { x: 0, y: 0 };
  const setup = rules.newSetup();
  let running = null; // { planned } of the move being held
  // One more for every Stop: a move that began before it has been stopped.
  let stops = 0;
  // The last move Stop ended: the state answer reports it until the next move begins.
  let stoppedMove = null; // { done, planned }
  const newStartId = () => crypto.randomBytes(8).toString('hex');
  const state = {
    startId: newStartId(),
    // What the program keeps across a restart: Set position taken since the start, the program a
    // run's start named (/i?<hash>), and the record the last run left (restart()).
    stated: { x: false, y: false }, // confirmed: both axes stated
    program: '',
    lastRun: null,
    linkOpen: true,
    stepsDone: 0,
    page: 's',
    holding: false,
    refuseNext: false,
    // When set, requests that change the machine (every route whose guard is 'change') are answered
    // 403 with this reason, as the program answers a request whose head does not show it comes
    // from its own pages.
    refusal: '',
    refuseSetup: false,
    motionInFlight: 0,
    maxMotionInFlight: 0,
    readyGapMs: 0,
    readyInGap: 0, // ready answers whose page has not gone out yet
    stateGapMs: 0,
    stateInGap: 0, // state answers sent whose connection is not closed yet
    boxes: false, // steps and the link's result show boxes that wait to be closed
    boxMs: 15, // how long a step box stays up under the hold lease
    leaseMs: 400,
    ports: ['COM1'], // the names ">" opens
    inputCom: 'COM1',
    noOutputDevice: false, // the "?a" outputs have nothing to switch
  };
  const outputs = []; // the values the "?a" routes switched, in order
  // The boxes up, innermost last: { serial, kind, caption, text, step, close }.
  const shown = [];
  let lastSerial = 0;
  let leaseUntil = 0;
  // Every hold number named since the start, and whether a release has spent it: a release ends
  // every hold begun before it, so their late renewals are turned away, as the program does.
  const holdTokens = new Map();
  const leaseAlive = () => Date.now() < leaseUntil;
  const boxUp = () => (shown.length ? shown[shown.length - 1] : null);

  // Shows a box; resolves once it has been closed.
  function showBox(kind, caption, text, step) {
    return new Promise((resolve) => {
      const box = { serial: ++lastSerial, kind, caption, text, step, close: null };
      box.close = () => {
        const at = shown.indexOf(box);
        if (at < 0) return;
        shown.splice(at, 1);
        resolve();
      };
      shown.push(box);
      if (kind === 'step') confirmSoon(box);
    });
  }

  // The program closes a step box itself while the lease is alive when the box's turn comes.
  function confirmSoon(box) {
    if (!leaseAlive()) return;
    setTimeout(() => {
      if (leaseAlive() && boxUp() === box) box.close();
    }, state.boxMs);
  }

  const windowFacts = () => ({ inputCom: state.inputCom, setCom: !state.linkOpen, stopCom: state.linkOpen });
  const currentState = () => {
    const box = boxUp();
    return {
      startId: state.startId,
      registers,
      written,
      linkOpen: state.linkOpen,
      move: running
        ? { running: true, done: state.stepsDone, planned: running.planned, stopped: false }
        : { running: false, done: 0, planned: 0, stopped: false, ...stoppedMove },
      held: Math.max(0, state.motionInFlight - 1),
      setupVersion: setup.version,
      box: box && { serial: box.serial, kind: box.kind, caption: box.caption, text: box.text, step: box.step },
      holding: leaseAlive(),
      window: windowFacts(),
      confirmed: state.stated.x && state.stated.y,
      program: state.program,
      lastRun: state.lastRun,
    };
  };

  // The window's routes; the answer's bytes.
  async function windowRoute(kind, line) {
    const argument = rules.windowArgument(line);
    const answerState = () => rules.stateAnswer(currentState());
    const badRequest = () =>
      rules.refusal('400 Bad Request', 'no box or hold number, or a port name of more than 5 characters or not plain text');
    if (kind === 'close-box') {
      const box = boxUp();
      if (!/^\?\d{1,19}$/.test(argument || '')) return badRequest();
      if (!box || box.serial !== Number(argument.slice(1))) {
        return rules.refusal('409 Conflict', 'no box of that number is up');
      }
      box.close();
      return answerState();
    }
    if (kind === 'hold') {
      const token = rules.readToken(argument);
      if (token === null) return badRequest();
      if (!token) {
        return rules.refusal('409 Conflict', 'a renewal names its hold: /g?NUMBER, a fresh number for each press');
      }
      if (holdTokens.get(token)) return rules.refusal('409 Conflict', 'that hold was released');
      holdTokens.set(token, false);
      leaseUntil = Date.now() + state.leaseMs;
      const box = boxUp();
      if (box && box.kind === 'step') confirmSoon(box);
      return answerState();
    }
    if (kind === 'release') {
      // Whatever follows the letter, a release ends the hold.
      leaseUntil = 0;
      const token = rules.readToken(argument);
      for (const named of holdTokens.keys()) holdTokens.set(named, true);
      if (token) holdTokens.set(token, true);
      return answerState();
    }
    if (kind === 'stop') {
      stops += 1;
      const box = boxUp();
      if (box && box.kind === 'step') box.close();
      while (held.length) held.shift()();
      return answerState();
    }
    if (kind === 'close-link') {
      if (!state.linkOpen) return rules.refusal('409 Conflict', 'the link is closed: ! is disabled');
      state.linkOpen = false;
      return answerState();
    }
    // open-link
    const name = argument === '' ? state.inputCom : argument && rules.readPortName(argument);
    if (name === null) return badRequest();
    if (state.linkOpen) return rules.refusal('409 Conflict', 'the link is open: > is disabled');
    if (shown.some((b) => b.kind !== 'step')) {
      return rules.refusal('409 Conflict', 'a box of the window is up: close it first');
    }
    state.inputCom = name;
    state.linkOpen = state.ports.includes(name.toUpperCase());
    if (state.boxes) {
      await (state.linkOpen
        ? showBox('link', 'SUCCES!', 'SUCCES!', 0)
        : showBox('link', 'Nasol :(', 'Nu s-a putut conecta la port', 0));
    }
    return answerState();
  }
  // First lines of requests sent on a connection that already had its request: the program never
  // reads them (it reads one request per connection), so the client gets no answer of its own.
  const strays = [];

  const pageFile = () => {
    try {
      return fs.readFileSync(path.join(options.pagesDir, state.page));
    } catch (error) {
      return Buffer.alloc(0);
    }
  };

  async function handle(socket, request) {
    const firstLine = request.toString('latin1').split('\r')[0];
    const route = rules.routeOf(request);
    // Whether it carries the header the pages' own requests send.
    const panelHeader = /\r\nX-Redo-Velto-Panel:/i.test(request.toString('latin1'));
    const record = { line: firstLine, route, answered: false, panelHeader };
    requests.push(record);
    if (state.refusal && rules.guardOf(route.kind) === 'change') {
      const body = `${state.refusal}\n`;
      socket.end(
        `HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ${body.length}\r\n` +
          `Connection: close\r\n\r\n${body}`,
      );
      return;
    }
    if (rules.WINDOW_ROUTE_KINDS.includes(route.kind)) {
      const answer = await windowRoute(route.kind, firstLine);
      record.answered = true;
      socket.end(answer);
      return;
    }
    if (route.kind === 'program') {
      // A run's start names its program: 16 hex digits, between moves, as the program takes it.
      const named = /^GET \/i\?([0-9a-fA-F]{16})[ &]/.exec(firstLine);
      record.answered = true;
      if (!named) return socket.end(rules.refusal('400 Bad Request', 'a program is named by the 16 hex digits of its hash: /i?<hash>'));
      if (running) return socket.end(rules.refusal('409 Conflict', 'a move is running: a run starts between moves'));
      state.program = named[1].toLowerCase();
      return socket.end(rules.stateAnswer(currentState()));
    }
    if (route.kind === 'state') {
      record.answered = true;
      const answer = rules.stateAnswer(currentState());
      // The close may come late (state.stateGapMs) after the whole answer, as a busy program's
      // does: the browser must not take the connection for its next request meanwhile.
      if (!state.stateGapMs) return socket.end(answer);
      socket.write(answer);
      state.stateInGap += 1;
      await new Promise((resolve) => setTimeout(resolve, state.stateGapMs));
      state.stateInGap -= 1;
      socket.end();
      return;
    }
    if (route.kind === 'setup') {
      record.answered = true;
      return socket.end(rules.setupAnswer(setup));
    }
    if (route.kind === 'setup-write') {
      record.answered = true;
      record.bytes = request.length;
      if (state.refuseSetup) {
        state.refuseSetup = false;
        const reason = 'the settings file could not be written; nothing was changed';
        return socket.end(rules.setupAnswer(setup, { status: 500, reason }));
      }
      return socket.end(rules.setupAnswer(setup, rules.setupWrite(request, setup)));
    }
    if (route.kind === 'port') {
      record.answered = true;
      if (state.noOutputDevice) {
        return socket.end(rules.refusal('503 Service Unavailable', rules.noOutputDeviceReason(route.portValue)));
      }
      outputs.push(route.portValue);
    }
    // The page the answer sends: chosen only once the request is sure of its answer, so a failed
    // motion request leaves it as it was.
    let page = route.page;
    if (route.kind === 'ready') {
      if (page) state.page = page;
      socket.write(rules.READY_RESPONSE);
      if (state.readyGapMs) {
        state.readyInGap += 1;
        await new Promise((resolve) => setTimeout(resolve, state.readyGapMs));
        state.readyInGap -= 1;
      }
    }
    if (route.kind === 'motion') {
      state.motionInFlight += 1;
      state.maxMotionInFlight = Math.max(state.maxMotionInFlight, state.motionInFlight);
      try {
        const whole = rules.parseMotion(request, registers);
        record.registers = { ...registers };
        if (!whole) {
          socket.end(); // a request line cut short: no answer, whatever its line number
          return;
        }
        if (registers.lineNumber === 0) {
          for (const axis of ['x', 'y']) {
            if (!rules.lineHasKey(request, axis.toUpperCase())) continue;
            written[axis] = registers[axis];
            state.stated[axis] = true;
          }
        }
        if (registers.lineNumber !== 0) {
          if (rules.isRefusedMove(registers) || state.refuseNext) {
            state.refuseNext = false;
            socket.end(); // no answer: an empty reply
            return;
          }
          const delta = (a, b) => (a >= b ? a - b : b - a);
          const planned = delta(registers.x, registers.previousX) + delta(registers.y, registers.previousY);
          const stopsBefore = stops;
          const dx = delta(registers.x, registers.previousX);
          const signX = registers.x >= registers.previousX ? 1 : -1;
          const signY = registers.y >= registers.previousY ? 1 : -1;
          // Stop ends the move with `made` steps made (X first): it stands there, no answer.
          const stopped = (made) => {
            stoppedMove = { done: made, planned, stopped: true };
            registers.previousX = registers.x = (registers.previousX + signX * Math.min(made, dx) + 2 ** 32) % 2 ** 32;
            registers.previousY = registers.y =
              (registers.previousY + signY * Math.max(0, made - dx) + 2 ** 32) % 2 ** 32;
            running = null;
            socket.end();
          };
          stoppedMove = null;
          if (state.holding) {
            if (!running) running = { planned };
            await new Promise((resolve) => held.push(resolve));
            if (stops !== stopsBefore) return stopped(0);
            running = null;
          } else if (state.boxes && planned > 0) {
            // One box per step, X steps first: the stand-in keeps no step order.
            running = { planned };
            state.stepsDone = 0;
            for (let step = 1; step <= planned; step += 1) {
              const onX = step <= dx;
              const trace = onX ? (signX > 0 ? '0' : '1') : signY > 0 ? '2' : '3';
              await showBox('step', 'nDebug', trace, step);
              // The box up is shown before its step's byte: a Stop while it was up leaves it unmade.
              if (stops !== stopsBefore) return stopped(step - 1);
              state.stepsDone = step;
              if (state.linkOpen) {
                if (onX) written.x = (written.x + signX + 2 ** 32) % 2 ** 32;
                else written.y = (written.y + signY + 2 ** 32) % 2 ** 32;
              }
            }
            running = null;
          }
          if (state.linkOpen && !state.boxes) Object.assign(written, { x: registers.x, y: registers.y });
          registers.previousX = registers.x;
          registers.previousY = registers.y;
          page = 's';
        }
      } finally {
        state.motionInFlight -= 1;
      }
    }
    if (page) state.page = page;
    record.answered = true;
    socket.end(pageFile());
  }

  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let data = Buffer.alloc(0);
    let routed = false;
    socket.on('error', () => {});
    const route = () => {
      if (routed) return;
      routed = true;
      handle(socket, data.subarray(0, 1024));
    };
    socket.on('data', (chunk) => {
      if (routed) {
        strays.push(chunk.toString('latin1').split('\r')[0]);
        return;
      }
      data = Buffer.concat([data, chunk]);
      if (data.includes('\r\n\r\n') || data.length >= 1024) route();
    });
    // A connection that closes having sent nothing (a browser's preconnect it did not use) is
    // released with no answer, as the program does: it carried no request.
    socket.on('end', () => (data.length > 0 ? route() : socket.end()));
  });

  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        port: server.address().port,
        requests,
        strays,
        outputs,
        registers,
        written,
        state,
        setup,
        // Writes `settings` (by name) into the setup as one more browser would: each value as
        // text, a null removing its key.
        setSettings(settings) {
          for (const [key, value] of Object.entries(settings)) {
            if (value === null) delete setup.entries[key];
            else setup.entries[key] = String(value);
            setup.version += 1;
          }
        },
        // The program started again: registers and written position 0, a new start id; the last
        // run's record reports where it left the machine, `ended` as the program quit or not.
        restart(ended = 'unknown') {
          state.lastRun = { written: { ...written }, z: registers.z, line: registers.lineNumber, program: state.program, ended };
          Object.assign(state, { stated: { x: false, y: false }, program: '' });
          Object.assign(registers, rules.newRegisters());
          Object.assign(written, { x: 0, y: 0 });
          state.startId = newStartId();
          state.page = 's';
        },
        motionRequests: () => requests.filter((r) => r.route.kind === 'motion'),
        hold() {
          state.holding = true;
        },
        // Answers the held moves; with keepHolding the next ones are held again.
        release(keepHolding = false) {
          state.holding = keepHolding;
          while (held.length) held.shift()();
        },
        heldCount: () => held.length,
        boxUp: () => {
          const box = boxUp();
          return box && { serial: box.serial, kind: box.kind, caption: box.caption, text: box.text, step: box.step };
        },
        leaseAlive,
        close: () =>
          new Promise((done) => {
            state.holding = false;
            while (held.length) held.shift()();
            leaseUntil = Date.now() + 1e9; // every box closes now
            while (shown.length) shown[shown.length - 1].close();
            for (const socket of sockets) socket.destroy();
            server.close(done);
          }),
      });
    });
  });
}

module.exports = { startStandIn };
