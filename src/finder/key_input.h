// One typed character for the file-management readers (DOS console input without echo).
#pragma once

namespace venko {

class Run;

// SHIFT and CTRL as they were held when a key was read: what a key with SHIFT means is
// decided from these.
struct HeldModifiers {
  bool shift = false;
  bool ctrl = false;
};

// Reads one byte of typed input. When the input has ended (keys piped in and used up), the
// run ends in order, as the Q key would end it (AbortRun): nothing can answer any more.
// The key is then taken: a SHIFT inferred from it (an upper-case letter piped in, or typed
// on a terminal that reports no key releases) is noted in `held` and counts as held no
// longer, so that a later test of SHIFT (the end of a continuous mode, the pause) sees only
// a SHIFT that is really held.
int ReadKeyOrQuit(Run& run, HeldModifiers* held = nullptr);

// The same, with A..Z lower-cased: how the menu and its questions read their keys.
int ReadLowerKey(Run& run, HeldModifiers* held = nullptr);

// For a wait that looks at held keys: takes one typed key when one waits, as the menu would,
// so that keys piped in reach the held-key checks that follow (the byte read counts as its
// key held until the next wait for time to pass). False when the input has ended: the wait
// then takes it as Q, rather than going on for keys that can never come.
bool TakeKeyOfWait(Run& run);

}  // namespace venko
