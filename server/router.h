// Request routing: fixed byte positions of a request choose its route, one row of a table that
// names the route's bytes, its guard and its handler. The router decides what the answer is; it
// never touches the connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/register_sink.h"
#include "motion/step_output.h"
#include "server/origin_guard.h"
#include "server/own_names.h"
#include "server/page_path.h"
#include "server/request_buffer.h"
#include "server/window_controls.h"
#include "server/window_routes.h"
#include "setup/machine_setup.h"

// The fixed answer of the "x" route; its terminating zero is not sent.
constexpr char ReadyResponse[] =
    "HTTP/1.1 200 OK\r\nContent-Length:4\r\nContent-Type:text/html\r\n\r\ngata";
constexpr std::size_t kReadyResponseSize = sizeof ReadyResponse - 1;
static_assert(kReadyResponseSize == 65, "the fixed answer is 65 bytes");

// What a request is answered with before its connection ends.
enum class Answer {
  None,            // nothing: a motion request cut short before its "\r", or a refused move
  Page,            // the page file PagePath names
  ReadyThenPage,   // ReadyResponse, then the page file (the "x" route)
  State,           // the state answer (the "q" route, and the window routes that acted), built
                   // from the records when it is sent
  Setup,           // the whole setup store (the "v" route)
  SetupWrite,      // the outcome of the write just routed (the "u" route), Routed::setupChange
  Refused,         // 403 with the reason (refusalAnswer): the head did not allow the route
  WindowRefused,   // a window route that could not act now: its status and reason
  NoOutputDevice,  // 503 with the reason (noOutputDeviceReason): an output with nothing to switch
};

// The router's answer, and what the answer needs to tell of how the route ended.
struct Routed {
  Answer answer = Answer::None;
  Verdict verdict;                                   // Refused: the judgement that refused it
  WindowOutcome window = WindowOutcome::Done;        // WindowRefused: why it could not act
  SetupChange setupChange = SetupChange::Unchanged;  // SetupWrite: the write's outcome
  bool dropsHeld = false;    // the held motion requests are closed unanswered (Stop)
  std::uint16_t output = 0;  // NoOutputDevice: the value not written
};

// The records a route works on, all owned by the program; one per server, handed to the router
// with each request.
struct RouteContext {
  MotionContext& motion;     // moves, the boxes and hold, and the system every route uses
  RegisterSink& shown;       // where a motion request shows the registers it sets
  PagePath& pagePath;        // the page that answers page requests
  WindowControls& controls;  // the window's port name and link buttons
  MachineSetup& setup;       // the setup "u" writes and "v" reads
  const OwnNames& own;       // the PC's DNS names, which the guards accept in Host
};

// Who may ask for a route. A route that changes the machine (moves it, sets a register or the
// written position, switches an output, writes its setup, closes a box, holds, opens or closes
// the link) names Guard::Change and nothing more: judgeChange decides for every such route alike.
enum class Guard {
  None,    // any request: pages and the ready answer are served whatever the head says
  Host,    // only a Host DNS rebinding cannot forge (judgeStateRequest): it tells the machine's
           // state or setup
  Change,  // only the program's own pages or programs that are no browser (judgeChange)
};

// A route's work once its guard has let the request through: what it does and its answer. Page
// answers choose PagePath; every other answer leaves it as it is.
using RouteHandler = Routed (*)(RouteContext& context, const RequestBuffer& request);

// One route. A request takes the first row whose bytes it holds: `from5` from byte 5 on, and
// when `byte9` is set, one of its characters at byte 9.
struct RouteRow {
  const char* name;     // as the routing cases shared with the pages' tests name it
  const char* from5;    // "" for the last row, which takes every request no other row took
  const char* byte9;    // nullptr: any byte 9, or none
  Guard guard;          // judged before the handler runs; a refusal touches nothing
  RouteHandler handle;  // runs only for a request its guard obeys
  bool move;            // a move: held while another one runs (isMotionRequest)
};

// The row of `request`'s route.
const RouteRow& routeOf(const RequestBuffer& request);

// True for a request that asks for a move: byte 5 "s" (GET /style.css too).
bool isMotionRequest(const RequestBuffer& request);

// Acts on `request` as its route's row says (a move, a port output, a window's button, a setup
// write, the page to answer with) and returns its answer. An output the program has no device
// for is answered NoOutputDevice, logged once, and leaves PagePath. A request whose route's guard
// (with the PC's names) refuses its head is answered Refused and touches nothing; so is one cut
// short in its request line (no "\r"), but with no answer. PagePath changes only when there is a
// page answer: the routes that answer with JSON ("q", "u", "v", the window's and "i") leave it as
// it is, whatever byte 9 holds. Their letters matched no route before, no page requests them by
// itself, and no path a browser or crawler asks for on its own (favicon.ico,
// apple-touch-icon.png, robots.txt, .well-known/) begins with one.
Routed routeRequest(RouteContext& context, const RequestBuffer& request);
