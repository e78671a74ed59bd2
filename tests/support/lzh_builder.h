// Builds LZH headers byte by byte for tests: levels 0, 1 and 2 with chosen fields, so that a
// table can say exactly which bytes a case is made of.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace venko::testing {

struct ExtHeader {
  std::uint8_t type;
  std::string payload;
};

struct LzhEntry {
  int level = 0;
  std::string method = "-lh0-";
  std::string name;  // level 0 and 1: the name field
  std::string data;  // the packed data
  std::uint8_t attribute = 0x20;
  std::vector<ExtHeader> ext;      // level 1 and 2
  std::int64_t packedSize = -1;    // -1: the real size (level 1 adds the extended headers)
  int nameLengthByte = -1;         // -1: name.size()
};

inline void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One header and its data.
inline std::string LzhMemberBytes(const LzhEntry& e) {
  std::string ext;
  for (const ExtHeader& h : e.ext) {
    std::string one;
    one.push_back(static_cast<char>(h.type));
    one += h.payload;
    ext += one;
    // each extended header ends with the size of the next one; patched below
    ext += std::string(2, '\0');
  }
  // Sizes of the extended headers in order: type + payload + the 2-byte next size.
  std::vector<std::size_t> sizes;
  for (const ExtHeader& h : e.ext) sizes.push_back(1 + h.payload.size() + 2);
  // Patch each "next size" with the size of the following header (0 after the last).
  std::size_t at = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    at += sizes[i];
    std::size_t next = i + 1 < sizes.size() ? sizes[i + 1] : 0;
    ext[at - 2] = static_cast<char>(next & 0xFF);
    ext[at - 1] = static_cast<char>(next >> 8);
  }
  std::size_t firstExt = sizes.empty() ? 0 : sizes[0];
  std::uint64_t packed = e.packedSize >= 0 ? static_cast<std::uint64_t>(e.packedSize)
                         : e.level == 1 ? e.data.size() + ext.size()
                                        : e.data.size();
  std::string h;
  h.push_back('\0');  // size, patched
  h.push_back('\0');  // checksum (not checked)
  h += e.method.substr(0, 5);
  PutLittle(h, packed, 4);
  PutLittle(h, e.data.size(), 4);
  PutLittle(h, 0x1E6B6000, 4);  // time stamp
  h.push_back(static_cast<char>(e.attribute));
  h.push_back(static_cast<char>(e.level));
  if (e.level == 0 || e.level == 1) {
    h.push_back(static_cast<char>(e.nameLengthByte >= 0 ? e.nameLengthByte : static_cast<int>(e.name.size())));
    h += e.name;
    PutLittle(h, 0x1234, 2);  // file CRC
    if (e.level == 1) {
      h.push_back('M');  // OS identifier
      PutLittle(h, firstExt, 2);
    }
    h[0] = static_cast<char>(h.size() - 2);
    return h + ext + e.data;
  }
  // Level 2: CRC, OS identifier, size of the first extended header, then the headers.
  PutLittle(h, 0x1234, 2);
  h.push_back('M');
  PutLittle(h, firstExt, 2);
  std::size_t total = h.size() + ext.size();
  h[0] = static_cast<char>(total & 0xFF);
  h[1] = static_cast<char>(total >> 8);
  return h + ext + e.data;
}

// An archive: the members and the end byte.
inline std::string LzhArchive(const std::vector<LzhEntry>& entries, bool endByte = true) {
  std::string out;
  for (const LzhEntry& e : entries) out += LzhMemberBytes(e);
  if (endByte) out.push_back('\0');
  return out;
}

inline LzhEntry Level0(std::string name, std::string data = "data") {
  LzhEntry e;
  e.level = 0;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

inline LzhEntry Level1(std::string name, std::vector<ExtHeader> ext = {}, std::string data = "data") {
  LzhEntry e;
  e.level = 1;
  e.name = std::move(name);
  e.ext = std::move(ext);
  e.data = std::move(data);
  return e;
}

inline LzhEntry Level2(std::vector<ExtHeader> ext, std::string data = "data") {
  LzhEntry e;
  e.level = 2;
  e.ext = std::move(ext);
  e.data = std::move(data);
  return e;
}

}  // namespace venko::testing
