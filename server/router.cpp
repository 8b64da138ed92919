#include "server/router.h"

#include <cstring>
#include <iterator>
#include <string>

#include "motion/line_stepper.h"
#include "motion/request_parser.h"
#include "server/port_output.h"
#include "server/program_route.h"
#include "server/setup_request.h"

namespace {
// Byte 9 "V" chooses "C:\a" for every request answered with a page, unless its route chooses a
// page of its own.
char pageByByte9(const RouteContext& context, const RequestBuffer& request) {
  return requestByte(request, 9) == 'V' ? 'a' : context.pagePath.letter();
}

// Chosen only once the request is sure of its answer: a refused or cut motion request leaves
// PagePath as it was, and a move ends on "C:\s" whatever requests nested in it chose.
Routed pageAnswer(RouteContext& context, char page, Answer answer = Answer::Page) {
  context.pagePath.choose(page);
  return Routed{answer, {}};
}

Routed panelRoute(RouteContext& context, const RequestBuffer&) {
  return pageAnswer(context, 'a');
}

Routed settingsRoute(RouteContext& context, const RequestBuffer&) {
  return pageAnswer(context, 'c');
}

Routed readyRoute(RouteContext& context, const RequestBuffer& request) {
  return pageAnswer(context, pageByByte9(context, request), Answer::ReadyThenPage);
}

Routed currentPageRoute(RouteContext& context, const RequestBuffer& request) {
  return pageAnswer(context, pageByByte9(context, request));
}

// Parses, then moves unless the line number is 0. A failure (a cut request line, a refused move,
// a move cut short by the end of the program, by a device that took no byte or by Stop) is never
// answered with the page that says a move was made: no answer.
Routed motionRoute(RouteContext& context, const RequestBuffer& request) {
  MotionContext& motion = context.motion;
  const bool wholeLine =
      parseMotionRequest(request.bytes, request.count, motion.state, motion.os, context.shown);
  if (!wholeLine) {
    withdrawTarget(motion.state, context.shown);
    return Routed{};
  }
  if (motion.state.lineNumber == 0) {
    takeStatedPosition(motion.tally, motion.state,
                       requestLineHasKey(request.bytes, request.count, 'X'),
                       requestLineHasKey(request.bytes, request.count, 'Y'));
    return pageAnswer(context, pageByByte9(context, request));
  }
  switch (moveLine(motion)) {
    case MoveResult::Moved:
      return pageAnswer(context, 's');
    case MoveResult::Refused:
      withdrawTarget(motion.state, context.shown);
      break;
    case MoveResult::Stopped:
      // The operator ended it where it stands: later moves plan from there, and the window's
      // X and Y show it.
      withdrawTarget(motion.state, context.shown);
      break;
    case MoveResult::Ending:    // the program is ending
    case MoveResult::LinkLost:  // cut short: the machine is not at the target
      break;
  }
  return Routed{};
}

// Stop: the running move ends at the box that is up, and the moves held behind it are dropped
// unanswered, as though they were never sent: the operator wants the machine still, and a held
// move would start the moment the stopped one had ended. With no move running there is nothing
// to end but the held ones. Answered with the state either way: Stop is the safe direction.
Routed stopRoute(RouteContext& context, const RequestBuffer&) {
  stopMove(context.motion);
  Routed routed{Answer::State, {}};
  routed.dropsHeld = true;
  return routed;
}

// The "?a" outputs, chosen by byte 9 ("A", "c" or "S"). Without an output device nothing is
// switched, and the page, which would say it was, is not the answer: the refusal is, and the log
// tells it too, since a run's output may matter more than its moves (a spindle that never
// started).
Routed outputRoute(RouteContext& context, const RequestBuffer& request) {
  const int byte9 = requestByte(request, 9);
  const std::uint16_t value = byte9 == 'A' ? 1 : byte9 == 'c' ? 2 : 0;
  if (!PortOutput(context.motion.os, kParallelPort, value)) {
    context.motion.os.logLine(noOutputDeviceReason(value));
    Routed refused{Answer::NoOutputDevice, {}};
    refused.output = value;
    return refused;
  }
  return pageAnswer(context, pageByByte9(context, request));
}

Routed stateRoute(RouteContext&, const RequestBuffer&) {
  return Routed{Answer::State, {}};
}

Routed setupReadRoute(RouteContext&, const RequestBuffer&) {
  return Routed{Answer::Setup, {}};
}

Routed setupWriteRoute(RouteContext& context, const RequestBuffer& request) {
  Routed routed{Answer::SetupWrite, {}};
  std::string key;
  std::string value;
  routed.setupChange = readSetupWrite(request.bytes, request.count, key, value)
                           ? writeSetting(context.motion.os, context.setup, key, value)
                           : SetupChange::BadRequest;
  return routed;
}

// A window route, and the program route, answer with the state once they have acted, else with
// why they could not.
Routed windowAnswer(WindowOutcome outcome) {
  if (outcome == WindowOutcome::Done) return Routed{Answer::State, {}};
  Routed refused{Answer::WindowRefused, {}};
  refused.window = outcome;
  return refused;
}

template <WindowOutcome (*act)(Os&, ModalBoxes&, WindowControls&, const RequestBuffer&)>
Routed windowRoute(RouteContext& context, const RequestBuffer& request) {
  return windowAnswer(act(context.motion.os, context.motion.boxes, context.controls, request));
}

Routed programRoute(RouteContext& context, const RequestBuffer& request) {
  return windowAnswer(routeProgramRequest(context.motion, context.setup, request));
}

// Every route, by its bytes from byte 5 on. The last row takes every other request, "?a1" and
// requests shorter than 6 bytes included.
constexpr RouteRow kRoutes[] = {
    {"panel", " ", nullptr, Guard::None, panelRoute, false},        // PagePath becomes C:\a
    {"settings", "c", nullptr, Guard::None, settingsRoute, false},  // C:\c
    {"ready", "x", nullptr, Guard::None, readyRoute, false},        // ReadyResponse, the page
    // The registers, then a move unless the line is 0; GET /style.css too.
    {"motion", "s", nullptr, Guard::Change, motionRoute, true},
    {"state", "q", nullptr, Guard::Host, stateRoute, false},
    {"port", "?a", "AcS", Guard::Change, outputRoute, false},  // the parallel-port output
    {"setup", "v", nullptr, Guard::Host, setupReadRoute, false},
    // One key of the setup (steps per mm, limits, outputs and work zero say where later moves go).
    {"setup-write", "u", nullptr, Guard::Change, setupWriteRoute, false},
    // The window's routes: close the box up, hold to run and let go.
    {"close-box", kCloseBoxRoute, nullptr, Guard::Change, windowRoute<closeBoxRequest>, false},
    {"hold", kHoldRoute, nullptr, Guard::Change, windowRoute<holdRequest>, false},
    {"release", kReleaseRoute, nullptr, Guard::Change, windowRoute<releaseRequest>, false},
    // ">" and "!".
    {"open-link", kOpenLinkRoute, nullptr, Guard::Change, windowRoute<openLinkRequest>, false},
    {"close-link", kCloseLinkRoute, nullptr, Guard::Change, windowRoute<closeLinkRequest>, false},
    {"stop", kStopRoute, nullptr, Guard::Change, stopRoute, false},  // ends the move now
    // A run's start names its program (server/program_route.h).
    {"program", kProgramRoute, nullptr, Guard::Change, programRoute, false},
    {"none", "", nullptr, Guard::None, currentPageRoute, false},
};

static_assert(kRoutes[std::size(kRoutes) - 1].from5[0] == '\0', "the last row takes the rest");

bool holds(const RouteRow& row, const RequestBuffer& request) {
  const std::size_t length = std::strlen(row.from5);
  for (std::size_t i = 0; i < length; ++i) {
    if (requestByte(request, 5 + i) != static_cast<unsigned char>(row.from5[i])) return false;
  }
  if (row.byte9 == nullptr) return true;
  const int byte9 = requestByte(request, 9);
  return byte9 > 0 && std::strchr(row.byte9, byte9) != nullptr;
}

// The one judgement every guarded route goes through.
Verdict judge(Guard guard, const RequestBuffer& request, const OwnNames& own) {
  switch (guard) {
    case Guard::Change:
      return judgeChange(request.bytes, request.count, own);
    case Guard::Host:
      return judgeStateRequest(request.bytes, request.count, own);
    case Guard::None:
      break;
  }
  return Verdict{};
}

// Whether the request line ends ("\r") within the bytes held.
bool requestLineEnded(const RequestBuffer& request) {
  return std::memchr(request.bytes, '\r', request.count) != nullptr;
}
}  // namespace

const RouteRow& routeOf(const RequestBuffer& request) {
  for (const RouteRow& row : kRoutes) {
    if (holds(row, request)) return row;
  }
  return kRoutes[std::size(kRoutes) - 1];
}

bool isMotionRequest(const RequestBuffer& request) {
  return routeOf(request).move;
}

Routed routeRequest(RouteContext& context, const RequestBuffer& request) {
  const RouteRow& route = routeOf(request);
  Routed refused{Answer::Refused, judge(route.guard, request, context.own)};
  if (!refused.verdict.obeyed()) {
    // A request cut short in its request line is broken, not foreign: it gets no answer, as a
    // cut motion request does.
    if (refused.verdict.refusal == Refusal::HeadCut && !requestLineEnded(request)) return Routed{};
    return refused;
  }
  return route.handle(context, request);
}
