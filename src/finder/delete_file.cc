#include "finder/delete_file.h"

#include "finder/key_input.h"
#include "finder/run.h"
#include "machine/find_record.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

constexpr char kAttributeTemplate[] = " [ File Attribute : ---- ]";
constexpr int kFirstDash = 20;  // the 21st character
constexpr char kDeleteQuestion[] = " Delete (Y/N/cAncel) ? ";

// Archive is left out: it is shown in the field but does not make a file protected.
constexpr std::uint8_t kProtectedBits = kAttrReadOnly | kAttrHidden | kAttrSystem;

enum class Answer { kNone, kYes, kNo };

Answer AnswerOf(int key, const HeldModifiers& held, bool isProtected) {
  switch (key) {
    case kTypedCtrlC:
    case kTypedEscape:
    case ' ':
    case 'a':
    case 'n':
      return Answer::kNo;
    case kTypedReturn:
      // Return alone does not delete a protected file; SHIFT+Return does.
      return held.shift || !isProtected ? Answer::kYes : Answer::kNone;
    case 'y':
      return Answer::kYes;
    default:
      return Answer::kNone;
  }
}

}  // namespace

BoundedText<32> AttributeField(std::uint8_t attribute) {
  // The order is the column order: entry i replaces the dash at 20 + i, so archive plus read-only
  // shows as AR--.
  static constexpr struct {
    std::uint8_t bit;
    char letter;
  } kPlaces[] = {{kAttrArchive, 'A'}, {kAttrReadOnly, 'R'}, {kAttrHidden, 'H'}, {kAttrSystem, 'S'}};
  BoundedText<32> field(kAttributeTemplate);
  for (int i = 0; i < 4; ++i) {
    if (attribute & kPlaces[i].bit) field.Set(kFirstDash + i, kPlaces[i].letter);
  }
  return field;
}

DeleteResult DeleteFile(Run& run, const char* fullPath) {
  // Archive only: read-only, hidden and system go with the file, so that the removal is
  // allowed; a removal that fails leaves them as they were.
  return run.Dos().DeleteWithAttributes(fullPath) == kDosOk ? DeleteResult::kDeleted : DeleteResult::kFailed;
}

DeleteResult DeleteWithPrompt(Run& run, const char* fullPath) {
  SearchSettings& settings = run.settings;
  std::uint8_t attribute = 0;
  if (run.Dos().GetAttributes(fullPath, &attribute) != kDosOk) {
    // Nothing to ask about: the removal is tried at once.
    return run.Dos().Delete(fullPath) == kDosOk ? DeleteResult::kDeleted : DeleteResult::kFailed;
  }
  const bool isProtected = (attribute & kProtectedBits) != 0;

  Console& console = run.console;
  console.SetColour(kGreen);
  console.Write(AttributeField(attribute).view());
  console.SetColour(kMagenta);
  console.Write(kDeleteQuestion);
  console.SetColour(kWhite);
  if (!isProtected) {
    // The Y shows what Return gives.
    console.Write("Y");
    console.MoveTo(console.Column() - 1, console.Row());
  }

  Answer answer = Answer::kNone;
  while (answer == Answer::kNone) {
    run.machine.FlushKeyboard();
    int key;
    HeldModifiers held;
    if (settings.HasAction(kContinuousDelete)) {
      if (isProtected || settings.HasAction(kConfirmFirstDelete)) {
        key = ReadLowerKey(run, &held);
        if (key == 'a' || key == kTypedEscape) settings.actionFlags &= ~kContinuousDelete;
      } else {
        key = 'y';
      }
    } else {
      key = ReadLowerKey(run, &held);
    }
    answer = AnswerOf(key, held, isProtected);
  }
  settings.actionFlags &= ~kConfirmFirstDelete;
  if (answer == Answer::kNo) return DeleteResult::kCancelled;
  return DeleteFile(run, fullPath);
}

}  // namespace venko
