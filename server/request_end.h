// Whether a connection's request has been read whole, so that its end need not wait for more.
#pragma once

#include "server/request_buffer.h"

// True when the bytes of `request` are certainly all its client sends: fewer than the buffer
// holds (a receive takes everything the socket holds up to its size, so the socket held no more
// then), its head's empty line ("\r\n\r\n") ends them exactly, and no header announces a body
// (a Content-Length other than 0, or any Transfer-Encoding). Then nothing is left to read and the
// connection may close at once without a reset. False whenever more may still come: a head not
// ended, a body announced, bytes after the head (a second request), or a full buffer. Header
// names match in any case. Reads no byte at or past the count.
bool requestReadWhole(const RequestBuffer& request);
