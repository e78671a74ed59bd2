// The registered records at run time, against a record area filled to its limit: the rewriting
// of a command line with registered options, and the lookup of a registered command, each
// against the time of one directory listing they would be compared with.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "customizer/config_parser.h"
#include "finder/command_tail.h"
#include "finder/drive_table.h"
#include "finder/registered_commands.h"
#include "finder/run.h"
#include "script/script_machine.h"

namespace {

// A block whose records fill the area: option records for `kind` "option", else commands.
venko::CustomBlock FullBlock(bool options) {
  std::string config = options ? "" : "command [r] {\n";
  for (int i = 0; config.size() < 3200; ++i) {
    if (options) {
      config += "option [opt" + std::to_string(i) + " alias" + std::to_string(i) + "] {\n-O %1\n}\n";
    } else {
      config += "*.X" + std::to_string(i % 100) + ",*.Y" + std::to_string(i) + " = vz $f\n";
    }
  }
  if (!options) config += "*.TXT = cat $f\n}\n";
  venko::ConfigState state;
  venko::ConfigLines lines(config);
  venko::ParseConfigFile(lines, state, {});
  return state.block;
}

void PreprocessWithFullArea(benchmark::State& state) {
  const venko::CustomBlock block = FullBlock(true);
  // The last option of the area, so that every lookup walks all the records.
  std::string last;
  {
    venko::RecordWalk walk(block);
    while (auto record = walk.Next()) last = std::string(record->firstText.substr(0, record->firstText.find(' ')));
  }
  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, "/"}}, "/", {"--" + last, "*.C", ":fdd", "*.H"});
  venko::Run run(machine, block);
  venko::BuildDriveTable(run);
  for (auto _ : state) {
    venko::CommandTail tail;
    venko::BuildCommandTail(machine.Arguments(), tail);
    benchmark::DoNotOptimize(venko::PreprocessCommandLine(run, tail));
    benchmark::DoNotOptimize(venko::SplitWords(tail));
  }
}
BENCHMARK(PreprocessWithFullArea);

void FindCommandWithFullArea(benchmark::State& state) {
  const venko::CustomBlock block = FullBlock(false);
  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, "/"}}, "/", {});
  venko::Run run(machine, block);
  for (auto _ : state) benchmark::DoNotOptimize(venko::FindCommand(run, venko::kActionReturn, "README.TXT", 1));
}
BENCHMARK(FindCommandWithFullArea);

}  // namespace

BENCHMARK_MAIN();
