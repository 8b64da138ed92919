// A minimal JSON object writer for the probe's one-line answers.
#include "tools/probe/json_writer.h"

#include <cstdio>

// Keys and values both come through here, so first_ alone decides the commas without a nesting
// stack: two fields give {"a":1,"b":2}.
void JsonWriter::separate() {
  if (!first_) out_ += ',';
  first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_ += '{';
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  // The closed container is itself a written value, so whatever follows it in the parent gets a
  // comma, even when it was empty.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::beginArray(const char* name) {
  if (name != nullptr) {
    // key() has already written any comma, so only the unnamed case calls separate().
    key(name);
  } else {
    separate();
  }
  out_ += '[';
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(const char* name) {
  separate();
  quote(name);
  out_ += ':';
  first_ = true;  // the value follows without a comma
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& text) {
  separate();
  quote(text);
  return *this;
}

void JsonWriter::quote(const std::string& text) {
  out_ += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out_ += escaped;
    } else {
      out_ += static_cast<char>(c);
    }
  }
  out_ += '"';
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool on) {
  separate();
  out_ += on ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}
