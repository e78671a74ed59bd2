#include "finder/command_tail.h"

#include <cstring>
#include <string_view>

#include "common/sjis.h"
#include "finder/run.h"

namespace venko {

namespace {

struct DriveKindName {
  const char* name;
  std::uint8_t kind;
};
constexpr DriveKindName kKindNames[] = {
    {"SASI", kKindSasi}, {"SCSI", kKindScsi}, {"FDD", kKindFdd}, {"RAM", kKindRam}, {"ETC", kKindEtc}};

// Inverts the drive-mask bit of every drive of the kind the word names.
void SelectDrivesOfKind(Run& run, std::string_view word) {
  for (const DriveKindName& k : kKindNames) {
    if (word.size() != std::strlen(k.name) || !sjis::StartsWithIgnoringCase(word, k.name)) continue;
    for (int n = 0; n < 16; ++n) {
      if (run.drives[n].Exists() && run.drives[n].kind == k.kind) run.settings.driveMask ^= 1u << n;
    }
    return;
  }
}

}  // namespace

void BuildCommandTail(const std::vector<std::string>& arguments, CommandTail& tail) {
  BoundedText<128> text;  // at most 127 characters, as DOS passes them
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) text.Append(' ');
    text.Append(arguments[i]);
  }
  tail.Assign(text.view());
}

int PreprocessCommandLine(Run& run, CommandTail& tail) {
  const BoundedText<129> work(tail.view());
  const char open = run.block.cmdchar[0];
  const char close = run.block.cmdchar[1];
  // The output may grow past the tail's capacity only to be refused, so it is built apart.
  std::string out;
  std::size_t r = 0;
  const std::size_t end = work.size();
  while (r < end) {
    unsigned char c = work.Byte(r++);
    if (c >= 0x01 && c <= 0x20) continue;
    if (c == ':') {
      std::size_t start = r;
      while (r < end && work[r] != ' ') ++r;
      SelectDrivesOfKind(run, work.view().substr(start, r - start));
      if (r < end) ++r;
      continue;
    }
    out.push_back(static_cast<char>(c));
    while (r < end && work[r] != ' ') {
      char b = work[r++];
      out.push_back(b);
      if (b != open) continue;
      // A command group: its blanks become 01h up to the closing bracket or the end.
      while (r < end) {
        char g = work[r++];
        out.push_back(g == ' ' ? '\x01' : g);
        if (g == close) break;
      }
    }
    out.push_back(' ');
    if (out.size() > 128) return kPreprocessStop;
  }
  tail.Assign(out);
  return kPreprocessGoOn;
}

std::vector<const char*> SplitWords(CommandTail& tail) {
  std::vector<const char*> words{nullptr};
  char* text = tail.data();
  std::size_t length = tail.size();
  std::size_t i = 0;
  while (true) {
    while (i < length && text[i] == ' ') ++i;
    if (i >= length) return words;
    words.push_back(text + i);
    if (words.size() == kMaxWords + 1) return words;
    while (i < length && text[i] != ' ') ++i;
    if (i >= length) return words;
    text[i++] = '\0';
  }
}

}  // namespace venko
