// Shift-JIS bytes of a UTF-8 text, for tests that write or expect the system's own texts.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "machine/charset.h"

namespace venko::testing {

// A text that cannot be converted fails the test (and gives what was converted).
inline std::string Sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToSjis(utf8, out)) << utf8;
  return out;
}

}  // namespace venko::testing
