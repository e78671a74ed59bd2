// The ends of search units and runs, and the reactions to held keys: pause while SHIFT is
// held, stop in order on Q or STOP.
#pragma once

namespace venko {

class Run;

// Closes one search unit (a drive, a directory of the environment-variable search) with its
// count line.
void EndOfUnit(Run& run);
// The run's summary and the restoring of everything the program changed at start.
void FinishRun(Run& run);
// Ends the program at once with exit status 1, after the summary. Does not return.
[[noreturn]] void AbortRun(Run& run);
// Waits while SHIFT is held; ends every continuous mode; ESC held meanwhile aborts.
void PauseRun(Run& run);

// The poll between files: Q or STOP held aborts, SHIFT held pauses.
void PollAbortAndPause(Run& run);
// The lighter poll some loops make: only Q aborts.
void PollQuit(Run& run);

}  // namespace venko
