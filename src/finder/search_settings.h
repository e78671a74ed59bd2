// The one record of a run's settings: what to search for, where, how to filter and what to
// do with each file found. The command line fills it; nearly every part of the finder reads it.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"

namespace venko {

// A word of flag bits of one kind. The three words of the settings are distinct types, so a
// flag of one word can never be tested against, or set in, another.
template <typename Kind, typename Bits>
class FlagWord {
 public:
  constexpr FlagWord() = default;
  constexpr explicit FlagWord(Bits bits) : bits_(bits) {}
  constexpr Bits bits() const { return bits_; }
  constexpr bool Any(FlagWord flags) const { return (bits_ & flags.bits_) != 0; }
  friend constexpr FlagWord operator|(FlagWord a, FlagWord b) { return FlagWord(static_cast<Bits>(a.bits_ | b.bits_)); }
  friend constexpr FlagWord operator&(FlagWord a, FlagWord b) { return FlagWord(static_cast<Bits>(a.bits_ & b.bits_)); }
  friend constexpr FlagWord operator~(FlagWord a) { return FlagWord(static_cast<Bits>(~a.bits_)); }
  friend constexpr bool operator==(FlagWord a, FlagWord b) = default;
  FlagWord& operator|=(FlagWord flags) { return *this = *this | flags; }
  FlagWord& operator&=(FlagWord flags) { return *this = *this & flags; }

 private:
  Bits bits_ = 0;
};

using SearchFlags = FlagWord<struct SearchFlagKind, std::uint16_t>;
using RunFlags = FlagWord<struct RunFlagKind, std::uint16_t>;
using ActionFlags = FlagWord<struct ActionFlagKind, std::uint32_t>;

// searchFlags
inline constexpr SearchFlags kFloppyRepeat{0x0002};
inline constexpr SearchFlags kNotPattern{0x0004};
inline constexpr SearchFlags kArchiveSearch{0x0008};
inline constexpr SearchFlags kDateFilter{0x0010};
inline constexpr SearchFlags kSizeFilter{0x0020};
inline constexpr SearchFlags kListFileOn{0x0040};
inline constexpr SearchFlags kFileManagement{0x0080};
inline constexpr SearchFlags kCountOnly{0x0100};
inline constexpr SearchFlags kNamesOnly{0x0200};
inline constexpr SearchFlags kTargetGiven{0x0400};
inline constexpr SearchFlags kTimeFilter{0x0800};
inline constexpr SearchFlags kMultiPattern{0x1000};
inline constexpr SearchFlags kDateExact{0x4000};
inline constexpr SearchFlags kSizeExact{0x8000};

// runFlags (the customization block's flags word gives their start values)
inline constexpr RunFlags kEnvSearch{0x0001};
inline constexpr RunFlags kQuickSearch{0x0002};
inline constexpr RunFlags kNoGraphics{0x0004};
inline constexpr RunFlags kRegisteredUsed{0x0008};
inline constexpr RunFlags kNoFormatCheck{0x0010};
inline constexpr RunFlags kOptionsOnly{0x8000};

// actionFlags
inline constexpr ActionFlags kExecStandard{0x00000001};
inline constexpr ActionFlags kExecMemory{0x00000002};
inline constexpr ActionFlags kExecRandom{0x00000004};
inline constexpr ActionFlags kAskCopyTarget{0x00000010};
inline constexpr ActionFlags kCopyAnswerSet{0x00000020};
inline constexpr ActionFlags kConfirmFirstDelete{0x00000040};
inline constexpr ActionFlags kContinuousCopy{0x00001000};
inline constexpr ActionFlags kContinuousDelete{0x00002000};
inline constexpr ActionFlags kContinuousExec{0x00004000};
inline constexpr ActionFlags kTimeExact{0x00008000};
inline constexpr ActionFlags kContinuousPack{0x00010000};
inline constexpr ActionFlags kPackPending{0x00020000};
inline constexpr ActionFlags kExternalExec{0x00040000};

// The high size bound of «S…+»: no upper bound at all.
inline constexpr std::uint64_t kSizeOpenEnd = UINT64_MAX;

inline constexpr int kMaxWalkPatterns = 8;
inline constexpr int kMaxMemberPatterns = 8;

using WalkPattern = BoundedText<24>;
using MemberPattern = BoundedText<18>;

// A program named by the environment (EDITOR, PAGER, FILEM, LZH, COMSPEC) is kept whole, so
// that a long path can never be cut into the name of another program: up to the longest
// path Linux resolves.
inline constexpr std::size_t kProgramNameMax = 4095;
using ProgramName = BoundedText<kProgramNameMax + 1>;

struct SearchSettings {
  std::int16_t walkPatternCount = 0;
  std::int16_t memberPatternCount = 0;
  std::int16_t repeatCount = 0;
  std::uint16_t copyAnswer = 0;
  std::uint16_t driveMask = 0;
  SearchFlags searchFlags;
  RunFlags runFlags;
  ActionFlags actionFlags;
  std::uint16_t dateLow = 0, dateHigh = 0;
  std::uint16_t timeLow = 0, timeHigh = 0;
  // Sizes are compared in 64 bits: a Linux file may be larger than any a DOS file can be.
  std::uint64_t sizeLow = 0, sizeHigh = 0;
  BoundedText<60> targetPath;
  BoundedText<60> packArchive;
  int listFile = -1;  // DOS handle of the open list file, -1 when none
  int treeFile = -1;  // DOS handle of the tree file of a quick search, -1 when none
  BoundedText<128> fileTypeText;
  ProgramName commandProcessor;
  BoundedText<32> listPath;
  BoundedText<64> copyPath;  // holds every destination the copy prompt can give (61 bytes)
  BoundedText<32> subPath;
  BoundedText<128> externalCommand;
  WalkPattern walkPatterns[kMaxWalkPatterns];
  MemberPattern memberPatterns[kMaxMemberPatterns];

  bool Has(SearchFlags flags) const { return searchFlags.Any(flags); }
  bool HasRun(RunFlags flags) const { return runFlags.Any(flags); }
  bool HasAction(ActionFlags flags) const { return actionFlags.Any(flags); }
};

// Values of the parse that only the run driver uses.
struct ParseResult {
  bool allDrives = false;    // option M
  bool repeatDrives = false;  // option R
  int selectedCount = 0;     // 16 with M, else 0
  int errorCode = 0;         // 0..7, see CheckConflicts
  BoundedText<80> envName;    // option P: the variable's name
  BoundedText<128> envValue;  // and its value: the whole directories that fit (perhaps none)
  char envFirst = 0;          // the first byte of the variable's own value (0: unset or empty)
};

}  // namespace venko
