// ventun, the finder's customizer.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "customizer/customizer_run.h"
#include "host/host_customizer_files.h"
#include "host/host_machine.h"

// Runs the customizer on the current directory, then prints file failures and lastly any output
// error, which alone replaces the run's status.
int main(int argc, char** argv) {
  try {
    venko::HostMachine machine(argc, argv, venko::HostUse::kCustomizer);
    venko::HostCustomizerFiles files(".", machine.ShiftJisLocale());
    int status = venko::RunCustomizer(machine, files);
    machine.Finish();
    // Below the run's own messages: which file could not be read or written, and why.
    for (const std::string& failure : files.Failures()) std::fprintf(stderr, "ventun: %s\n", failure.c_str());
    // The file failures printed above leave the status as the run gave it.
    if (int error = machine.OutputError()) {
      std::fprintf(stderr, "ventun: standard output: %s\n", std::strerror(error));
      status = venko::kCustomizerFailed;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler must stay ahead of the general
    // one to keep its own exit status.
    std::fprintf(stderr, "ventun: out of memory\n");
    return venko::kCustomizerNoMemory;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ventun: %s\n", error.what());
    return venko::kCustomizerFailed;
  }
}
