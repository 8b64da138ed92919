// The routes that do from a browser what the operator does at the window: close the box that is
// up, hold to run, and press ">" or "!". Each changes the machine, so the origin rule guards it,
// and each answers with the state answer once it has acted, or with a refusal that says why not.
//
// Their byte-5 letters matched no route before, no page requests them by itself, and no path a
// browser or crawler asks for on its own (favicon.ico, apple-touch-icon.png, robots.txt,
// sitemap.xml, .well-known/, browserconfig.xml) begins with one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/modal_boxes.h"
#include "server/request_buffer.h"
#include "server/window_controls.h"

constexpr char kCloseBoxRoute[] = "k";  // GET /k?<serial>: the OK of the box up, if it is that one
constexpr char kHoldRoute[] = "g";      // GET /g?<token>: renews the hold lease (every 100 ms)
constexpr char kReleaseRoute[] = "n";   // GET /n?<token>: ends the hold lease at once
constexpr char kOpenLinkRoute[] = "o";  // GET /o?<port name>, or GET /o: ">" with inputCom as it is
constexpr char kCloseLinkRoute[] = "j";  // GET /j: "!"
constexpr char kStopRoute[] = "t";       // GET /t: Stop, which ends the running move (stopMove)

// How a window route ended.
enum class WindowOutcome {
  Done,            // it acted: answered with the state answer
  NoSuchBox,       // the box it named is not the one up (gone already, another one, none)
  BoxUnreachable,  // the box is up, but no window of the program's thread shows it
  LinkOpen,        // ">" is disabled: the link is open
  LinkClosed,      // "!" is disabled: the link is closed
  WindowBusy,      // a box of the window's own is up, so the window takes no click of ">"
  HoldReleased,    // a renewal of a hold that was released, or began before a release
  HoldUnnamed,     // a renewal that names no hold
  BadRequest,      // no box number, or a port name the field could not hold
  // The program route's (server/program_route.h), answered the same way:
  BadProgram,   // no program hash
  MoveRunning,  // a move is stepping: a run starts between moves
};

constexpr std::size_t kArgumentStart = 7;  // "GET /k?": the first byte after a route's "?"

// The request path's end (`end`, the index of the space or "&" that ends it) from byte `from`
// on; false when the request line ends first, or the bytes received end within the path.
bool pathEnd(const RequestBuffer& request, std::size_t from, std::size_t& end);

// The window routes, one for each letter above, alike in their parameters so that each is one
// row of the route table. Each returns after the route's work: for ">", after its result box has
// been closed.
//
// "k": closes the box up when the number after "?" (0 to 2^64 - 1) is its serial number.
WindowOutcome closeBoxRequest(Os& os, ModalBoxes& boxes, WindowControls& controls,
                              const RequestBuffer& request);
// "g" and "n": the token is an optional decimal number (0 to 4294967295) after "?"; without one,
// a hold has none. A release with a malformed token still ends the hold.
WindowOutcome holdRequest(Os& os, ModalBoxes& boxes, WindowControls& controls,
                          const RequestBuffer& request);
WindowOutcome releaseRequest(Os& os, ModalBoxes& boxes, WindowControls& controls,
                             const RequestBuffer& request);
// "o": the port name is the rest of the path up to its end: percent escapes decoded, at most the
// five characters inputCom holds, printable ASCII only.
WindowOutcome openLinkRequest(Os& os, ModalBoxes& boxes, WindowControls& controls,
                              const RequestBuffer& request);
// "j": "!", also while a box of the window's own is up.
WindowOutcome closeLinkRequest(Os& os, ModalBoxes& boxes, WindowControls& controls,
                               const RequestBuffer& request);

// The refusal's HTTP status line and reason, for every outcome but Done.
const char* refusalStatus(WindowOutcome outcome);
const char* refusalReason(WindowOutcome outcome);
