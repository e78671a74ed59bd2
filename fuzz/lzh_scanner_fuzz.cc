// Any bytes as an LZH archive: the scan reads only inside the data, always moves forward
// (the headers come in increasing offsets, so it ends), and gives names of at most 27 bytes;
// a scan of the data where it is held (a file read ahead) gives the same as one that reads it.
#include <cstdint>
#include <string>
#include <vector>

#include "finder/lzh_scanner.h"

namespace {

struct Check : venko::LzhScanVisitor {
  explicit Check(std::size_t size) : size(size) {}
  void AtHeader() override {
    if (++polls > size + 1) __builtin_trap();  // a header per byte at most, and the end
  }
  void Member(const venko::LzhMember& member) override {
    if (member.name.size() > venko::kMemberNameLength) __builtin_trap();
    if (member.methodOffset + 20 > size) __builtin_trap();  // its fields lie in the data
    if (seen && member.methodOffset <= lastOffset) __builtin_trap();
    seen = true;
    lastOffset = member.methodOffset;
    members.push_back(std::to_string(member.methodOffset) + (member.inDirectory ? "+" : " ") +
                      std::string(member.name.view()));
  }
  std::size_t size;
  std::size_t polls = 0;
  bool seen = false;
  std::uint32_t lastOffset = 0;
  std::vector<std::string> members;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  venko::MemorySource source(data, size);
  Check check(size);
  venko::ScanLzhArchive(source, check);
  venko::MemorySource held(data, size, true);
  Check fromHeld(size);
  venko::ScanLzhArchive(held, fromHeld, size);
  if (held.Reads() != 0 || fromHeld.members != check.members || fromHeld.polls != check.polls) __builtin_trap();
  return 0;
}
