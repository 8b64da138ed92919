// Reads the resources of a PE image (an .exe) into plain records, for tests that check what the
// build put into Project1.exe.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PeResource {
  std::uint32_t type;      // RT_*, numeric
  std::uint32_t id;        // numeric name
  std::uint32_t language;  // LANGID
  std::vector<std::uint8_t> bytes;
};

// Every resource with a numeric type and id; throws std::runtime_error on a malformed image.
std::vector<PeResource> readPeResources(const std::vector<std::uint8_t>& image);

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// A version block read back: its fixed part and every string, keyed "<table>/<name>".
struct VersionBlock {
  std::uint32_t signature = 0;  // 0xFEEF04BD
  std::uint32_t fileVersionMs = 0, fileVersionLs = 0;
  std::uint32_t productVersionMs = 0, productVersionLs = 0;
  std::uint32_t fileFlagsMask = 0, fileFlags = 0, fileOs = 0, fileType = 0, fileSubtype = 0;
  std::map<std::string, std::string> strings;
  std::vector<std::uint16_t> translations;  // language, code page pairs
};

// Parses a VS_VERSIONINFO resource; throws std::runtime_error when it is malformed.
VersionBlock parseVersionBlock(const std::vector<std::uint8_t>& bytes);
