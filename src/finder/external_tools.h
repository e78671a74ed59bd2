// The actions of the per-file menu that start another program through the command
// processor: the editor, the pager and the file manager, the command shell, the screen
// saver, registered commands by the file's name, unpack and pack, the command prompt and the
// external command that then runs on every following file. Each runs inside the menu's
// action frame and waits for its child; the child's exit status is not looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "finder/action_results.h"
#include "finder/file_menu.h"

namespace venko {

class Run;

// Starts the words of the command line (the command processor, "/C", the command's words)
// and waits. A program that cannot be started gives one line that names it and says why,
// and the frame's wait for a key after it; false then.
bool StartCommandLine(Run& run, const CommandLineText& commandLine);

// E, T, F: the editor and the pager with the file's name, the file manager without.
enum class Tool { kEditor, kPager, kFileManager };
void RunTool(Run& run, MenuFile& file, Tool tool);
// The yen key: the command processor alone, an interactive shell.
void RunShell(Run& run);
// From the menu's idle wait, with the text screen saved: the saver command of the block.
// False when it could not be started (its line is shown).
bool RunScreenSaver(Run& run);
// Return (04h), SHIFT+Return (08h), SHIFT+X (02h): the registered command for the file.
void RunRegisteredCommand(Run& run, MenuFile& file, ActionLine& line, std::uint8_t actionBit);
void RunUnpack(Run& run, MenuFile& file, ActionLine& line);
void RunPack(Run& run, MenuFile& file, ActionLine& line);
// The " Venko > " prompt; ↑ and ↓ step through the registered commands for the action bit.
// kAccepted with the command line completed and the words filled, or kCancelled.
PromptResult CommandPrompt(Run& run, CommandLineText& commandLine, std::vector<std::string>& words, const char* fullPath,
                  const char* name, const char* extension, std::uint8_t actionBit);
// The vertical bar: the external command, asked for once and then run on every file.
void RunExternalCommand(Run& run, MenuFile& file, ActionLine& line);

}  // namespace venko
