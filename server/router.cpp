#include "server/router.h"

#include "motion/line_stepper.h"
#include "motion/request_parser.h"
#include "server/origin_guard.h"
#include "server/port_output.h"
#include "server/setup_request.h"

namespace {
// The motion route: parse, then move unless the line number is 0. A failure (a cut request line,
// a refused move, a move stopped by the end of the program) is never answered with the page
// that says a move was made: false, no answer.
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
    case MoveResult::Stopped:  // the program is ending
      break;
  }
  return false;
}

// The "?a" actions, chosen by byte 9.
void runAction(Os& os, int byte9) {
  switch (byte9) {
    case 'A':
      PortOutput(os, kParallelPort, 1);
      break;
    case 'c':
      PortOutput(os, kParallelPort, 2);
      break;
    case 'S':
      PortOutput(os, kParallelPort, 0);
      break;
    default:  // "1" does nothing; "V" chose its page before the route
      break;
  }
}
}  // namespace

bool isMotionRequest(const RequestBuffer& request) {
  return requestByte(request, 5) == 's';
}

bool changesMachine(const RequestBuffer& request) {
  if (isMotionRequest(request) || requestByte(request, 5) == 'u' ||
      isWindowRoute(requestByte(request, 5))) {
    return true;
  }
  const int byte9 = requestByte(request, 9);
  return requestByte(request, 5) == '?' && requestByte(request, 6) == 'a' &&
         (byte9 == 'A' || byte9 == 'c' || byte9 == 'S');
}

Routed routeRequest(MotionContext& motion, RegisterSink& shown, PagePath& pagePath,
                    WindowControls& controls, MachineSetup& setup, const RequestBuffer& request,
                    const OwnNames& own) {
  // Refused as a refused move is: closed unanswered, no register, field, step or output touched.
  if (changesMachine(request) && !mayChangeMachine(request.bytes, request.count, own)) {
    return Routed{Answer::None};
  }
  const int byte5 = requestByte(request, 5);
  const int byte9 = requestByte(request, 9);
  if (byte5 == 'q') return Routed{Answer::State};  // changes nothing, the page included
  if (byte5 == 'v') return Routed{Answer::Setup};
  if (byte5 == 'u') {
    std::string key;
    std::string value;
    if (readSetupWrite(request.bytes, request.count, key, value)) {
      writeSetting(motion.os, setup, key, value);
    } else {
      setup.lastChange = SetupChange::BadRequest;
    }
    return Routed{Answer::SetupWrite};
  }
  if (isWindowRoute(byte5)) {
    const WindowOutcome outcome = routeWindowRequest(motion.os, motion.boxes, controls, request);
    return outcome == WindowOutcome::Done ? Routed{Answer::State}
                                          : Routed{Answer::Refused, outcome};
  }

  // Byte 9 "V" chooses "C:\a" for every request; the route of byte 5 may choose again.
  char page = byte9 == 'V' ? 'a' : pagePath.letter();
  switch (byte5) {
    case ' ':
      page = 'a';
      break;
    case 'c':
      page = 'c';
      break;
    case 'x':
      break;
    case 's':
      if (!runMotionRequest(motion, shown, request, page)) return Routed{Answer::None};
      break;
    default:
      if (byte5 == '?' && requestByte(request, 6) == 'a') runAction(motion.os, byte9);
      break;
  }
  // Chosen only once the request is sure of its answer: a refused or cut motion request leaves
  // PagePath as it was, and a move ends on "C:\s" whatever requests nested in it chose.
  pagePath.choose(page);
  return Routed{byte5 == 'x' ? Answer::ReadyThenPage : Answer::Page};
}
