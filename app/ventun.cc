// ventun, the finder's customizer.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "customizer/customizer_run.h"
#include "host/host_customizer_files.h"
#include "host/host_machine.h"

// Runs the customizer with "." as the folder of its files and returns its status; a standard
// exception is reported and mapped to a status instead.
int main(int argc, char** argv) {
  try {
    venko::HostMachine machine(argc, argv, venko::HostUse::kCustomizer);
    venko::HostCustomizerFiles files(".", machine.ShiftJisLocale());
    int status = venko::RunCustomizer(machine, files);
    machine.Finish();
    return status;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must come first.
    std::fprintf(stderr, "ventun: out of memory\n");
    return venko::kCustomizerNoMemory;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ventun: %s\n", error.what());
    return venko::kCustomizerFailed;
  }
}
