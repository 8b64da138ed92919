// The control server: the HTTP listener on TCP port 80 and the socket events of its connections.
// Everything runs on the window's thread, inside the window message of each event.
#pragma once

#include <cstdint>

#include "motion/step_output.h"
#include "platform/os.h"
#include "server/connection_table.h"
#include "server/held_requests.h"
#include "server/page_path.h"
#include "server/request_buffer.h"

// The message on which Windows Sockets reports socket events to Window1. wParam: the socket the
// event concerns. lParam: the event code (FD_READ, FD_WRITE, FD_ACCEPT, FD_CLOSE) in its low 16
// bits, an error code in its high 16 bits, which the server does not read.
constexpr unsigned WM_SERVER_SOCKET = os::kWmUser + 100;  // 1124

// The WM_TIMER id of the check for idle and draining connections, and how often it runs: ms.
constexpr std::uintptr_t kIdleTimerId = WM_SERVER_SOCKET;
constexpr std::uint32_t kIdleCheckMs = 1000;
// A connection that has delivered no request this long after its accept is closed: ms.
constexpr std::uint32_t kIdleCloseMs = 30000;

// The WM_TIMER id of the listener's check, and how often it runs: ms. Windows Sockets posts
// FD_ACCEPT again only after an accept(); were one event lost (Wine's message box loop can drop
// the message queued behind a box closed from another thread), the server would never accept
// again. So every check accepts whatever waits in the listen queue.
constexpr std::uintptr_t kAcceptTimerId = WM_SERVER_SOCKET + 1;
constexpr std::uint32_t kAcceptCheckMs = 1000;

constexpr std::uint16_t kServerPort = 80;
constexpr int kListenBacklog = 5;

// The listener and every record the server's events share. One per program.
class ControlServer {
 public:
  ControlServer(Os& system, MotionContext& motionContext) : os(system), motion(motionContext) {}
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  Os& os;
  MotionContext& motion;
  SocketHandle listener = os::kInvalidSocket;
  SocketAddressV4 address{};    // given to bind: 0.0.0.0:80
  RequestBuffer request;        // the latest received request
  PagePath pagePath;            // the page that answers the next request
  ConnectionTable connections;  // accepted, not yet closed
  HeldRequests held;            // motion requests waiting for the running move
  bool moveRunning = false;     // a motion request is being served; another one is held
  bool idleTimerRunning = false;
  std::uint64_t startId = 0;  // drawn at start-up from the system's random source
};

// Draws the run's start id, then starts listening on every local IPv4 interface, port 80, with
// events on WM_SERVER_SOCKET to `window`. A failing step ends the start silently; the window works
// on without a server. Called once, on Window1's WM_CREATE.
void startServer(ControlServer& server, WindowHandle window);

// Handles one WM_SERVER_SOCKET message: accepts connections; receives, routes and answers each
// connection's request on its own socket; releases connections whose client went away; reads off
// answered connections until their clients close.
void onServerSocket(ControlServer& server, WindowHandle window, std::uintptr_t wParam,
                    std::uintptr_t lParam);

// WM_TIMER of the server's timers: the idle-connection timer ends connections that have
// delivered no request within kIdleCloseMs and closes those that have drained for kDrainMs; the
// listener's check accepts connections whose FD_ACCEPT never came. Ignores other timer ids.
void onServerTimer(ControlServer& server, WindowHandle window, std::uintptr_t timerId);
