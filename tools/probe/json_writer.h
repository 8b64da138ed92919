// A minimal JSON object writer for the probe's one-line answers.
#pragma once

#include <cstdint>
#include <string>

// Builds one JSON object (or array) as text. Strings are single-byte window texts: bytes below
// 0x20 and from 0x7F up are written as \u00XX, so the harness reads each byte back as one
// character (latin-1) and can compare the exact bytes a window holds.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray(const char* key);  // key is null inside an array
  JsonWriter& endArray();
  JsonWriter& key(const char* name);  // the next value's key
  JsonWriter& value(const std::string& text);
  JsonWriter& value(std::int64_t number);
  JsonWriter& boolean(bool flag);
  JsonWriter& null();

  JsonWriter& field(const char* name, const std::string& text) { return key(name).value(text); }
  JsonWriter& field(const char* name, std::int64_t number) { return key(name).value(number); }
  JsonWriter& flag(const char* name, bool on) { return key(name).boolean(on); }

  const std::string& text() const { return out_; }

 private:
  void separate();                      // a comma unless the container or key was just opened
  void quote(const std::string& text);  // the text as a JSON string

  std::string out_;
  bool first_ = true;  // nothing written yet in the open container, or a key was just written
};
