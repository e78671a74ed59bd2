#include "finder/key_input.h"

#include "finder/run.h"
#include "finder/totals.h"

namespace venko {

int ReadKeyOrQuit(Run& run) {
  int c = run.machine.ReadKey();
  if (c < 0) AbortRun(run);
  return c;
}

int ReadLowerKey(Run& run) {
  int c = ReadKeyOrQuit(run);
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool TakeKeyOfWait(Run& run) {
  return !run.machine.KeyWaiting() || run.machine.ReadKey() >= 0;
}

}  // namespace venko
