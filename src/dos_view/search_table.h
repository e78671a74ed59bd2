// The directory searches of the DOS view (find-first/next): a bounded table of slots, each
// holding a snapshot of a folder's listing, named by the record's reserved bytes with a
// cookie and the position, so that a walk may nest searches and may stop early without
// leaking. The details of a found entry (its size, date and time, one stat) are read only
// when asked for, or read ahead with the listing for the files the walk selects; the heads of
// the files of a search that reads them may be read ahead by worker threads.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

#include "dos_view/dos_names.h"
#include "dos_view/drive_space.h"
#include "dos_view/head_read_ahead.h"
#include "machine/details_selector.h"
#include "machine/find_record.h"

struct stat;

namespace venko {

class SearchTable {
 public:
  static constexpr int kSlots = 64;
  // Worker threads that read the heads of files ahead (ReadHeadsAhead), at most; the
  // descriptors the heads take at most (a file for each worker and for the walk reading a
  // head itself, the folder's duplicate, and the files kept open in heads: see
  // head_read_ahead.h).
  static constexpr int kHeadThreads = 4;
  static constexpr std::size_t kHeadDescriptors = kHeadThreads + 1 + HeadReadAhead::kHeldDescriptors;
  // A search's heads are read ahead from its file after this many files it opened (TakeHead).
  static constexpr std::uint32_t kFilesBeforeHeads = 4;

  explicit SearchTable(DriveSpace& drives) : drives_(drives) {}

  int FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record);
  int FindNext(FindRecord& record);
  int LoadDetails(FindRecord& record);
  // The true size of the entry whose details were read into this record.
  static std::uint64_t TrueSize(const FindRecord& record);
  // Fills the details of a record (its size capped to 32 bits, the true size beside it).
  static void SetDetails(FindRecord& record, std::uint64_t size, std::uint16_t time, std::uint16_t date, bool readOnly);
  static void SetDetails(FindRecord& record, const struct stat& st);

  // The file entry that the last find gave in a record, for opening it: its folder, its
  // host name, and whether its details are in the record already.
  struct Found {
    FolderNode* folder = nullptr;
    const char* host = nullptr;
    bool detailsLoaded = false;
  };
  // kDosOk, kDosAccessDenied for a folder, kDosInvalidHandle for a record without a file.
  int FoundFile(const FindRecord& record, Found& out);
  // The head read ahead of that entry, taken from the read-ahead; nullptr when the search's
  // heads are not read or the program changed something since its listing.
  std::unique_ptr<FileHead> TakeHead(const FindRecord& record);
  // Whether a head taken is recent enough to serve as the file as it is, unchecked.
  bool Fresh(const FileHead& head) const { return heads_ && heads_->Fresh(head); }

  void SelectDetailsAhead(std::shared_ptr<const DetailsSelector> selector);
  void ReadHeadsAhead(std::uint32_t bytes);
  // At most this many head workers (0: no heads read ahead).
  void SetHeadThreads(int threads) { headThreads_ = threads < kHeadThreads ? threads : kHeadThreads; }
  // The searches in the folders of a drive's old medium end (their records read as done).
  void ReleaseSlotsOf(const FolderRoot* root);

  // For tests: files changed as little as `seconds` ago get heads read ahead (ReadHeadsAhead
  // asks for them from then on); the heads read ahead, nullptr when none are.
  void SetHeadsSettledAfter(std::time_t seconds) { headsSettled_ = seconds; }
  // For tests: heads read at most that long before they are taken serve without a check
  // against the entry (ReadHeadsAhead asks for them from then on; 0: every head is checked).
  void SetHeadsFreshFor(std::chrono::nanoseconds freshFor) { headsFreshFor_ = freshFor; }
  // For tests: the files a search opens before its heads are read ahead (0: from its start).
  void SetFilesBeforeHeads(std::uint32_t files) { filesBeforeHeads_ = files; }
  HeadReadAhead* Heads() const { return heads_.get(); }

 private:
  struct Slot {
    std::uint32_t cookie = 0;  // 0: free
    std::uint64_t lastUse = 0;
    FolderNode* folder = nullptr;
    std::shared_ptr<const FolderListing> listing;
    dosnames::FcbPattern pattern{};
    bool everything = false;
    bool dotEntries = false;  // "." and ".." come first (not at a drive root)
    std::uint8_t mask = 0;
    std::uint64_t changes = 0;  // the change stamp when the search began
    bool headsWanted = false;   // its heads may be read ahead, and are not yet
    std::uint32_t filesOpened = 0;  // files opened (TakeHead) before its heads were read ahead
  };

  int AcquireSlot(FindRecord& record);
  Slot* LiveSlot(const FindRecord& record, int* index);
  void ReleaseSlot(int index);
  int Advance(int slotIndex, FindRecord& record);
  // The heads of the files that the search in slot `index` reports are read ahead from now,
  // from its entry `from` on.
  void StartHeads(int index, std::uint32_t from);
  static std::uint64_t HeadTag(int index, std::uint32_t cookie) { return std::uint64_t(index + 1) << 32 | cookie; }

  DriveSpace& drives_;
  FolderCache& cache_ = drives_.Cache();
  std::array<Slot, kSlots> slots_;
  std::uint32_t nextCookie_ = 1;
  std::uint64_t useTick_ = 0;
  std::shared_ptr<const DetailsSelector> selector_;
  int headThreads_ = 0;
  std::unique_ptr<HeadReadAhead> heads_;  // only once ReadHeadsAhead asked for it
  std::uint32_t headBytes_ = 0;           // the size it was asked for (0: none)
  std::time_t headsSettled_ = HeadReadAhead::kSettled;
  std::chrono::nanoseconds headsFreshFor_ = HeadReadAhead::kFreshFor;
  std::uint32_t filesBeforeHeads_ = kFilesBeforeHeads;
  std::uint64_t headTag_ = 0;             // the search whose files it reads
};

}  // namespace venko
