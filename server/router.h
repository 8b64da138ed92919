// Request routing: fixed byte positions of a request choose the page, a move, a fixed answer, the
// state answer or a port output. The router decides what the answer is; it never touches the
// connection.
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
  None,           // nothing: a motion request cut short before its "\r", or a refused move
  Page,           // the page file PagePath names
  ReadyThenPage,  // ReadyResponse, then the page file (the "x" route)
  State,          // the state answer (the "q" route, and the window routes that acted), built
                  // from the records when it is sent
  Setup,          // the whole setup store (the "v" route)
  SetupWrite,     // the outcome of the write just routed (the "u" route), MachineSetup::lastChange
  Refused,        // 403 with the reason (refusalAnswer): the head did not allow the route
  WindowRefused,  // a window route that could not act now: its status and reason
};

// The router's answer; for Answer::Refused the judgement that refused it, for
// Answer::WindowRefused why the window route could not act.
struct Routed {
  Answer answer = Answer::None;
  Verdict verdict;
  WindowOutcome window = WindowOutcome::Done;
};

// What a request does, by its bytes 5, 6 and 9.
enum class Route {
  Panel,       // byte 5 " ": PagePath becomes C:\a
  Settings,    // "c": PagePath becomes C:\c
  Ready,       // "x": ReadyResponse, then the page
  Motion,      // "s" (GET /style.css too): the registers, then a move unless the line is 0
  State,       // "q": the state answer
  Output,      // "?a" with byte 9 "A", "c" or "S": the parallel-port output
  SetupRead,   // "v": the machine's setup as the program keeps it
  SetupWrite,  // "u": one key of the setup written (steps per mm, limits, outputs and work zero
               // say where later moves go)
  Window,      // "k", "g", "n", "o", "j": close the box up, hold, release, ">" and "!"
  Other,       // anything else, "?a1" included: the current page
};

// Who may ask for a route. A route that changes the machine (moves it, sets a register or the
// written position, switches an output, writes its setup, closes a box, holds, opens or closes
// the link) names Guard::Change and nothing more:
// judgeChange decides for every such route alike.
enum class Guard {
  None,    // any request: pages and the ready answer are served whatever the head says
  Host,    // only a Host DNS rebinding cannot forge (judgeStateRequest): it tells the machine's
           // state or setup
  Change,  // only the program's own pages or programs that are no browser (judgeChange)
};

Route routeOf(const RequestBuffer& request);
Guard guardOf(Route route);

// True for a request that asks for a move: byte 5 "s" (GET /style.css too).
bool isMotionRequest(const RequestBuffer& request);

// Acts on `request` as its bytes 5, 6 and 9 say (a move, a port output, the page to answer with)
// and returns its answer; the registers a motion request sets go to `shown`. Byte 5 "q" asks for
// the state answer and does nothing else: PagePath stays as it is, whatever byte 9 holds. That
// letter matched no route before, no page requests it, and no path a browser or crawler asks for
// by itself (favicon.ico, apple-touch-icon.png, robots.txt, .well-known/) begins with it; so
// were "u" (one key of the setup written, to `setup`) and "v" (the setup read), which leave
// PagePath as it is too; so do the window's routes (routeWindowRequest, on `controls`), whatever
// byte 9 holds. A request whose route's guard (with the PC's `own` names) refuses its head is
// answered Refused and touches nothing; so is one cut short in its request line (no "\r"), but
// with no answer. PagePath changes only when there is a page answer.
Routed routeRequest(MotionContext& motion, RegisterSink& shown, PagePath& pagePath,
                    WindowControls& controls, MachineSetup& setup, const RequestBuffer& request,
                    const OwnNames& own);
