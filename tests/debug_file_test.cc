// The built programs keep their debug information in a file beside them: the program holds
// none and names the file, the file holds the DWARF.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace venko::testing {
namespace {

// The names of an ELF file's sections (64-bit, this machine's byte order); empty when the
// file cannot be read as one.
std::set<std::string> SectionNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header || bytes.compare(0, SELFMAG, ELFMAG) != 0) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  auto section = [&](std::size_t index, Elf64_Shdr& out) {
    const std::size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (at + sizeof out > bytes.size()) return false;
    std::memcpy(&out, bytes.data() + at, sizeof out);
    return true;
  };
  Elf64_Shdr names;
  if (!section(header.e_shstrndx, names)) return {};
  std::set<std::string> found;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, s) || names.sh_offset + s.sh_name >= bytes.size()) return {};
    found.insert(bytes.c_str() + names.sh_offset + s.sh_name);
  }
  return found;
}

TEST(DebugFile, EachProgramNamesAFileThatHoldsItsDebugInformation) {
  for (const std::string program : {VENKO_BINARY, VENTUN_BINARY}) {
    SCOPED_TRACE(program);
    const std::set<std::string> own = SectionNames(program);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.count(".debug_info"), 0u);
    EXPECT_EQ(own.count(".gnu_debuglink"), 1u);
    EXPECT_EQ(SectionNames(program + ".debug").count(".debug_info"), 1u);
  }
}

}  // namespace
}  // namespace venko::testing
