// Request routing: fixed byte positions of a request choose the page, a move, a fixed answer or
// a port output; every request ends with its connection ended (closed, or left to drain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/step_output.h"
#include "platform/os.h"
#include "server/page_path.h"
#include "server/request_buffer.h"
#include "server/socket_io.h"

// The fixed answer of the "x" route; its terminating zero is not sent.
constexpr char ReadyResponse[] =
    "HTTP/1.1 200 OK\r\nContent-Length:4\r\nContent-Type:text/html\r\n\r\ngata";
constexpr std::size_t kReadyResponseSize = sizeof ReadyResponse - 1;
static_assert(kReadyResponseSize == 65, "the fixed answer is 65 bytes");

// The data register of the first PC parallel port, which the "?a" routes write.
constexpr std::uint16_t kParallelPort = 888;

// Writes `value` to I/O port `port` through the port driver bound at start-up; nothing without
// one.
void PortOutput(Os& os, std::uint16_t port, std::uint16_t value);

// True for a request that asks for a move: byte 5 "s" (GET /style.css too).
bool isMotionRequest(const RequestBuffer& request);

// True for a request for the state answer: byte 5 "q" (GET /q). It matched no route before, no
// page requests it, and no path a browser asks for by itself begins with it.
bool isStateRequest(const RequestBuffer& request);

// Acts on `request` as its bytes 5, 6 and 9 say and ends its connection (request.socket): answers
// with the current page file (after ReadyResponse on the "x" route), or, for a motion request cut
// short before its "\r" or a refused move, ends it with no answer and PagePath as it was. Reads
// the request's bytes only before a move starts: requests nested in the move may overwrite the
// buffer. Called by the control server once per request; returns how the connection ended
// (endConnection), so that the server reads off a draining one on its later events.
ConnectionEnd routeRequest(MotionContext& motion, PagePath& pagePath, const RequestBuffer& request,
                           WindowHandle window);
