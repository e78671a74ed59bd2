// The machine: everything the program got from MS-DOS and the PC-98 hardware. The host
// machine (src/host) is the real Linux one; the script machine (src/script) scripts keys,
// time, disks and children for tests and reads the screen back. The program's logic sees
// the machine only through this interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos_files.h"
#include "machine/program_console.h"
#include "machine/text_screen.h"
#include "machine/walk_ahead.h"

namespace venko {

inline constexpr int kKeyAssignmentTableSize = 400;

// What became of a child program: its exit status, or, when it could not be started
// (status -1), the program or file that stood in the way and why, both in Shift-JIS.
struct ProgramOutcome {
  int status = 0;
  std::string failedName;
  std::string reason;

  bool Started() const { return status >= 0; }
};
inline constexpr int kKeyAssignmentSize = 16;

class Machine : public ProgramConsole {
 public:

  virtual DosFiles& Dos() = 0;
  // What the walk tells the DOS view ahead of its searches (on both machines the same view).
  virtual WalkAhead& Ahead() = 0;
  // Makes what the model shows visible to the user now (before a wait or an exit).
  virtual void Present() = 0;

  // An environment variable in Shift-JIS, or nullptr when it is not set.
  virtual const char* GetEnv(std::string_view name) = 0;
  virtual DosDate Today() = 0;
  // One line on standard error (DOS handle 2), in Shift-JIS and without its line end: what
  // the user must learn besides the screen (a search that could not read everything).
  virtual void WriteError(std::string_view line) = 0;

  // Keyboard. KeyMatrixByte gives byte 0..15 of the BIOS key status table.
  virtual std::uint8_t KeyMatrixByte(int index) = 0;
  // Whether a poll of the held keys between two files has anything to read in the bytes of
  // the table it names (bit i for byte i): false only where the machine knows that every one
  // of them reads 0 (no key held, none pressed since the byte was last read) and nothing else
  // is due at a look (the machine's own tick, a signal), so that such a poll, made a few
  // times per file, costs a load or two. A machine that cannot tell says true.
  virtual bool KeysWorthReading(std::uint16_t tableBytes) {
    (void)tableBytes;
    return true;
  }
  virtual bool KeyWaiting() = 0;      // DOS 0Bh
  virtual int ReadKey() = 0;          // DOS 07h: one byte, no echo
  virtual void FlushKeyboard() = 0;   // DOS 0Ch
  // The bytes still waiting of the key stroke whose byte ReadKey gave last: the rest of an
  // editing or function key whose assignment is several bytes long (a terminal's sequence
  // such as ESC [ H for HOME), 0 after a key of one byte or the last byte of a stroke. Lets
  // a reader tell the ESC key from the first byte of another key.
  virtual int StrokeBytesLeft() = 0;
  // The key read last has been taken: the modifiers inferred from it (the SHIFT of an
  // upper-case letter typed on a terminal that reports no key releases, or piped in; the
  // CTRL of a control byte) belong to that key and count as held no longer. Keys that the
  // terminal reports held (presses with their releases) stay held.
  virtual void KeyTaken() = 0;

  // The programmable key assignments (PC-98 MS-DOS int DCh): the whole 400-byte table read
  // and written back, and one key's 16 bytes written by its key number (the editing keys
  // 17h..1Eh). What a key produces at ReadKey follows the assignment in force.
  virtual void ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) = 0;
  virtual void WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) = 0;
  virtual void WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) = 0;

  // Screen, sound and the graphic plane.
  // How much of the screen the user sees at once: a terminal smaller than the 80 x 25 screen
  // shows fewer rows, and fewer columns (a row wraps onto the next line); 80 x 25 elsewhere.
  struct ViewSize {
    int columns = 80;
    int rows = 25;
  };
  virtual ViewSize VisibleSize() = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void WaitVsync(int count) = 0;
  virtual void ToneOn(int hertz) = 0;
  virtual void ToneOff() = 0;
  virtual void Beep() = 0;
  // False where nothing can show a background tint (output that is not a terminal): the
  // fades then cost no waiting.
  virtual bool HasGraphicPlane() const = 0;
  virtual void SetGraphicsVisible(bool visible) = 0;
  virtual void SetTextVisible(bool visible) = 0;
  // The graphic plane made ready for the tint: all 400 lines in colour, the 16-colour
  // analog palette.
  virtual void PrepareGraphicPlane() = 0;
  // Palette entry 0 (the background behind the text), intensities 0..15.
  virtual void SetBackground(int red, int green, int blue) = 0;

  // The program has saved the text screen (a snapshot of the model) and may now let other
  // output onto it (a child program, the help screen, a wait); ScreenRestored follows once
  // the snapshot is back in the model. The host shows the time between on the terminal's
  // alternate screen, so the user's screen and scrollback stay as they were.
  virtual void ScreenSaved() = 0;
  virtual void ScreenRestored() = 0;

  // Starts a child program and waits for it (DOS 4Bh). arguments[0] is the program (the
  // command processor), the rest its argument words, all in Shift-JIS; the child runs in
  // the current drive's current directory. Gives the child's exit status, or why it could
  // not be started.
  virtual ProgramOutcome RunProgram(const std::vector<std::string>& arguments) = 0;
};

}  // namespace venko
