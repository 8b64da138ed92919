// Request routing: fixed byte positions of a request choose the page, a move, a fixed answer, the
// state answer or a port output. The router decides what the answer is; it never touches the
// connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/register_sink.h"
#include "motion/step_output.h"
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
  Refused,        // a window route that could not act: its status and reason
};

// A request's answer, and for Answer::Refused why.
struct Routed {
  Answer answer = Answer::None;
  WindowOutcome refusal = WindowOutcome::Done;
};

// True for a request that asks for a move: byte 5 "s" (GET /style.css too).
bool isMotionRequest(const RequestBuffer& request);

// True for a request that would change the machine: a motion request (a move, or the position
// set without one), a "?a" request whose byte 9 switches the port output, a write to the
// machine's setup (byte 5 "u": its steps per mm, limits, outputs and work zero say where later
// moves go), or a window route (closing a box, holding, releasing, opening or closing the link).
bool changesMachine(const RequestBuffer& request);

// Acts on `request` as its bytes 5, 6 and 9 say (a move, a port output, the page to answer with)
// and returns its answer; the registers a motion request sets go to `shown`. Byte 5 "q" asks for
// the state answer and does nothing else: PagePath stays as it is, whatever byte 9 holds. That
// letter matched no route before, no page requests it, and no path a browser or crawler asks for
// by itself (favicon.ico, apple-touch-icon.png, robots.txt, .well-known/) begins with it; so
// were "u" (one key of the setup written, to `setup`) and "v" (the setup read), which leave
// PagePath as it is too. A
// request that changes the machine and whose head does not allow it (mayChangeMachine, with the
// PC's `own` names) is refused: no answer, nothing touched; the state answer, which changes
// nothing, never is. PagePath changes only when there is an answer. The window routes
// (routeWindowRequest, on `controls`) leave PagePath as it is, byte 9 too.
Routed routeRequest(MotionContext& motion, RegisterSink& shown, PagePath& pagePath,
                    WindowControls& controls, MachineSetup& setup, const RequestBuffer& request,
                    const OwnNames& own);
