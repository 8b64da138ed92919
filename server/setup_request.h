// The setup's write request, one key per request: GET /u?k=KEY&v=VALUE, the value
// percent-encoded as a browser's encodeURIComponent writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the key and the value from the request line in `bytes[0, count)`: byte 5 on must be
// "u?k=", the key runs to "&v=", the value to the space that ends the request target, with each
// "%XX" decoded. False when the line does not have that form (a missing part, a request target
// that does not end within the count, a "%" without two hex digits). Checking the key and the
// value against the store's rules is left to the store.
bool readSetupWrite(const std::uint8_t* bytes, std::size_t count, std::string& key,
                    std::string& value);
