#include "finder/key_input.h"

#include "finder/run.h"
#include "finder/totals.h"
#include "pc98/keyboard.h"

namespace venko {

int ReadKeyOrQuit(Run& run, HeldModifiers* held) {
  int c = run.machine.ReadKey();
  if (c < 0) AbortRun(run);
  if (held) {
    held->shift = KeyDown(run.machine, kKeyShift);
    held->ctrl = KeyDown(run.machine, kKeyCtrl);
  }
  run.machine.KeyTaken();
  return c;
}

int ReadLowerKey(Run& run, HeldModifiers* held) {
  int c = ReadKeyOrQuit(run, held);
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool TakeKeyOfWait(Run& run) {
  return !run.machine.KeyWaiting() || run.machine.ReadKey() >= 0;
}

}  // namespace venko
