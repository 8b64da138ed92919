/*
 * Turns the bytes of a PE image into a flat list of its numerically named resources, and the bytes
 * of a version resource into a VersionBlock. readPeResources goes from the MZ header to the
 * section table, then down the resource tree, using Image to turn virtual addresses into file
 * offsets. parseVersionBlock is separate: it takes one resource's bytes and lets versionNode
 * recurse over them, filling a single shared block. Fixed-width reads go through u16, so a
 * truncated input ends in an exception.
 */
#include "tests/resources/pe_resources.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  // With 10 bytes, a read at 8 passes and a read at 9 throws.
  if (at + 2 > b.size()) throw std::runtime_error("read past the end");
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

struct Section {
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

struct Image {
  // Only a reference: the byte vector must outlive the Image.
  const std::vector<std::uint8_t>& bytes;
  std::vector<Section> sections;
  std::uint32_t resourceRva = 0;

  std::size_t offsetOf(std::uint32_t rva) const {
    for (const Section& s : sections) {
      // The larger size counts because file data may be padded past the virtual size, and memory
      // may extend past the file data. With virtualAddress 0x3000 and rawOffset 0x800, rva 0x3010
      // gives 0x810.
      const std::uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
      if (rva >= s.virtualAddress && rva < s.virtualAddress + extent) {
        return s.rawOffset + (rva - s.virtualAddress);
      }
    }
    throw std::runtime_error("address outside every section");
  }
};

// Entries of one resource directory: (numeric name, offset of the entry's target, is a directory).
struct DirEntry {
  std::uint32_t name;
  std::uint32_t target;
  bool directory;
};

// The offset is a file position, while the targets returned are relative to the resource root, so
// callers add the root before descending.
std::vector<DirEntry> directoryAt(const Image& image, std::size_t offset) {
  const std::uint32_t named = u16(image.bytes, offset + 12);
  const std::uint32_t numbered = u16(image.bytes, offset + 14);
  std::vector<DirEntry> entries;
  // Named and numbered entries form one array of 8-byte records after the 16-byte header, so both
  // counts are needed to reach the numbered ones.
  for (std::uint32_t i = 0; i < named + numbered; ++i) {
    const std::size_t at = offset + 16 + 8 * i;
    const std::uint32_t name = u32(image.bytes, at);
    const std::uint32_t target = u32(image.bytes, at + 4);
    if (name & 0x80000000u) continue;  // a string name: none of ours
    // The target's top bit marks a subdirectory: 0x80000018 becomes target 0x18 with directory
    // true.
    entries.push_back({name, target & 0x7FFFFFFFu, (target & 0x80000000u) != 0});
  }
  return entries;
}

// Leaves the caller's offset just past the terminating zero, which versionNode needs to find the
// value. Code units from 0x80 up become '?'.
std::string narrow(const std::vector<std::uint8_t>& b, std::size_t& at) {
  std::string out;
  for (std::uint32_t c = u16(b, at); c != 0; c = u16(b, at)) {
    out += static_cast<char>(c < 0x80 ? c : '?');
    at += 2;
  }
  at += 2;
  return out;
}

std::size_t align4(std::size_t at) {
  // Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
  return (at + 3) & ~std::size_t{3};
}

// One node of the version tree: wLength, wValueLength, wType, key, value, children.
void versionNode(const std::vector<std::uint8_t>& b, std::size_t at, const std::string& path,
                 VersionBlock& block) {
  const std::size_t length = u16(b, at);
  const std::size_t valueLength = u16(b, at + 2);
  const std::uint32_t type = u16(b, at + 4);
  const std::size_t end = at + length;
  if (length < 6 || end > b.size()) throw std::runtime_error("bad version node");
  std::size_t cursor = at + 6;
  const std::string key = narrow(b, cursor);
  cursor = align4(cursor);
  const std::size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;  // text: in WCHARs
  const std::size_t valueAt = cursor;
  // A value shorter than the 52-byte fixed part leaves the block's numeric fields at zero.
  if (key == "VS_VERSION_INFO" && valueLength >= 52) {
    block.signature = u32(b, valueAt);
    block.fileVersionMs = u32(b, valueAt + 8);
    block.fileVersionLs = u32(b, valueAt + 12);
    block.productVersionMs = u32(b, valueAt + 16);
    block.productVersionLs = u32(b, valueAt + 20);
    block.fileFlagsMask = u32(b, valueAt + 24);
    block.fileFlags = u32(b, valueAt + 28);
    block.fileOs = u32(b, valueAt + 32);
    block.fileType = u32(b, valueAt + 36);
    block.fileSubtype = u32(b, valueAt + 40);
  } else if (key == "Translation") {
    for (std::size_t i = 0; i + 2 <= valueBytes; i += 2) {
      block.translations.push_back(static_cast<std::uint16_t>(u16(b, valueAt + i)));
    }
  } else if (type == 1 && valueLength > 0) {
    // narrow advances its argument, so it gets a copy; the step to the children is computed from
    // the declared length instead.
    std::size_t text = valueAt;
    block.strings[path + key] = narrow(b, text);
  }
  cursor = align4(valueAt + valueBytes);
  // Containers add nothing to the path, but a string table does: key 040904E4 passes down
  // "040904E4/", so its FileVersion is stored as "040904E4/FileVersion".
  const std::string childPath =
      (key == "VS_VERSION_INFO" || key == "StringFileInfo" || key == "VarFileInfo")
          ? std::string()
          : path + key + "/";
  while (cursor + 6 <= end) {
    const std::size_t childLength = u16(b, cursor);
    // A zero length is taken as padding and ends the list; passed on, it would throw as a bad
    // node.
    if (childLength == 0) break;
    versionNode(b, cursor, childPath, block);
    // A child's length leaves out the padding before its next sibling, hence the alignment.
    cursor = align4(cursor + childLength);
  }
}
}  // namespace

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

std::vector<PeResource> readPeResources(const std::vector<std::uint8_t>& bytes) {
  // 0x40 bytes are the least that hold the four-byte PE header offset at 0x3C.
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
    throw std::runtime_error("not an MZ image");
  }
  const std::size_t pe = u32(bytes, 0x3C);
  if (u32(bytes, pe) != 0x00004550u) throw std::runtime_error("no PE signature");
  const std::uint32_t sectionCount = u16(bytes, pe + 6);
  const std::size_t optionalSize = u16(bytes, pe + 20);
  const std::size_t optional = pe + 24;
  const std::uint32_t magic = u16(bytes, optional);
  // Data directories: at 96 in PE32, 112 in PE32+; the resource table is the third.
  const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
  Image image{bytes, {}, u32(bytes, directories + 2 * 8)};
  // The optional header's size comes from the file, since it differs between PE32 and PE32+.
  const std::size_t sectionTable = optional + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::size_t s = sectionTable + 40 * i;
    image.sections.push_back(
        {u32(bytes, s + 12), u32(bytes, s + 8), u32(bytes, s + 20), u32(bytes, s + 16)});
  }
  std::vector<PeResource> out;
  if (image.resourceRva == 0) return out;
  const std::size_t root = image.offsetOf(image.resourceRva);
  // Three levels: type, name, language; then the data entry.
  for (const DirEntry& type : directoryAt(image, root)) {
    if (!type.directory) continue;
    for (const DirEntry& name : directoryAt(image, root + type.target)) {
      if (!name.directory) continue;
      for (const DirEntry& language : directoryAt(image, root + name.target)) {
        if (language.directory) continue;
        const std::size_t data = root + language.target;
        // Unlike directory targets, the data entry holds a virtual address, so it goes through the
        // sections and not the root.
        const std::size_t at = image.offsetOf(u32(bytes, data));
        const std::size_t size = u32(bytes, data + 4);
        if (at + size > bytes.size()) throw std::runtime_error("resource past the end");
        out.push_back({type.name, name.name, language.name,
                       std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at),
                                                 bytes.begin() + static_cast<long>(at + size))});
      }
    }
  }
  return out;
}

VersionBlock parseVersionBlock(const std::vector<std::uint8_t>& bytes) {
  VersionBlock block;
  // Starting at offset 0 makes versionNode's four-byte alignment relative to the start of the
  // resource.
  versionNode(bytes, 0, "", block);
  return block;
}
