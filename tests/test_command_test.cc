// The test command fails loudly: a broken test and a build without tests both turn it red.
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

}  // namespace
}  // namespace venko::testing
