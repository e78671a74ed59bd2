// One folder as the DOS view shows it: its regular files and folders with their visible
// names, read with getdents64. A listing is immutable once read, so a search can hold it
// as a snapshot while the folder changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/details_selector.h"
#include "dos_view/dos_names.h"
#include "dos_view/pod_array.h"

namespace venko {

// 20 bytes: a folder of a million entries holds 20 MB of them beside its names.
struct ListingEntry {
  std::uint32_t nameOffset;  // of the host name in FolderListing::names
  std::uint16_t nameLength;
  std::uint8_t attribute;    // directory, hidden and archive bits; read-only comes with details
  dosnames::ShortName visible;
};
static_assert(sizeof(ListingEntry) == 20);

// The details of an entry, read with its listing: by the stat that told a link's target (or
// an entry of unknown type) to be a regular file, or by ReadSelectedDetails; 12 bytes, as a
// folder of a million files holds a million of them.
struct EntryDetails {
  // Known: read, and the entry was still the regular file listed. A DOS date is never 0 (its
  // month and day count from 1), so the date tells it.
  bool Known() const { return date != 0; }
  std::uint64_t Size() const { return (std::uint64_t{sizeHigh & ~kReadOnlyBit} << 32) | sizeLow; }
  bool ReadOnly() const { return (sizeHigh & kReadOnlyBit) != 0; }
  // A size below 2^63 (a file's size is a signed 64-bit number).
  void Set(std::uint64_t size, std::uint16_t dosTime, std::uint16_t dosDate, bool readOnly) {
    sizeLow = static_cast<std::uint32_t>(size);
    sizeHigh = static_cast<std::uint32_t>(size >> 32) | (readOnly ? kReadOnlyBit : 0);
    time = dosTime;
    date = dosDate;
  }

  static constexpr std::uint32_t kReadOnlyBit = 0x80000000u;
  std::uint32_t sizeLow = 0;
  std::uint32_t sizeHigh = 0;  // with the read-only bit on top
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
static_assert(sizeof(EntryDetails) == 12);

struct FolderListing {
  // The host names, each followed by a NUL; a folder's name then by its inode as getdents
  // gave it (eight bytes, which tell a replaced folder from the old one). Files need none.
  PodArray<char> names;
  PodArray<ListingEntry> entries;     // in bytewise order of the visible names
  std::vector<std::uint32_t> byHost;  // entry indices in bytewise order of the host names
  std::vector<EntryDetails> details;  // by entry, when they were read with the listing; else empty
  bool detailsRead = false;           // ReadSelectedDetails ran: details is empty when it selected no file

  // False only when the details read with the listing show that no file of it is selected.
  bool MayHoldSelectedFiles() const { return !detailsRead || !details.empty(); }

  const char* HostName(const ListingEntry& e) const { return names.data() + e.nameOffset; }
  std::string_view HostView(const ListingEntry& e) const { return {HostName(e), e.nameLength}; }
  // The inode of a folder's entry; 0 for a file.
  std::uint64_t FolderInode(const ListingEntry& e) const;
  // The entry of a visible name (upper-cased 8.3), or nullptr.
  const ListingEntry* FindVisible(std::string_view visible) const;
  // The entry of a host name, or nullptr.
  const ListingEntry* FindHost(std::string_view host) const;
};

// Reads the folder open at `fd` from its start. Entries that `previous` (the same folder read
// before, or nullptr) already had keep their visible names. `buffer` is scratch space for
// getdents64 (64 KiB). The directory bit comes from d_type; only links and entries of unknown
// type are looked at with fstatat, and those found to be regular files keep what the stat
// said as their details, so that nobody asks for them again. False when the folder cannot be
// read.
bool ReadFolderListing(int fd, const FolderListing* previous, std::vector<char>& buffer, FolderListing& out);
// A folder of at least this many entries has its details read by several threads.
constexpr std::size_t kSharedDetailsEntries = 16384;

// Reads the details of the files that the selector selects (one fstatat each, relative to
// `fd`, the listed folder, just read) into out.details, but for those the listing read
// already; the other entries' details stay unknown (details is left empty when no file is
// selected). A folder of kSharedDetailsEntries or more is shared with up to `helpers`
// threads started for it. The selector must be safe to call from several threads at once.
void ReadSelectedDetails(int fd, const DetailsSelector& selector, FolderListing& out, int helpers = 0);
// The same for the entries [begin, end) of a listing just read, into `details` (an element
// for every entry; an empty one is sized at the first file read). Several threads may read
// the parts of one big folder at once, each its own, into details sized beforehand. True
// when one of them is known.
bool ReadSelectedDetailsPart(int fd, const DetailsSelector& selector, const FolderListing& listing,
                             std::vector<EntryDetails>& details, std::size_t begin, std::size_t end);

}  // namespace venko
