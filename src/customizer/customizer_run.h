// One run of the customizer: the arguments, the finder's file read and its block found, the
// configuration files parsed into a new block (or the delivered contents in initialise
// mode), the finder's file replaced with the new block, and the summary.
#pragma once

#include <string>

#include "customizer/customizer_files.h"
#include "machine/program_console.h"

namespace venko {

inline constexpr int kCustomizerOk = 0;
inline constexpr int kCustomizerNoMemory = 1;
inline constexpr int kCustomizerFailed = 255;

// The configuration file read first, and the most files of one run.
inline constexpr char kDefaultConfigName[] = "Venko2.cfg";
inline constexpr std::size_t kMaxConfigFiles = 8;

// Gives the exit status. The run needs only the arguments, the screen and the break key. When transcript is given, every byte written to standard output is
// appended to it as well (the screen keeps only what the bytes leave visible).
int RunCustomizer(ProgramConsole& console, CustomizerFiles& files, std::string* transcript = nullptr);

}  // namespace venko
