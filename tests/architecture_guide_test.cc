// The developers' guide keeps up with the sources: it names every folder of src/.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace venko::testing {
namespace {

TEST(ArchitectureGuide, NamesEveryFolderOfTheSources) {
  const std::filesystem::path source(VENKO_SOURCE_DIR);
  std::ifstream in(source / "ARCHITECTURE.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  ASSERT_FALSE(guide.empty());
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source / "src")) {
    if (!entry.is_directory()) continue;
    ++folders;
    const std::string name = "`src/" + entry.path().filename().string() + "/`";
    EXPECT_NE(guide.find(name), std::string::npos) << "ARCHITECTURE.md does not name " << name;
  }
  EXPECT_GT(folders, 0);
}

}  // namespace
}  // namespace venko::testing
