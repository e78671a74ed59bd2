// Installing the finder over a customized one keeps the customization: the new finder takes
// the block of the finder it replaces, and an install over an unchanged finder leaves it be.
#include "customizer/carried_customization.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/custom_block.h"
#include "support/process.h"
#include "support/temp_tree.h"
#include "support/venko_run.h"

namespace venko::testing {
namespace {

// A finder's image with the block at a place of its own, its editor field set to the text.
std::vector<std::uint8_t> Finder(std::size_t blockAt, const char* editor, const char* signature = kBlockSignature) {
  CustomBlock block = MakeDefaultBlock();
  std::memset(block.editor, 0, sizeof block.editor);
  std::memcpy(block.editor, editor, std::strlen(editor));
  std::memcpy(block.signature, signature, kBlockSignatureSize);
  std::vector<std::uint8_t> image(blockAt + kBlockSize + 500, 0x90);
  std::memcpy(image.data() + blockAt, &block, kBlockSize);
  return image;
}

TEST(CarryCustomization, TheBlockGoesOverWhereBothAreOfThisVersion) {
  std::vector<std::uint8_t> image = Finder(6000, "vz");
  EXPECT_EQ(CarryCustomization(Finder(5000, "myedit"), image), Carried::kCarried);
  EXPECT_EQ(image, Finder(6000, "myedit"));  // the code around the block stays the new one's
  EXPECT_EQ(CarryCustomization(Finder(5000, "myedit"), image), Carried::kSame);

  std::vector<std::uint8_t> delivered = Finder(6000, "vz");
  EXPECT_EQ(CarryCustomization(Finder(5000, "myedit", "VENTUN.EXE version 1.15"), delivered), Carried::kNotCarried);
  EXPECT_EQ(CarryCustomization(std::vector<std::uint8_t>(20000, 0x90), delivered), Carried::kNotCarried);
  std::vector<std::uint8_t> cutOff = Finder(5000, "myedit");
  cutOff.resize(5000 + 100);
  EXPECT_EQ(CarryCustomization(cutOff, delivered), Carried::kNotCarried);
  EXPECT_EQ(delivered, Finder(6000, "vz"));
}

ProcessResult Install(const std::string& prefix) {
  ProcessOptions options;
  // As one component, so that the manifest of the build's own installs stays as it is.
  options.arguments = {"--install", VENKO_BUILD_DIR, "--prefix", prefix, "--component", "Unspecified"};
  options.environment.push_back("PATH=/usr/bin:/bin");
  return RunProcess(CMAKE_PROGRAM, options);
}

TEST(InstallProgram, AnInstallOverACustomizedFinderKeepsTheCustomization) {
  TempTree prefix;
  std::string bin = prefix.Path("bin");
  ASSERT_EQ(Install(prefix.Root()).status, 0);
  // ventun keeps the finder's date, hour and minute and sets its seconds to its mark; the
  // install compares whole seconds, so a finder built at the mark's second would look up to
  // date. An hour back, the customized finder's time differs from the built one's whatever
  // second it was built at.
  struct stat built {};
  ASSERT_EQ(stat(VENKO_BINARY, &built), 0);
  const struct timespec hourBack[2] = {built.st_atim, {built.st_mtim.tv_sec - 3600, built.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, (bin + "/venko").c_str(), hourBack, 0), 0);
  prefix.Write("bin/Venko2.cfg", "option [src] {\n -O %1\n}\n");
  ProcessOptions ventun;
  ventun.workingFolder = bin;
  ASSERT_EQ(RunProcess(VENTUN_BINARY, ventun).status, 0);
  std::string customized = FileBytes(bin + "/venko");

  // ventun changed the finder's time stamp: the install puts the built finder in its place
  // and gives it the block back.
  ProcessResult again = Install(prefix.Root());
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("-- Installing: " + bin + "/venko\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("-- Kept the customization of the finder replaced: " + bin + "/venko\n"), std::string::npos);
  EXPECT_EQ(FileBytes(bin + "/venko"), customized);
  struct stat st {};
  ASSERT_EQ(stat((bin + "/venko").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ProcessOptions options;
  options.arguments = {"--?"};
  EXPECT_NE(RunProcess(bin + "/venko", options).out.find(" SRC         : -O %1"), std::string::npos);

  // Now the finder is up to date and stays as it is.
  ProcessResult third = Install(prefix.Root());
  EXPECT_EQ(third.status, 0);
  EXPECT_NE(third.out.find("-- Up-to-date: " + bin + "/venko\n"), std::string::npos) << third.out;
  EXPECT_EQ(FileBytes(bin + "/venko"), customized);

  // After «ventun -i» the install has nothing to carry.
  ventun.arguments = {"-i"};
  ASSERT_EQ(RunProcess(VENTUN_BINARY, ventun).status, 0);
  ProcessResult delivered = Install(prefix.Root());
  EXPECT_EQ(delivered.status, 0);
  EXPECT_EQ(delivered.out.find("Kept the customization"), std::string::npos) << delivered.out;
  EXPECT_EQ(FileBytes(bin + "/venko"), FileBytes(VENKO_BINARY));
}

}  // namespace
}  // namespace venko::testing
