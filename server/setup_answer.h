// The setup's answers: the whole store for every browser that reads it (the "v" route), and the
// outcome of one write (the "u" route) with the store as it stands after it.
#pragma once

#include <string>

#include "setup/machine_setup.h"

// "HTTP/1.1 200 OK" with Content-Type application/json, Content-Length, Cache-Control no-store
// and Connection close, then one JSON object and a line feed:
//   {"version":12,"notice":"","entries":{"limitX":"20000","workX":"5010"}}
// Entries in key order, every value a string as stored; notice is "" unless the operator must
// be told something about the settings file since start-up.
std::string setupAnswer(const MachineSetup& setup);

// The answer to a write whose outcome was `change`: status 200 for a change that took, else 400
// (a bad request, key or value), 409 (the store is full) or 500 (not saved); the JSON object of
// setupAnswer with "ok" and "reason" in front:
//   {"ok":false,"reason":"a key is 1 to 32 letters, ...","version":12,"notice":"",...}
std::string setupWriteAnswer(const MachineSetup& setup, SetupChange change);
