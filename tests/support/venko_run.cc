/*
 * OnDrive builds the options that RunVenko hands to RunProcess, while CopyOfFinder and Lines help
 * tests that start the binary themselves or inspect its text.
 */
#include "support/venko_run.h"

#include <filesystem>
#include <sstream>
#include <utility>

namespace venko::testing {

ProcessOptions OnDrive(const TempTree& tree, std::vector<std::string> arguments,
                       std::vector<std::string> environment) {
  ProcessOptions options;
  options.arguments = std::move(arguments);
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
  for (auto& e : environment) options.environment.push_back(std::move(e));
  options.workingFolder = tree.Root();
  return options;
}

ProcessResult RunVenko(const TempTree& tree, std::vector<std::string> arguments,
                       std::vector<std::string> environment) {
  return RunProcess(VENKO_BINARY, OnDrive(tree, std::move(arguments), std::move(environment)));
}

std::string CopyOfFinder(const TempTree& tree) {
  std::string program = tree.Path("venko");
  // copy_file throws when the target exists, so this works once per tree.
  std::filesystem::copy_file(VENKO_BINARY, program);
  std::filesystem::permissions(program, static_cast<std::filesystem::perms>(0755));
  return program;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line end adds no empty line, but inner ones are kept: "a\n\nb\n" gives "a", "" and
  // "b". A carriage return stays.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace venko::testing
