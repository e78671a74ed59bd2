// The one single-line editor of file management and the path prompt built on it. The
// editor knows Shift-JIS: a double-byte character is inserted, removed and stepped over as
// one unit, and never split.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bounded_text.h"
#include "finder/action_results.h"

namespace venko {

class Run;

namespace line_input_detail {
// Re-reads a bounded text's length when an edit through its buffer ends, also when the run
// ends during the edit.
template <std::size_t N>
struct SyncOnExit {
  BoundedText<N>& text;
  ~SyncOnExit() { text.SyncLength(); }
};
}  // namespace line_input_detail

// The limit of every path prompt.
inline constexpr int kPromptLimit = 60;

// 1 when the byte at pos starts a double-byte character, else 0 (also for a trail byte and
// for a negative pos). The role of a byte is known only by scanning from the text's start.
int IsLeadByteAt(const char* text, int pos);

// Edits the NUL-terminated text in buffer (capacity bytes) at column x, row y (1-based),
// starting with the cursor at offset `cursor`. The text never grows beyond max bytes
// (max is held below the capacity). Gives how the edit ended: Return, Ctrl-C, down, up or
// ESC. The buffer holds the edited text also when the input was cancelled.
EditEnd LineEdit(Run& run, int x, int y, int max, char* buffer, std::size_t capacity, int cursor);
template <std::size_t N>
EditEnd LineEdit(Run& run, int x, int y, int max, BoundedText<N>& text, int cursor) {
  line_input_detail::SyncOnExit<N> sync{text};
  return LineEdit(run, x, y, max, text.data(), N, cursor);
}

// The ↑ and ↓ of a path prompt: moves the choice index (↑ up, ↓ down but not below 0; any
// other end of the edit leaves it) and
// puts the choice into the buffer: the default at index 0, otherwise the index-th present
// drive other than the default's own, as its letter and a colon, in drive order; one step
// past the last drive brings back the default and index 0.
void StepDriveChoice(Run& run, EditEnd key, int& index, std::string_view defaultText, char* buffer,
                     std::size_t capacity);

// Shows the prompt in green, edits a copy of the default with the limit of 60 (↑ and ↓ step
// through the other drives) and gives kAccepted on Return or kCancelled on Ctrl-C or ESC.
PromptResult PromptLine(Run& run, const char* prompt, char* buffer, std::size_t capacity, std::string_view defaultText);
template <std::size_t N>
PromptResult PromptLine(Run& run, const char* prompt, BoundedText<N>& text, std::string_view defaultText) {
  line_input_detail::SyncOnExit<N> sync{text};
  return PromptLine(run, prompt, text.data(), N, defaultText);
}

}  // namespace venko
