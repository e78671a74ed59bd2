// Builds the record list of a customization block for a test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/custom_block.h"

namespace venko::testing {

class BlockRecords {
 public:
  explicit BlockRecords(CustomBlock& block) : block_(block) { std::memset(block_.records, 0, sizeof block_.records); }
  // A command record: the wait and action masks, the selector and the template.
  BlockRecords& Command(std::uint8_t waitMask, std::uint8_t actionMask, const std::string& selector,
                        const std::string& commandTemplate) {
    return Put(waitMask, actionMask, selector, commandTemplate);
  }
  BlockRecords& Option(const std::string& names, const std::string& expansion) {
    return Put(kOptionRecordMark, 0, names, expansion);
  }

 private:
  BlockRecords& Put(std::uint8_t wait, std::uint8_t action, const std::string& first, const std::string& second) {
    std::size_t length = first.size() + 1 + second.size();
    block_.records[at_] = wait;
    block_.records[at_ + 1] = action;
    block_.records[at_ + 2] = static_cast<std::uint8_t>(length);
    std::memcpy(block_.records + at_ + 3, first.c_str(), first.size() + 1);
    std::memcpy(block_.records + at_ + 4 + first.size(), second.c_str(), second.size() + 1);
    at_ += length + 4;
    return *this;
  }

  CustomBlock& block_;
  std::size_t at_ = 0;
};

// The delivered block with records of a test's own, built in place:
// `BlockWithRecords().Option("LS DIR", "-O").block`.
struct BlockWithRecords {
  BlockWithRecords() = default;
  BlockWithRecords(const BlockWithRecords&) = delete;
  BlockWithRecords& operator=(const BlockWithRecords&) = delete;
  BlockWithRecords& Command(std::uint8_t waitMask, std::uint8_t actionMask, const std::string& selector,
                            const std::string& commandTemplate) {
    records_.Command(waitMask, actionMask, selector, commandTemplate);
    return *this;
  }
  BlockWithRecords& Option(const std::string& names, const std::string& expansion) {
    records_.Option(names, expansion);
    return *this;
  }

  CustomBlock block = MakeDefaultBlock();

 private:
  BlockRecords records_{block};
};

}  // namespace venko::testing
