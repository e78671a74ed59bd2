// The one record of a run's settings: what to search for, where, how to filter and what to
// do with each file found. The command line fills it; nearly every part of the finder reads it.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"

namespace venko {

// searchFlags
inline constexpr std::uint16_t kFloppyRepeat = 0x0002;
inline constexpr std::uint16_t kNotPattern = 0x0004;
inline constexpr std::uint16_t kArchiveSearch = 0x0008;
inline constexpr std::uint16_t kDateFilter = 0x0010;
inline constexpr std::uint16_t kSizeFilter = 0x0020;
inline constexpr std::uint16_t kListFileOn = 0x0040;
inline constexpr std::uint16_t kFileManagement = 0x0080;
inline constexpr std::uint16_t kCountOnly = 0x0100;
inline constexpr std::uint16_t kNamesOnly = 0x0200;
inline constexpr std::uint16_t kTargetGiven = 0x0400;
inline constexpr std::uint16_t kTimeFilter = 0x0800;
inline constexpr std::uint16_t kMultiPattern = 0x1000;
inline constexpr std::uint16_t kDateExact = 0x4000;
inline constexpr std::uint16_t kSizeExact = 0x8000;

// runFlags
inline constexpr std::uint16_t kEnvSearch = 0x0001;
inline constexpr std::uint16_t kQuickSearch = 0x0002;
inline constexpr std::uint16_t kNoGraphics = 0x0004;
inline constexpr std::uint16_t kRegisteredUsed = 0x0008;
inline constexpr std::uint16_t kNoFormatCheck = 0x0010;
inline constexpr std::uint16_t kOptionsOnly = 0x8000;

// actionFlags
inline constexpr std::uint32_t kExecStandard = 0x00000001;
inline constexpr std::uint32_t kExecMemory = 0x00000002;
inline constexpr std::uint32_t kExecRandom = 0x00000004;
inline constexpr std::uint32_t kAskCopyTarget = 0x00000010;
inline constexpr std::uint32_t kCopyAnswerSet = 0x00000020;
inline constexpr std::uint32_t kConfirmFirstDelete = 0x00000040;
inline constexpr std::uint32_t kContinuousCopy = 0x00001000;
inline constexpr std::uint32_t kContinuousDelete = 0x00002000;
inline constexpr std::uint32_t kContinuousExec = 0x00004000;
inline constexpr std::uint32_t kTimeExact = 0x00008000;
inline constexpr std::uint32_t kContinuousPack = 0x00010000;
inline constexpr std::uint32_t kPackPending = 0x00020000;
inline constexpr std::uint32_t kExternalExec = 0x00040000;

inline constexpr int kMaxWalkPatterns = 8;
inline constexpr int kMaxMemberPatterns = 8;

using WalkPattern = BoundedText<24>;
using MemberPattern = BoundedText<18>;

struct SearchSettings {
  std::int16_t walkPatternCount = 0;
  std::int16_t memberPatternCount = 0;
  std::int16_t repeatCount = 0;
  std::uint16_t copyAnswer = 0;
  std::uint16_t driveMask = 0;
  std::uint16_t searchFlags = 0;
  std::uint16_t runFlags = 0;
  std::uint32_t actionFlags = 0;
  std::uint16_t dateLow = 0, dateHigh = 0;
  std::uint16_t timeLow = 0, timeHigh = 0;
  std::uint32_t sizeLow = 0, sizeHigh = 0;
  BoundedText<60> targetPath;
  BoundedText<60> packArchive;
  int listFile = -1;  // DOS handle of the open list file, -1 when none
  int treeFile = -1;  // DOS handle of the tree file of a quick search, -1 when none
  BoundedText<128> fileTypeText;
  BoundedText<33> commandProcessor;
  BoundedText<32> listPath;
  BoundedText<64> copyPath;  // holds every destination the copy prompt can give (61 bytes)
  BoundedText<32> subPath;
  BoundedText<128> externalCommand;
  WalkPattern walkPatterns[kMaxWalkPatterns];
  MemberPattern memberPatterns[kMaxMemberPatterns];

  bool Has(std::uint16_t searchFlag) const { return (searchFlags & searchFlag) != 0; }
  bool HasRun(std::uint16_t runFlag) const { return (runFlags & runFlag) != 0; }
  bool HasAction(std::uint32_t actionFlag) const { return (actionFlags & actionFlag) != 0; }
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
