#include "server/router.h"

#include "motion/line_stepper.h"
#include "motion/request_parser.h"
#include "server/port_output.h"
#include "server/setup_request.h"

namespace {
// The motion route: parse, then move unless the line number is 0. A failure (a cut request line,
// a refused move, a move cut short by the end of the program or by a device that took no byte)
// is never answered with the page that says a move was made: false, no answer.
bool runMotionRequest(MotionContext& motion, RegisterSink& shown, const RequestBuffer& request,
                      char& page) {
  const bool wholeLine =
      parseMotionRequest(request.bytes, request.count, motion.state, motion.os, shown);
  if (!wholeLine) {
    withdrawTarget(motion.state, shown);
    return false;
  }
  if (motion.state.lineNumber == 0) {
    takeStatedPosition(motion.tally, motion.state,
                       requestLineHasKey(request.bytes, request.count, 'X'),
                       requestLineHasKey(request.bytes, request.count, 'Y'));
    return true;
  }
  switch (moveLine(motion)) {
    case MoveResult::Moved:
      page = 's';
      return true;
    case MoveResult::Refused:
      withdrawTarget(motion.state, shown);
      return false;
    case MoveResult::Stopped:   // the program is ending
    case MoveResult::LinkLost:  // cut short: the machine is not at the target
      break;
  }
  return false;
}

// Whether the request line ends ("\r") within the bytes held.
bool requestLineEnded(const RequestBuffer& request) {
  for (std::size_t i = 0; i < request.count; ++i) {
    if (request.bytes[i] == '\r') return true;
  }
  return false;
}

// The "?a" outputs, chosen by byte 9 ("A", "c" or "S").
void runAction(Os& os, int byte9) {
  PortOutput(os, kParallelPort, byte9 == 'A' ? 1 : byte9 == 'c' ? 2 : 0);
}
}  // namespace

Route routeOf(const RequestBuffer& request) {
  switch (requestByte(request, 5)) {
    case ' ':
      return Route::Panel;
    case 'c':
      return Route::Settings;
    case 'x':
      return Route::Ready;
    case 's':
      return Route::Motion;
    case 'q':
      return Route::State;
    case 'v':
      return Route::SetupRead;
    case 'u':
      return Route::SetupWrite;
    case kCloseBoxRoute:
    case kHoldRoute:
    case kReleaseRoute:
    case kOpenLinkRoute:
    case kCloseLinkRoute:
      return Route::Window;
    case '?': {
      const int byte9 = requestByte(request, 9);
      if (requestByte(request, 6) == 'a' && (byte9 == 'A' || byte9 == 'c' || byte9 == 'S')) {
        return Route::Output;
      }
      return Route::Other;
    }
    default:
      return Route::Other;
  }
}

Guard guardOf(Route route) {
  switch (route) {
    case Route::Motion:
    case Route::Output:
    case Route::SetupWrite:
    case Route::Window:
      return Guard::Change;
    case Route::State:
    case Route::SetupRead:
      return Guard::Host;
    case Route::Panel:
    case Route::Settings:
    case Route::Ready:
    case Route::Other:
      break;
  }
  return Guard::None;
}

bool isMotionRequest(const RequestBuffer& request) {
  return routeOf(request) == Route::Motion;
}

Routed routeRequest(MotionContext& motion, RegisterSink& shown, PagePath& pagePath,
                    WindowControls& controls, MachineSetup& setup, const RequestBuffer& request,
                    const OwnNames& own) {
  const Route route = routeOf(request);
  // The one judgement every guarded route goes through; a refusal touches no register, field,
  // step, output or page.
  Verdict verdict;
  switch (guardOf(route)) {
    case Guard::Change:
      verdict = judgeChange(request.bytes, request.count, own);
      break;
    case Guard::Host:
      verdict = judgeStateRequest(request.bytes, request.count, own);
      break;
    case Guard::None:
      break;
  }
  if (!verdict.obeyed()) {
    // A request cut short in its request line is broken, not foreign: it gets no answer, as a
    // cut motion request does.
    if (verdict.refusal == Refusal::HeadCut && !requestLineEnded(request)) return Routed{};
    return Routed{Answer::Refused, verdict};
  }
  // These leave PagePath as it is.
  if (route == Route::State) return Routed{Answer::State, {}};  // changes nothing
  if (route == Route::SetupRead) return Routed{Answer::Setup, {}};
  if (route == Route::SetupWrite) {
    std::string key;
    std::string value;
    if (readSetupWrite(request.bytes, request.count, key, value)) {
      writeSetting(motion.os, setup, key, value);
    } else {
      setup.lastChange = SetupChange::BadRequest;
    }
    return Routed{Answer::SetupWrite, {}};
  }
  if (route == Route::Window) {
    const WindowOutcome outcome = routeWindowRequest(motion.os, motion.boxes, controls, request);
    return outcome == WindowOutcome::Done ? Routed{Answer::State, {}}
                                          : Routed{Answer::WindowRefused, {}, outcome};
  }

  // Byte 9 "V" chooses "C:\a" for every request; the route may choose again.
  const int byte9 = requestByte(request, 9);
  char page = byte9 == 'V' ? 'a' : pagePath.letter();
  switch (route) {
    case Route::Panel:
      page = 'a';
      break;
    case Route::Settings:
      page = 'c';
      break;
    case Route::Motion:
      if (!runMotionRequest(motion, shown, request, page)) return Routed{};
      break;
    case Route::Output:
      runAction(motion.os, byte9);
      break;
    case Route::Ready:
    case Route::State:
    case Route::SetupRead:
    case Route::SetupWrite:
    case Route::Window:
    case Route::Other:
      break;
  }
  // Chosen only once the request is sure of its answer: a refused or cut motion request leaves
  // PagePath as it was, and a move ends on "C:\s" whatever requests nested in it chose.
  pagePath.choose(page);
  return Routed{route == Route::Ready ? Answer::ReadyThenPage : Answer::Page, {}};
}
