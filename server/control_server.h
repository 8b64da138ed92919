// The control server: the HTTP listener on TCP port 80 and the socket events of its connections.
// Everything runs on the window's thread, inside the window message of each event.
#pragma once

#include <cstdint>

#include "motion/register_sink.h"
#include "motion/step_output.h"
#include "platform/os.h"
#include "server/connection_table.h"
#include "server/held_requests.h"
#include "server/own_names.h"
#include "server/page_file.h"
#include "server/page_path.h"
#include "server/window_controls.h"
#include "setup/machine_setup.h"

// The message on which Windows Sockets reports socket events to the server's window. wParam: the
// socket the event concerns. lParam: the event code (FD_READ, FD_WRITE, FD_ACCEPT, FD_CLOSE) in
// its low 16 bits, an error code in its high 16 bits; the window procedure unpacks them.
constexpr unsigned WM_SERVER_SOCKET = os::kWmUser + 100;  // 1124

// The message the server posts to its own window for the next held motion request's turn.
constexpr unsigned WM_SERVER_HELD = os::kWmUser + 101;  // 1125

// The WM_TIMER id of the check for idle and draining connections, and how often it runs: ms.
constexpr std::uintptr_t kIdleTimerId = WM_SERVER_SOCKET;
constexpr std::uint32_t kIdleCheckMs = 1000;
// A connection that has delivered no request this long after its accept is closed: ms.
constexpr std::uint32_t kIdleCloseMs = 30000;
// How long after its accept a connection that has sent nothing yet counts as only waiting for
// its request's event, which Windows Sockets posts at once but a busy message queue may hold
// back, and not as idle: ms.
constexpr std::uint32_t kRequestGraceMs = 500;

// The WM_TIMER id of the listener's check, and how often it runs: ms. Windows Sockets posts
// FD_ACCEPT again only after an accept(); were one event lost (Wine's message box loop can drop
// the message queued behind a box closed from another thread), the server would never accept
// again. So every check accepts whatever waits in the listen queue.
constexpr std::uintptr_t kAcceptTimerId = WM_SERVER_SOCKET + 1;
constexpr std::uint32_t kAcceptCheckMs = 1000;

// The WM_TIMER id of the run record's save that waits (a move ended within kRunSaveGapMs of the
// last save): set for the rest of that gap, killed when it fires.
constexpr std::uintptr_t kRunSaveTimerId = WM_SERVER_SOCKET + 2;

constexpr std::uint16_t kServerPort = 80;
// As long a queue of connections not yet accepted as the system allows. With 5 (the original
// design's), a crowd of reconnecting clients fills the queue between two accepts and the panel's
// connect waits for a retry (seconds) or times out.
constexpr int kListenBacklog = os::kListenQueueMax;

// The listener and every record the server's events share. One per program.
class ControlServer {
 public:
  ControlServer(Os& system, MotionContext& motionContext, RegisterSink& registersShown,
                WindowControls& windowControls, MachineSetup& machineSetup)
      : os(system),
        motion(motionContext),
        shown(registersShown),
        controls(windowControls),
        setup(machineSetup) {}
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  Os& os;
  MotionContext& motion;
  RegisterSink& shown;       // where motion requests show the registers they set
  WindowControls& controls;  // the window's port name and link buttons, for its routes
  MachineSetup& setup;       // the setup the "u" and "v" routes write and read
  WindowHandle window = 0;   // where socket events and timers are reported, set by startServer
  std::uint16_t port = kServerPort;  // where startServer listens; a front end may name another
  std::uint32_t listenAddress = 0;   // IPv4, network byte order; 0: every local interface
  SocketHandle listener = os::kInvalidSocket;
  PagePath pagePath;            // the page that answers the next request
  PageCopies pageCopies;        // what the page files held when last read
  ConnectionTable connections;  // accepted, not yet closed; each holds its request's bytes
  HeldRequests held;            // the connections whose motion requests wait for the running move
  OwnNames ownNames;            // the PC's DNS names, asked at the start
  bool moveRunning = false;     // a motion request is being served; another one is held
  bool heldTurnPosted = false;  // a WM_SERVER_HELD is in the queue
  bool heldTurnQueued = false;  // the turn went once to the back of the queue: it runs next time
  std::uint32_t heldTurnPostedAt = 0;  // tickCount() when it was posted, ms
  bool idleTimerRunning = false;
  std::uint64_t startId = 0;  // drawn at start-up from the system's random source
};

// Keeps `window` as the server's, for its socket events and timers; draws the run's start id,
// then starts listening on `listenAddress` (every local IPv4 interface) and `port` (80), with
// events on WM_SERVER_SOCKET to that window, then asks the system for the PC's own DNS names. A
// failing step ends the start silently; the window works on without a server.
void startServer(ControlServer& server, WindowHandle window);

// One socket event (FD_ACCEPT, FD_READ, FD_WRITE or FD_CLOSE, the low word of WM_SERVER_SOCKET's
// lParam) on `socket`: accepts connections; receives, routes and answers each connection's
// request on its own socket; releases connections whose client went away; reads off answered
// connections until their clients close. The event's error code is not needed: the socket's own
// answer to the receive carries it.
void onSocketEvent(ControlServer& server, SocketHandle socket, long event);

// The idle-connection timer (kIdleTimerId): ends connections that have delivered no request
// within kIdleCloseMs, sends on the answers that wait for room and drops with a reset those whose
// client has taken no byte of theirs for kStallDropMs, and closes those that have drained for
// kDrainMs. Posts the held requests' turn again when the last one posted has not come for a
// check's time (a queued message can be lost under Wine).
void onIdleCheck(ControlServer& server);

// The listener's timer (kAcceptTimerId): accepts connections whose FD_ACCEPT never came.
void onAcceptCheck(ControlServer& server);

// The run record's timer (kRunSaveTimerId): saves what waits, unless a move is stepping (its
// end saves it).
void onRunSaveCheck(ControlServer& server);

// WM_SERVER_HELD: the oldest held motion request's turn. A turn comes twice: the first time it
// only posts itself again, behind the socket events that connections accepted meanwhile have
// posted (a client that connected during the last pause is read and answered before the next);
// the second time the request is routed (parsed, paused, moved and answered), and the next one's
// turn posted. So the message loop runs between two of them: the window repaints and other
// requests are served meanwhile. A turn that comes while a move runs (dispatched by one of its
// boxes) does nothing; the move's end posts again.
void onHeldTurn(ControlServer& server);
