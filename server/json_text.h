// The JSON the program writes itself: strings, and a whole answer around a body.
#pragma once

#include <string>

// `text` as a JSON string, quotes included: the quote and the backslash escaped, control
// characters and bytes past ASCII as \u00XX (a byte past ASCII taken as the Latin-1 character of
// that number).
std::string jsonString(const std::string& text);

// "HTTP/1.1 <status>" with Content-Type application/json, Content-Length, Cache-Control no-store
// and Connection close, then `body`.
std::string jsonAnswer(const char* status, const std::string& body);
