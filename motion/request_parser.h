// The motion request parser: the keys of an HTTP request line into MotionState.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/motion_state.h"
#include "motion/register_sink.h"
#include "platform/os.h"

// The number whose text starts at request[position]: an optional leading "-", then every byte
// from '0' (0x30) up counts as a digit of weight byte - 0x30, with 32-bit wrap-around. The first
// byte below '0', or the end of the `count` bytes, ends it.
std::uint32_t readNumber(const std::uint8_t* request, std::size_t count, std::size_t position);

// Scans the request line from byte 1 to its first "\r", never past `count` bytes, for the keys
// "e=" (line number), "p=" (step delay; the first one in the request then pauses that long,
// capped at kMaxPauseMs), "X", "Y", "Z" (X and Y first move their old value to previous X /
// previous Y). Each value goes to `shown` as it is read, before the pause of "p=". Returns true
// when the scan met the "\r" within the count, false when the request line was cut short.
bool parseMotionRequest(const std::uint8_t* request, std::size_t count, MotionState& state, Os& os,
                        RegisterSink& shown);

// Whether the scan of parseMotionRequest meets the one-byte key `key` ("X", "Y" or "Z"): the
// scan looks at every byte from byte 1 to the first "\r", numbers included.
bool requestLineHasKey(const std::uint8_t* request, std::size_t count, std::uint8_t key);

// Takes back the X and Y targets of a motion request that moved nothing (its line cut short, or
// its move refused): X and Y return to previous X and previous Y, the point the machine is at,
// and `shown` is told so. The next request's X and Y keys then plan from where the machine is.
void withdrawTarget(MotionState& state, RegisterSink& shown);
