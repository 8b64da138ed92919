#include "server/router.h"

#include "motion/line_stepper.h"
#include "motion/request_parser.h"
#include "server/page_sender.h"
#include "server/socket_io.h"

namespace {
enum class Outcome { Answer, CloseUnanswered };

// The motion route: parse, then move unless the line number is 0. A failure (a cut request line,
// a refused move, a move stopped by the end of the program) is never answered with the page
// that says a move was made.
Outcome runMotionRequest(MotionContext& motion, const RequestBuffer& request, WindowHandle window,
                         char& page) {
  const bool wholeLine =
      parseMotionRequest(request.bytes, request.count, motion.state, motion.os, window);
  if (!wholeLine) {
    withdrawTarget(motion.state, motion.os, window);
    return Outcome::CloseUnanswered;
  }
  if (motion.state.lineNumber == 0) {
    takeStatedPosition(motion.tally, motion.state,
                       requestLineHasKey(request.bytes, request.count, 'X'),
                       requestLineHasKey(request.bytes, request.count, 'Y'));
    return Outcome::Answer;
  }
  switch (moveLine(motion)) {
    case MoveResult::Moved:
      page = 's';
      return Outcome::Answer;
    case MoveResult::Refused:
      withdrawTarget(motion.state, motion.os, window);
      return Outcome::CloseUnanswered;
    case MoveResult::Stopped:  // the program is ending
      break;
  }
  return Outcome::CloseUnanswered;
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

void PortOutput(Os& os, std::uint16_t port, std::uint16_t value) {
  if (os.hasPortOutput()) os.portOut(port, value);
}

bool isMotionRequest(const RequestBuffer& request) {
  return requestByte(request, 5) == 's';
}

bool isStateRequest(const RequestBuffer& request) {
  return requestByte(request, 5) == 'q';
}

ConnectionEnd routeRequest(MotionContext& motion, PagePath& pagePath, const RequestBuffer& request,
                           WindowHandle window) {
  Os& os = motion.os;
  const SocketHandle socket = request.socket;
  const int byte5 = requestByte(request, 5);
  const int byte9 = requestByte(request, 9);
  SendBudget budget;

  // Byte 9 "V" chooses "C:\a" for every request; the route of byte 5 may choose again.
  char page = byte9 == 'V' ? 'a' : pagePath.letter();
  switch (byte5) {
    case ' ':
      page = 'a';
      break;
    case 'c':
      page = 'c';
      break;
    case 'x':  // ReadyResponse goes out ahead of the page, below
      break;
    case 's':
      if (runMotionRequest(motion, request, window, page) == Outcome::CloseUnanswered) {
        return endConnection(os, socket);
      }
      break;
    default:
      if (byte5 == '?' && requestByte(request, 6) == 'a') runAction(os, byte9);
      break;
  }
  // Chosen only once the request is sure of its answer: a refused or cut motion request leaves
  // PagePath as it was, and a move ends on "C:\s" whatever requests nested in it chose.
  pagePath.choose(page);
  if (byte5 == 'x' && !sendAll(os, socket, ReadyResponse, kReadyResponseSize, budget)) {
    return endConnection(os, socket);  // the page would follow a cut answer
  }
  return sendPage(os, pagePath, socket, budget);
}
