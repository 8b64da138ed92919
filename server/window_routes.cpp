/*
 * Carries out the window routes. Each handler takes what argument it needs from the request path,
 * acts on the boxes, the hold or the window's controls, and returns a WindowOutcome; refusalStatus
 * and refusalReason put a refusal into words. Arguments and the window's state are checked before
 * anything is changed, so a refused open leaves the port name field alone. Release is the
 * exception: it goes ahead whatever its argument looks like.
 */
#include "server/window_routes.h"

#include <string>

#include "server/percent_decode.h"

// Scans the raw bytes, so an escaped space or "&" (%20, %26) does not end the path. With "&" as an
// end, "/k?12&x=1" still gives the argument 12. `end` is set only on true.
bool pathEnd(const RequestBuffer& request, std::size_t from, std::size_t& end) {
  for (std::size_t i = from; i < request.count; ++i) {
    const int byte = requestByte(request, i);
    if (byte == ' ' || byte == '&') {
      end = i;
      return true;
    }
    if (byte == '\r' || byte == '\n') return false;
  }
  return false;
}

namespace {
// The room of inputCom: a name of more characters could not be typed there.
constexpr std::size_t kPortNameMax = 5;

// The decimal number after "?": digits only, up to the end of the path, at most `max`.
bool readNumberArgument(const RequestBuffer& request, std::uint64_t max, std::uint64_t& number) {
  std::size_t end = 0;
  // In "GET /k?42 HTTP/1.1" byte 6 is the "?" and the path ends at 9, which leaves the digits at 7
  // and 8. No digits at all is refused. Nineteen digits stay below 2^64 (about 1.8 * 10^19), so
  // the sum in the loop cannot wrap around.
  if (requestByte(request, 6) != '?' || !pathEnd(request, kArgumentStart, end) ||
      end == kArgumentStart || end - kArgumentStart > 19) {
    return false;
  }
  number = 0;
  for (std::size_t i = kArgumentStart; i < end; ++i) {
    const int byte = requestByte(request, i);
    if (byte < '0' || byte > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(byte - '0');
  }
  // The digit limit alone does not keep to `max`: 4294967296 has only ten digits but is one too
  // many for a token.
  return number <= max;
}

// The hold's token of "g" and "n": none (0) without "?", else a 32-bit number.
bool readToken(const RequestBuffer& request, HoldToken& token) {
  token = 0;
  // A space right after the letter means no argument. "?0" gives the same token as that, 0.
  if (requestByte(request, 6) == ' ') return true;
  // Read as 64 bits and checked against the 32-bit limit before the cast, so a number too large is
  // refused and not cut down to some other hold's token.
  std::uint64_t number = 0;
  if (!readNumberArgument(request, 0xFFFFFFFFu, number)) return false;
  token = static_cast<HoldToken>(number);
  return true;
}

// The port name after "?", percent escapes decoded. False for a name inputCom could not hold:
// more than five characters, or a byte that is no printable ASCII character.
bool readPortName(const RequestBuffer& request, std::string& name) {
  std::size_t end = 0;
  if (!pathEnd(request, kArgumentStart, end)) return false;
  if (!percentDecode(request.bytes + kArgumentStart, end - kArgumentStart, name)) return false;
  // The length counts after decoding: "COM%31" is six bytes in the path but the four characters
  // COM1.
  if (name.size() > kPortNameMax) return false;
  for (const char c : name) {
    // As a plain char a byte above 0x7F may be negative, so the range is checked unsigned.
    // Refusing control bytes also keeps out a decoded zero byte, which would end the name early
    // where it is passed on as a C string.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}
}  // namespace

WindowOutcome closeBoxRequest(Os& os, ModalBoxes& boxes, WindowControls&,
                              const RequestBuffer& request) {
  std::uint64_t serial = 0;
  // The limit is the largest 64-bit number, so here only the digit check bounds the serial.
  if (!readNumberArgument(request, ~std::uint64_t{0}, serial)) return WindowOutcome::BadRequest;
  switch (closeBox(os, boxes, serial)) {
    case CloseResult::Closed:
      return WindowOutcome::Done;
    case CloseResult::NoSuchBox:
      return WindowOutcome::NoSuchBox;
    case CloseResult::NotFound:
      return WindowOutcome::BoxUnreachable;
  }
  return WindowOutcome::NoSuchBox;
}

WindowOutcome holdRequest(Os& os, ModalBoxes& boxes, WindowControls&,
                          const RequestBuffer& request) {
  HoldToken token = 0;
  if (!readToken(request, token)) return WindowOutcome::BadRequest;
  switch (holdToRun(os, boxes, token)) {
    case Renewal::Renewed:
      return WindowOutcome::Done;
    case Renewal::Unnamed:
      return WindowOutcome::HoldUnnamed;
    case Renewal::Spent:
      return WindowOutcome::HoldReleased;
  }
  // A result the switch does not name is answered as a refusal, never as a renewed hold.
  return WindowOutcome::HoldReleased;
}

WindowOutcome releaseRequest(Os&, ModalBoxes& boxes, WindowControls&,
                             const RequestBuffer& request) {
  // Whatever follows the letter, a release ends the hold: it is the safe direction.
  HoldToken token = 0;
  // "/n?12x" is released with token 0, just like "/n".
  if (!readToken(request, token)) token = 0;
  releaseHold(boxes.hold, token);
  return WindowOutcome::Done;
}

WindowOutcome openLinkRequest(Os&, ModalBoxes& boxes, WindowControls& controls,
                              const RequestBuffer& request) {
  std::string name;
  // Three forms: "/o?COM3" types the name first, "/o" takes the field as it stands, and any other
  // byte after the letter is a bad request.
  const bool named = requestByte(request, 6) == '?';
  if (named && !readPortName(request, name)) return WindowOutcome::BadRequest;
  if (!named && requestByte(request, 6) != ' ') return WindowOutcome::BadRequest;
  // An open link is reported before a box that is up, so with both the refusal names the link.
  if (!controls.facts().openEnabled) return WindowOutcome::LinkOpen;
  if (windowBoxOpen(boxes)) return WindowOutcome::WindowBusy;
  // The name must be in the field before the press, which takes it from there.
  if (named) controls.typePortName(name.c_str());
  controls.pressOpenLink();
  return WindowOutcome::Done;
}

WindowOutcome closeLinkRequest(Os&, ModalBoxes&, WindowControls& controls, const RequestBuffer&) {
  // "!" is the safe direction: it acts also while a box of the window's own is up.
  if (!controls.facts().closeEnabled) return WindowOutcome::LinkClosed;
  controls.pressCloseLink();
  return WindowOutcome::Done;
}

// 409 is the default, for well-formed requests that the present state of the machine rules out. A
// new outcome gets it too unless it has a case of its own.
const char* refusalStatus(WindowOutcome outcome) {
  switch (outcome) {
    case WindowOutcome::BadRequest:
    case WindowOutcome::BadProgram:
      return "400 Bad Request";
    case WindowOutcome::BoxUnreachable:
      return "500 Internal Server Error";
    default:
      return "409 Conflict";
  }
}

// Returns string literals, so the caller may keep the pointer. There is no default: a new outcome
// needs its case here, or its reason is empty.
const char* refusalReason(WindowOutcome outcome) {
  switch (outcome) {
    case WindowOutcome::Done:
      return "";
    case WindowOutcome::NoSuchBox:
      return "no box of that number is up";
    case WindowOutcome::BoxUnreachable:
      return "the box is up but its window was not found";
    case WindowOutcome::LinkOpen:
      return "the link is open: > is disabled";
    case WindowOutcome::LinkClosed:
      return "the link is closed: ! is disabled";
    case WindowOutcome::WindowBusy:
      return "a box of the window is up: close it first";
    case WindowOutcome::HoldReleased:
      return "that hold was released";
    case WindowOutcome::HoldUnnamed:
      return "a renewal names its hold: /g?NUMBER, a fresh number for each press";
    case WindowOutcome::BadRequest:
      return "no box or hold number, or a port name of more than 5 characters or not plain text";
    case WindowOutcome::BadProgram:
      return "a program is named by the 16 hex digits of its hash: /i?<hash>";
    case WindowOutcome::MoveRunning:
      return "a move is running: a run starts between moves";
  }
  return "";
}
