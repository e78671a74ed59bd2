// The test command fails loudly: a broken test and a build without tests both turn it red, and
// so does a stage whose filter selects no test.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

TEST(TestCommand, BrokenTestOrNoTestsTurnsItRed) {
  struct Case {
    const char* project;
    bool passes;
  };
  for (const Case& c : {Case{"passing", true}, Case{"failing", false}, Case{"empty", false}}) {
    SCOPED_TRACE(c.project);
    TempTree build;
    ProcessOptions options;
    options.environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    options.arguments = {std::string(VENKO_SOURCE_DIR) + "/tests/fixtures/test_command/" + c.project, build.Root()};
    ProcessResult result = RunProcess(std::string(VENKO_SOURCE_DIR) + "/scripts/build-and-test", options);
    EXPECT_EQ(result.status == 0, c.passes) << result.out << result.err;
  }
}

// The filtered stage runs this test binary itself on a quick test of its own, and on a filter
// that matches nothing.
TEST(TestCommand, FilterThatSelectsNoTestTurnsItRed) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  struct Case {
    const char* filter;
    bool passes;
  };
  for (const Case& c : {Case{"MountTable.TakesTheMountPointFieldWithEscapesDecoded", true},
                        Case{"NoSuchSuite*:NoSuchOther.*", false}}) {
    SCOPED_TRACE(c.filter);
    ProcessOptions options;
    options.environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    options.arguments = {self, c.filter};
    ProcessResult result = RunProcess(std::string(VENKO_SOURCE_DIR) + "/scripts/run-filtered-tests", options);
    EXPECT_EQ(result.status == 0, c.passes) << result.out << result.err;
    if (c.passes) {
      EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
    }
  }
}

}  // namespace
}  // namespace venko::testing
