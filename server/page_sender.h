// The answer of every route: the current page file, sent byte for byte as the whole response.
#pragma once

#include "platform/os.h"
#include "server/page_path.h"
#include "server/socket_io.h"

// Reads the file named by `pagePath` afresh (exclusively, only if it exists) into a zero-filled
// block, sends the bytes the read delivered, whole, releases block and file, and ends the
// connection (endConnection, whose result it returns). A missing, held or empty file sends
// nothing; the connection is ended all the same.
ConnectionEnd sendPage(Os& os, const PagePath& pagePath, SocketHandle socket, SendBudget& budget);
