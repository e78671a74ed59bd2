/*
 * Lists the matching members of one archive and counts them. SearchArchive opens the file unless
 * it is open already and scans it with a MemberLister, which filters, prints and counts the
 * members. The lister's state then decides the closing separator and the result.
 */
#include "finder/archive_search.h"

#include "common/sjis.h"
#include "finder/byte_source.h"
#include "finder/lzh_scanner.h"
#include "finder/messages.h"
#include "finder/patterns.h"
#include "finder/run.h"
#include "finder/totals.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

// Lists the members that the member patterns select, between two separators.
class MemberLister : public LzhScanVisitor {
 public:
  explicit MemberLister(Run& run) : run_(run) {}

  void AtHeader() override {
    if (KeyDown(run_.machine, kKeyQ) || KeyDown(run_.machine, kKeyStop)) AbortRun(run_);
    if (KeyDown(run_.machine, kKeyShift)) {
      PauseRun(run_);
      // Sets the list's colour again, so that members shown after a pause don't depend on the
      // colour it left.
      run_.console.SetColour(kMagenta);
    }
  }

  void Member(const LzhMember& member) override {
    const SearchSettings& settings = run_.settings;
    if (settings.Has(kCountOnly)) return;
    // Only this copy is upper-cased for the match; the list shows the name as stored.
    BoundedText<kMemberNameLength + 1> upper(member.name.view());
    sjis::UpperText(upper.data());
    // Here 0 means that the name is selected.
    if (MatchPatternSet(settings.memberPatterns, settings.memberPatternCount, upper.c_str(), true, run_.NotChar()) != 0)
      return;
    Console& console = run_.console;
    // The first match prints the opening separator, so an archive without matches shows neither
    // separator.
    if (!separatorShown_) {
      console.Write(text::kMemberSeparator);
      separatorShown_ = true;
    }
    console.Write(member.inDirectory ? " +  " : "    ");
    // A name is data: whatever control bytes it holds are shown, never obeyed.
    console.WriteCharacters(member.name.view());
    console.Write("\n\r");
    ++count_;
  }

  bool SeparatorShown() const { return separatorShown_; }
  int Count() const { return count_; }

 private:
  Run& run_;
  bool separatorShown_ = false;
  int count_ = 0;
};

}  // namespace

int SearchArchive(Run& run, const char* fullPath, std::uint64_t size, OpenedArchive& archive) {
  Console& console = run.console;
  if (archive.Handle() < 0 && run.Dos().Open(fullPath, kOpenRead, archive.Out()) != kDosOk) {
    console.Printf(text::kCantOpen, fullPath);
    return -1;
  }
  console.SetColour(kMagenta);
  DosFileSource source(run.Dos(), archive.Handle());
  MemberLister lister(run);
  ScanLzhArchive(source, lister, size);
  // Close sets the handle to -1, so the destructor of archive doesn't close it a second time.
  archive.Close();
  if (lister.SeparatorShown()) console.Write(text::kMemberSeparator);
  console.SetColour(kWhite);
  return lister.Count();
}

}  // namespace venko
