#include "finder/line_input.h"

#include <cstring>

#include "common/sjis.h"
#include "finder/key_input.h"
#include "finder/run.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

// What the BS key means to the editor: the ← code with the BS key held.
constexpr int kBackspace = kTypedCtrlF;
constexpr int kDelete = kTypedDelete;
constexpr int kLeft = kTypedLeft;
constexpr int kRight = kTypedRight;
constexpr int kReturn = kTypedReturn;

// The editor's view of the caller's buffer.
struct EditState {
  char* text;
  int max;
  int cursor = 0;
  int notedLength = 0;  // the length at the last redraw
  bool redraw = true;

  int Length() const { return static_cast<int>(std::strlen(text)); }
  void Insert(int at, const char* bytes, int n) {
    std::memmove(text + at + n, text + at, Length() - at + 1);
    std::memcpy(text + at, bytes, n);
  }
  void Remove(int at, int n) { std::memmove(text + at, text + at + n, Length() - at - n + 1); }
};


void Redraw(Run& run, int x, int y, EditState& s) {
  Console& console = run.console;
  console.MoveTo(x, y);
  int length = s.Length();
  console.Write(std::string_view(s.text, length));
  for (int i = length; i < s.max; ++i) console.Write(" ");
  s.notedLength = length;
}

// A typed character of 20h or more goes in at the cursor, a double-byte one with the byte
// that follows it; without room it is dropped whole.
void InsertTyped(Run& run, EditState& s, int c) {
  if (sjis::IsLeadByte(static_cast<unsigned char>(c))) {
    // The trail byte is read at once, so that the two can only go in together.
    char pair[2] = {static_cast<char>(c), static_cast<char>(ReadKeyOrQuit(run))};
    // A byte that cannot follow a lead byte (a NUL would even end the text) makes no
    // character: the two are dropped together.
    if (!sjis::IsTrailByte(static_cast<unsigned char>(pair[1]))) return;
    if (s.notedLength >= s.max - 1) return;
    s.Insert(s.cursor, pair, 2);
    s.cursor += 2;
  } else {
    if (s.notedLength >= s.max) return;
    char one = static_cast<char>(c);
    s.Insert(s.cursor, &one, 1);
    s.cursor += 1;
  }
}

// Width of the character that ends just before the cursor, and of the one at it (a lone
// lead byte at the end of a text is one byte wide).
int WidthBefore(const EditState& s) { return IsLeadByteAt(s.text, s.cursor - 2) ? 2 : 1; }
int WidthAt(const EditState& s) { return IsLeadByteAt(s.text, s.cursor) && s.cursor + 1 < s.Length() ? 2 : 1; }

}  // namespace

int IsLeadByteAt(const char* text, int pos) {
  if (pos < 0) return 0;
  int state = 0;
  for (int i = 0; i <= pos; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0) return 0;  // past the end of the text nothing starts
    if (sjis::IsLeadByte(b)) {
      // A lead byte right after a lead byte is that one's trail.
      state = state == 1 ? 0 : 1;
    } else if (sjis::IsTrailByte(b)) {
      state = state == 1 ? 2 : 0;
    } else {
      state = 0;
    }
  }
  return state == 1 ? 1 : 0;
}

EditEnd LineEdit(Run& run, int x, int y, int max, char* buffer, std::size_t capacity, int cursor) {
  if (capacity == 0) return EditEnd::kEscape;
  if (max > static_cast<int>(capacity) - 1) max = static_cast<int>(capacity) - 1;
  if (max < 0) max = 0;
  buffer[capacity - 1] = '\0';
  EditState s{buffer, max};
  int length = s.Length();
  for (int i = length; i < max; ++i) buffer[i] = '\0';
  s.cursor = cursor < 0 ? 0 : cursor > length ? length : cursor;

  // Keys typed before the prompt stood are dropped. After that every key counts, so that a
  // text pasted into the terminal (its bytes arrive together) goes in whole, up to the limit.
  run.machine.FlushKeyboard();
  while (true) {
    run.console.CursorOff();
    if (s.redraw) {
      Redraw(run, x, y, s);
    } else {
      s.redraw = true;
    }
    run.console.MoveTo(x + s.cursor, y);
    run.console.CursorOn();
    HeldModifiers held;
    int c = ReadKeyOrQuit(run, &held);
    const bool withShift = held.shift || held.ctrl;
    if (c >= 0x20) {
      InsertTyped(run, s, c);
      continue;
    }
    if (c == kTypedEscape && run.machine.StrokeBytesLeft() > 0) {
      // Not the ESC key: the first byte of a key the editor does not know (HOME, ROLL UP,
      // ROLL DOWN send a terminal's sequence). The whole key is ignored.
      for (int n = run.machine.StrokeBytesLeft(); n > 0; --n) ReadKeyOrQuit(run);
      s.redraw = false;
      continue;
    }
    if (c == kLeft && KeyDown(run.machine, kKeyBackspace)) c = kBackspace;
    switch (c) {
      case kTypedCtrlC:
        return EditEnd::kCtrlC;
      case kTypedDown:
        return EditEnd::kDown;
      case kTypedUp:
        return EditEnd::kUp;
      case kTypedEscape:
        return EditEnd::kEscape;
      case kReturn:
        return EditEnd::kAccepted;
      case kBackspace:
        if (s.cursor > 0) {
          int width = WidthBefore(s);
          s.cursor -= width;
          s.Remove(s.cursor, width);
        }
        break;
      case kDelete:
        if (s.cursor < s.Length()) {
          if (withShift) {
            std::memset(buffer + s.cursor, 0, s.Length() - s.cursor);
          } else {
            s.Remove(s.cursor, WidthAt(s));
          }
        }
        break;
      case kLeft:
        s.redraw = false;
        if (s.cursor > 0) s.cursor = withShift ? 0 : s.cursor - WidthBefore(s);
        break;
      case kRight:
        s.redraw = false;
        if (s.cursor < s.Length()) s.cursor = withShift ? s.Length() : s.cursor + WidthAt(s);
        break;
      default:
        break;  // every other control code is ignored
    }
  }
}

void StepDriveChoice(Run& run, EditEnd key, int& index, std::string_view defaultText, char* buffer,
                     std::size_t capacity) {
  if (key == EditEnd::kDown && index > 0) --index;
  if (key == EditEnd::kUp) ++index;
  BoundedText<128> choice(defaultText);
  if (index > 0) {
    int own = defaultText.empty() ? -1 : sjis::LowerAscii(defaultText[0]) - 'a';
    int seen = 0;
    int found = -1;
    for (int drive = 0; drive < 16 && found < 0; ++drive) {
      if (drive == own || !run.drives[drive].Exists()) continue;
      if (++seen == index) found = drive;
    }
    if (found < 0) {
      index = 0;
    } else {
      choice.Clear();
      choice.Append(static_cast<char>('A' + found)).Append(':');
    }
  }
  std::size_t n = choice.size() < capacity - 1 ? choice.size() : capacity - 1;
  std::memcpy(buffer, choice.c_str(), n);
  buffer[n] = '\0';
}

PromptResult PromptLine(Run& run, const char* prompt, char* buffer, std::size_t capacity, std::string_view defaultText) {
  // The default may lie in the buffer itself; it is kept apart before the buffer changes.
  BoundedText<128> original(defaultText);
  int index = 0;
  StepDriveChoice(run, EditEnd::kAccepted, index, original.view(), buffer, capacity);  // no step
  while (true) {
    run.console.SetColour(kGreen);
    run.console.Write(prompt);
    run.console.SetColour(kWhite);
    int x = run.console.Column();
    int y = run.console.Row();
    EditEnd key = LineEdit(run, x, y, kPromptLimit, buffer, capacity, static_cast<int>(std::strlen(buffer)));
    if (key == EditEnd::kCtrlC || key == EditEnd::kEscape) return PromptResult::kCancelled;
    if (key == EditEnd::kAccepted) return PromptResult::kAccepted;
    StepDriveChoice(run, key, index, original.view(), buffer, capacity);
    run.console.ClearLine();
  }
}

}  // namespace venko
