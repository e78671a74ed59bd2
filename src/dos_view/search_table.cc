#include "dos_view/search_table.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "dos_view/descriptor_budget.h"
#include "machine/dos_values.h"

namespace venko {
namespace {

// The search state in the record's 21 reserved bytes: slot + 1 (0: none), the slot's
// cookie, the position of the next entry and the position + 1 of the last one given, and
// whether that entry's details were read (so a second LoadDetails costs nothing), and then
// the entry's true size in the last seven bytes (56 bits: 64 PiB, beyond any file there is).
constexpr int kSlotByte = 0;
constexpr int kCookieAt = 1;
constexpr int kNextAt = 5;
constexpr int kLastAt = 9;
constexpr int kLoadedByte = 13;
constexpr int kTrueSizeAt = 14;
constexpr int kTrueSizeBytes = 7;
constexpr std::uint64_t kMaxTrueSize = (std::uint64_t{1} << (8 * kTrueSizeBytes)) - 1;

void Put32(FindRecord& r, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) r.reserved[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const FindRecord& r, int at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(r.reserved[at + i]) << (8 * i);
  return v;
}

}  // namespace

SearchTable::Slot* SearchTable::LiveSlot(const FindRecord& record, int* index) {
  int slot = record.reserved[kSlotByte] - 1;
  if (slot < 0 || slot >= kSlots) return nullptr;
  Slot& s = slots_[slot];
  if (s.cookie == 0 || s.cookie != Get32(record, kCookieAt)) return nullptr;
  if (index) *index = slot;
  return &s;
}

void SearchTable::ReleaseSlot(int index) {
  Slot& s = slots_[index];
  if (s.cookie == 0) return;
  if (heads_ && headTag_ == HeadTag(index, s.cookie)) {
    heads_->Stop();
    headTag_ = 0;
  }
  cache_.Unpin(s.folder);
  s = Slot{};
}

void SearchTable::ReleaseSlotsOf(const FolderRoot* root) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].cookie && slots_[i].folder->root == root) ReleaseSlot(i);
  }
}

// The record's old search was ended by FindFirst before it was cleared.
int SearchTable::AcquireSlot(FindRecord& record) {
  int index = -1;
  for (int i = 0; i < kSlots && index < 0; ++i) {
    if (slots_[i].cookie == 0) index = i;
  }
  if (index < 0) {
    // All taken (a program that never finishes its searches): the least recently used
    // one goes; its record then reads as "no more files".
    index = 0;
    for (int i = 1; i < kSlots; ++i) {
      if (slots_[i].lastUse < slots_[index].lastUse) index = i;
    }
    ReleaseSlot(index);
  }
  if (nextCookie_ == 0) nextCookie_ = 1;
  slots_[index].cookie = nextCookie_++;
  slots_[index].lastUse = ++useTick_;
  record.reserved[kSlotByte] = static_cast<std::uint8_t>(index + 1);
  Put32(record, kCookieAt, slots_[index].cookie);
  Put32(record, kNextAt, 0);
  Put32(record, kLastAt, 0);
  return index;
}

int SearchTable::FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) {
  drives_.Begin();
  record.attribute = 0;
  record.time = record.date = 0;
  record.size = 0;
  std::memset(record.name, 0, sizeof record.name);
  int old = -1;
  if (LiveSlot(record, &old)) ReleaseSlot(old);
  std::memset(record.reserved, 0, sizeof record.reserved);

  DriveSpace::Target t;
  // A folder that is there but cannot be read says so; any other failure finds nothing.
  if (int r = drives_.Resolve(pattern, t, false)) {
    return r == kDosAccessDenied || r == kDosTooManyOpenFiles ? r : kDosPathNotFound;
  }
  // The volume label is asked for alone with mask 08h; host drives have none.
  if (mask == kAttrVolume || t.last.empty()) return kDosNoMoreFiles;

  int index = AcquireSlot(record);
  Slot& s = slots_[index];
  s.folder = t.folder;
  cache_.Pin(t.folder);
  s.listing = std::move(t.listing);
  s.pattern = dosnames::MakePattern(t.last);
  s.everything = dosnames::MatchesEverything(s.pattern);
  s.dotEntries = t.folder->parent != nullptr;
  s.mask = mask;
  s.changes = drives_.ChangeStamp();
  // The file passes of a search that reads its files may have their heads read ahead, unless
  // the listing already shows that the walk selects none of them (see TakeHead).
  s.headsWanted = heads_ && selector_ && !(mask & kAttrDirectory) && s.listing->MayHoldSelectedFiles();
  if (s.headsWanted && filesBeforeHeads_ == 0) {
    s.headsWanted = false;
    StartHeads(index, 0);
  }
  return Advance(index, record);
}

void SearchTable::ReadHeadsAhead(std::uint32_t bytes) {
  if (bytes == headBytes_) return;
  if (heads_) {
    heads_.reset();
    headTag_ = 0;
    cache_.SetDescriptorBudget(ProcessDescriptorBudget());
  }
  headBytes_ = 0;
  if (bytes == 0 || headThreads_ <= 0) return;
  // Not under a low descriptor limit; the descriptors the workers hold are taken from the
  // folders' share.
  DescriptorBudget budget = ProcessDescriptorBudget();
  if (budget.readAhead == 0 || budget.folders < kFewestFolderDescriptors + kHeadDescriptors) return;
  budget.folders -= kHeadDescriptors;
  cache_.SetDescriptorBudget(budget);
  heads_ = std::make_unique<HeadReadAhead>(headThreads_, bytes, headsSettled_, headsFreshFor_);
  headBytes_ = bytes;
}

void SearchTable::StartHeads(int index, std::uint32_t from) {
  Slot& s = slots_[index];
  const int fd = cache_.Descriptor(s.folder);
  if (fd < 0) {
    heads_->Stop();
    headTag_ = 0;
    return;
  }
  headTag_ = HeadTag(index, s.cookie);
  heads_->Start(headTag_, fd, HeadReadAhead::Selection{s.listing, s.pattern, s.everything, selector_}, from);
}

int SearchTable::FindNext(FindRecord& record) {
  int index;
  if (!LiveSlot(record, &index)) return kDosNoMoreFiles;
  return Advance(index, record);
}

int SearchTable::Advance(int index, FindRecord& record) {
  Slot& s = slots_[index];
  s.lastUse = ++useTick_;
  const FolderListing& listing = *s.listing;
  const std::uint32_t dots = s.dotEntries ? 2 : 0;
  const std::uint32_t total = dots + static_cast<std::uint32_t>(listing.entries.size());
  const std::uint8_t refused = static_cast<std::uint8_t>(~s.mask & (kAttrHidden | kAttrSystem | kAttrDirectory));
  for (std::uint32_t at = Get32(record, kNextAt); at < total; ++at) {
    std::string_view name;
    std::uint8_t attribute;
    if (at < dots) {
      name = at == 0 ? "." : "..";
      attribute = kAttrDirectory;
      if (attribute & refused) continue;
    } else {
      const ListingEntry& e = listing.entries[at - dots];
      attribute = e.attribute;
      if (drives_.HasExtraAttributes()) {
        attribute = static_cast<std::uint8_t>(attribute | drives_.ExtraBits(s.folder, listing, e));
      }
      if (attribute & refused) continue;
      name = dosnames::View(e.visible);
    }
    if (!s.everything && !dosnames::Matches(s.pattern, name)) continue;
    record.attribute = attribute;
    record.time = record.date = 0;
    record.size = 0;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), name.size() < 12 ? name.size() : 12);
    Put32(record, kNextAt, at + 1);
    Put32(record, kLastAt, at + 1);
    record.reserved[kLoadedByte] = 0;
    return kDosOk;
  }
  // The end of the listing frees the slot.
  ReleaseSlot(index);
  std::memset(record.reserved, 0, sizeof record.reserved);
  return kDosNoMoreFiles;
}

int SearchTable::LoadDetails(FindRecord& record) {
  int index;
  Slot* s = LiveSlot(record, &index);
  std::uint32_t last = Get32(record, kLastAt);
  if (!s || last == 0) return kDosInvalidHandle;
  if (record.reserved[kLoadedByte]) return kDosOk;
  std::uint32_t at = last - 1;
  const std::uint32_t dots = s->dotEntries ? 2 : 0;
  const char* host;
  if (at < dots) {
    host = at == 0 ? "." : "..";
  } else if (at - dots < s->listing->entries.size()) {
    host = s->listing->HostName(s->listing->entries[at - dots]);
  } else {
    return kDosInvalidHandle;
  }
  // Details read ahead with the listing cost nothing here, unless something may have changed
  // the folder since (a copy, a child program): then the host is asked now.
  if (s->changes == drives_.ChangeStamp() && at >= dots && at - dots < s->listing->details.size() &&
      s->listing->details[at - dots].Known()) {
    const EntryDetails& d = s->listing->details[at - dots];
    SetDetails(record, d.Size(), d.time, d.date, d.ReadOnly());
    return kDosOk;
  }
  int fd = cache_.Descriptor(s->folder);
  if (fd < 0) {
    int r = drives_.UnreadableFolder();
    return r == kDosPathNotFound ? kDosFileNotFound : r;  // the folder went, and the entry with it
  }
  struct stat st;
  if (fstatat(fd, host, &st, 0) != 0) {
    // Gone since the listing (a link listed as its file may now lead nowhere).
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return kDosFileNotFound;
    return kDosAccessDenied;
  }
  // An entry listed as a file that is no file any more (a folder or a FIFO took its place)
  // is gone as far as the listing goes: its details would describe something else.
  const bool folder = record.attribute & kAttrDirectory;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return kDosFileNotFound;
  SetDetails(record, st);
  return kDosOk;
}

void SearchTable::SetDetails(FindRecord& record, const struct stat& st) {
  DosStamp stamp = ToDosStamp(st.st_mtime);
  SetDetails(record, S_ISDIR(st.st_mode) || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size), stamp.time,
             stamp.date, IsReadOnly(st));
}

void SearchTable::SetDetails(FindRecord& record, std::uint64_t size, std::uint16_t time, std::uint16_t date,
                               bool readOnly) {
  record.time = time;
  record.date = date;
  if (size > kMaxTrueSize) size = kMaxTrueSize;
  record.size = size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
  for (int i = 0; i < kTrueSizeBytes; ++i) record.reserved[kTrueSizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
  if (readOnly) record.attribute |= kAttrReadOnly;
  record.reserved[kLoadedByte] = 1;
}

std::uint64_t SearchTable::TrueSize(const FindRecord& record) {
  if (!record.reserved[kLoadedByte]) return record.size;
  std::uint64_t size = 0;
  for (int i = 0; i < kTrueSizeBytes; ++i) size |= std::uint64_t{record.reserved[kTrueSizeAt + i]} << (8 * i);
  return size;
}

void SearchTable::SelectDetailsAhead(std::shared_ptr<const DetailsSelector> selector) {
  selector_ = selector;
  cache_.SetDetailsSelector(std::move(selector));
}

int SearchTable::FoundFile(const FindRecord& record, Found& out) {
  Slot* s = LiveSlot(record, nullptr);
  std::uint32_t last = Get32(record, kLastAt);
  if (!s || last == 0) return kDosInvalidHandle;
  const std::uint32_t dots = s->dotEntries ? 2 : 0;
  if (record.attribute & kAttrDirectory) return kDosAccessDenied;
  if (last - 1 < dots || last - 1 - dots >= s->listing->entries.size()) return kDosInvalidHandle;
  out.folder = s->folder;
  out.host = s->listing->HostName(s->listing->entries[last - 1 - dots]);
  out.detailsLoaded = record.reserved[kLoadedByte] != 0;
  return kDosOk;
}

std::unique_ptr<FileHead> SearchTable::TakeHead(const FindRecord& record) {
  int index;
  Slot* s = LiveSlot(record, &index);
  if (!s || !heads_) return nullptr;
  const std::uint32_t dots = s->dotEntries ? 2 : 0;
  const std::uint32_t entry = Get32(record, kLastAt) - 1 - dots;
  if (headTag_ != HeadTag(index, s->cookie)) {
    // The workers start on a folder only once it has shown that it holds more than a few of
    // the files the search reads: waking them costs more than reading a few files here, and
    // most folders of a tree hold none or one.
    if (s->headsWanted && ++s->filesOpened >= filesBeforeHeads_ && s->changes == drives_.ChangeStamp()) {
      s->headsWanted = false;
      StartHeads(index, entry + 1);
    }
    return nullptr;
  }
  // Taken either way: a head read before the program changed something is of no use.
  std::unique_ptr<FileHead> head = heads_->Take(headTag_, entry);
  if (s->changes != drives_.ChangeStamp()) return nullptr;
  return head;
}

}  // namespace venko
