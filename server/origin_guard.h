// Whether a request may change the machine, judged on its head: only the operator's own pages
// and programs that are no browser may move it, set its position or switch the port outputs.
//
// A browser says where a request comes from: Sec-Fetch-Site (Chromium, Firefox, Safari) and, on
// every cross-origin fetch or form post, Origin. A page on another site can still send a simple
// GET or POST (an <img>, a form, fetch in no-cors mode) but cannot take those headers away, nor
// choose Host, which names the address the browser looked up. A DNS rebinding page reaches the
// PC under a name of the attacker's own, and that name shows in Host. Programs such as curl send
// none of the first two, and are obeyed as before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server/own_names.h"

// True when the head in `bytes[0, count)` allows a change:
// - the head ends (an empty line) within the count, so no header lies beyond the bytes held;
// - every header line is well formed (a name without spaces, a colon; no folded lines) and Host
//   comes at most once;
// - no Sec-Fetch-Site says anything but "same-origin" or "none";
// - an Origin names the same host and port as Host (an Origin without Host never does);
// - a Host, when there is one, is a name DNS rebinding cannot forge: an IPv4 literal, a
//   bracketed IPv6 literal, "localhost" or a name under ".localhost", a single label, a name
//   under ".local", ".lan", ".home.arpa" or ".internal", or one of `own`; with or without a port.
// Header names and the values compared are matched in any case; values may have spaces or tabs
// around them. Reads no byte at or past `count`.
bool mayChangeMachine(const std::uint8_t* bytes, std::size_t count, const OwnNames& own);
