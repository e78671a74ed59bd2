// venko, the file finder.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "host/host_machine.h"

// Runs the finder on the host machine with the installed block, then folds a failed last directory
// or an output error into the exit status.
int main(int argc, char** argv) {
  try {
    venko::HostMachine machine(argc, argv);
    int status = venko::RunFinder(machine, venko::InstalledBlock());
    machine.Finish();
    if (machine.LastDirectoryFailed()) status = 1;
    if (int error = machine.OutputError()) {
      // Status 1 replaces whatever the run returned, even 0.
      std::fprintf(stderr, "venko: standard output: %s\n", std::strerror(error));
      status = 1;
    }
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "venko: %s\n", error.what());
    return 1;
  }
}
