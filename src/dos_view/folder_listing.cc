#include "dos_view/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "dos_view/host_name_sort.h"
#include "machine/dos_values.h"
#include "machine/find_record.h"

namespace venko {
namespace {

// The kernel's record for getdents64 (glibc declares no wrapper on older versions).
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr std::size_t kKeptScratchEntries = 2048;

// A visible name (at most 12 bytes, the bytes after its end zero) as two numbers in bytewise
// order: its first eight bytes and bytes 8..11.
std::uint64_t HeadKey(const dosnames::ShortName& name) {
  std::uint64_t word;
  std::memcpy(&word, name.data(), sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}
std::uint32_t TailKey(const dosnames::ShortName& name) {
  std::uint32_t word;
  std::memcpy(&word, name.data() + 8, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  return word;
}

// The length of a record's name: the record ends at most eight bytes after the name's NUL
// (its end is padded to eight bytes, with bytes the kernel leaves as they were), so only the
// last bytes need a look.
std::size_t NameLength(const LinuxDirent64& d) {
  const std::size_t room = d.d_reclen - offsetof(LinuxDirent64, d_name);
  const std::size_t start = room > 8 ? room - 8 : 0;
  return start + std::strlen(d.d_name + start);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The directory or archive bit of an entry, or 0 when the entry is not listed at all
// (FIFOs, sockets, devices, links to folders, dangling links). Where it took a stat that
// found the regular file listed (a link's target, an entry of unknown type), *file holds it.
std::uint8_t KindBit(int fd, const char* name, unsigned char type, struct stat* file, bool* statted) {
  *statted = false;
  if (type == DT_REG) return kAttrArchive;
  if (type == DT_DIR) return kAttrDirectory;
  if (type != DT_LNK && type != DT_UNKNOWN) return 0;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, name, file, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISREG(file->st_mode)) {
      *statted = true;
      return kAttrArchive;
    }
    if (S_ISDIR(file->st_mode)) return kAttrDirectory;
    if (!S_ISLNK(file->st_mode)) return 0;
  }
  // A link is listed as the file it points to; a link to a folder is not listed, so the
  // walk never follows one.
  if (fstatat(fd, name, file, 0) != 0 || !S_ISREG(file->st_mode)) return 0;
  *statted = true;
  return kAttrArchive;
}

EntryDetails DetailsOfStat(const struct stat& st) {
  EntryDetails d;
  const DosStamp stamp = ToDosStamp(st.st_mtime);
  d.Set(st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size), stamp.time, stamp.date, (st.st_mode & 0222) == 0);
  return d;
}

// order = 0, 1, ..., count - 1.
void Identity(std::vector<std::uint32_t>& order, std::size_t count) {
  order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
}

// Puts what was at entries[order[i]] at entries[i], for every i, in place: each cycle of the
// permutation is followed once (order is used up on the way).
void Permute(PodArray<ListingEntry>& entries, std::vector<std::uint32_t>& order) {
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    const ListingEntry held = entries[start];
    std::uint32_t at = start;
    while (order[at] != start) {
      const std::uint32_t from = order[at];
      entries[at] = entries[from];
      order[at] = at;
      at = from;
    }
    entries[at] = held;
    order[at] = at;
  }
}

// Every thread keeps its scratch for the next folder, but not the room of a folder of many
// thousand entries: over seven threads that would be most of the program's memory.
void ReleaseLargeScratch(std::vector<std::uint32_t>& order) {
  if (order.capacity() > kKeptScratchEntries) std::vector<std::uint32_t>().swap(order);
}

// The entries of a listing in host-name order, as the short names are given to them.
class EntrySlots final : public dosnames::ShortNameSlots {
 public:
  explicit EntrySlots(FolderListing& listing) : listing_(listing) {}
  std::size_t Count() const override { return listing_.entries.size(); }
  std::string_view Host(std::size_t i) const override { return listing_.HostView(listing_.entries[i]); }
  dosnames::ShortName& Name(std::size_t i) override { return listing_.entries[i].visible; }

 private:
  FolderListing& listing_;
};

}  // namespace

std::uint64_t FolderListing::FolderInode(const ListingEntry& e) const {
  if (!(e.attribute & kAttrDirectory)) return 0;
  std::uint64_t inode;
  std::memcpy(&inode, HostName(e) + e.nameLength + 1, sizeof inode);
  return inode;
}

const ListingEntry* FolderListing::FindVisible(std::string_view visible) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), visible,
                             [](const ListingEntry& e, std::string_view v) { return dosnames::View(e.visible) < v; });
  return it != entries.end() && dosnames::View(it->visible) == visible ? &*it : nullptr;
}

const ListingEntry* FolderListing::FindHost(std::string_view host) const {
  auto it = std::lower_bound(byHost.begin(), byHost.end(), host,
                             [this](std::uint32_t i, std::string_view h) { return HostView(entries[i]) < h; });
  return it != byHost.end() && HostView(entries[*it]) == host ? &entries[*it] : nullptr;
}

bool ReadFolderListing(int fd, const FolderListing* previous, std::vector<char>& buffer, FolderListing& out) {
  out.names.clear();
  out.entries.clear();
  out.byHost.clear();
  out.details.clear();
  out.detailsRead = false;
  if (buffer.size() < 65536) buffer.resize(65536);

  // The entries in getdents order; they are sorted by their host names, given their visible
  // names in that order, and put in the order of those. The entries are moved in place, so
  // a folder of many thousand entries holds them once, with one index each beside them for
  // the second order. The index vector stays with the thread (listings are read on read-ahead
  // threads too), so a listing costs no allocations but its own.
  thread_local std::vector<std::uint32_t> order;
  // The files whose kind took a stat (links above all): by the offset of their names, with
  // what the stat said, which the walk would otherwise ask for again.
  thread_local std::vector<std::pair<std::uint32_t, EntryDetails>> statted;
  statted.clear();
  while (true) {
    long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
      at += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      struct stat st;
      bool withStat;
      std::uint8_t kind = KindBit(fd, d->d_name, d->d_type, &st, &withStat);
      if (!kind) continue;
      const std::size_t length = NameLength(*d);
      ListingEntry e{};
      e.nameOffset = static_cast<std::uint32_t>(out.names.size());
      if (withStat) statted.emplace_back(e.nameOffset, DetailsOfStat(st));
      e.nameLength = static_cast<std::uint16_t>(length);
      e.attribute = static_cast<std::uint8_t>(kind | (d->d_name[0] == '.' ? kAttrHidden : 0));
      out.names.Append(d->d_name, length + 1);
      if (kind == kAttrDirectory) {
        char inode[sizeof d->d_ino];
        std::memcpy(inode, &d->d_ino, sizeof inode);
        out.names.Append(inode, sizeof inode);
      }
      out.entries.push_back(e);
    }
  }
  PodArray<ListingEntry>& entries = out.entries;
  const std::size_t count = entries.size();

  // Visible names are given over the host names in bytewise order.
  SortEntriesByHostName(out);
  if (previous) {
    for (ListingEntry& e : entries) {
      if (const ListingEntry* old = previous->FindHost(out.HostView(e))) e.visible = old->visible;
    }
  }
  EntrySlots slots(out);
  dosnames::AssignShortNames(slots);

  // Entries in the order of the visible names; byHost keeps the host order.
  Identity(order, count);
  std::sort(order.begin(), order.end(), [&entries](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t x = HeadKey(entries[a].visible);
    const std::uint64_t y = HeadKey(entries[b].visible);
    if (x != y) return x < y;
    return TailKey(entries[a].visible) < TailKey(entries[b].visible);
  });
  out.byHost.resize(count);
  for (std::uint32_t at = 0; at < count; ++at) out.byHost[order[at]] = at;
  Permute(entries, order);
  ReleaseLargeScratch(order);
  if (!statted.empty()) {
    out.details.resize(count);
    for (const auto& [nameOffset, details] : statted) {
      const std::string_view host(out.names.data() + nameOffset);
      if (const ListingEntry* e = out.FindHost(host)) out.details[static_cast<std::size_t>(e - entries.data())] = details;
    }
    if (statted.capacity() > kKeptScratchEntries) std::vector<std::pair<std::uint32_t, EntryDetails>>().swap(statted);
  }
  // The room beyond the names and entries goes back (in place: no copy raises the peak).
  out.names.ShrinkToFit();
  out.entries.ShrinkToFit();
  return true;
}

bool ReadSelectedDetailsPart(int fd, const DetailsSelector& selector, const FolderListing& listing,
                             std::vector<EntryDetails>& details, std::size_t begin, std::size_t end) {
  bool any = false;
  for (std::size_t i = begin; i < end; ++i) {
    const ListingEntry& e = listing.entries[i];
    if ((e.attribute & kAttrDirectory) || !selector.Selects(e.visible.data())) continue;
    // Read with the listing already (a link's target).
    if (!details.empty() && details[i].Known()) {
      any = true;
      continue;
    }
    struct stat st;
    if (fstatat(fd, listing.HostName(e), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    if (details.empty()) details.resize(listing.entries.size());
    details[i] = DetailsOfStat(st);
    any = true;
  }
  return any;
}

namespace {

// The stretch of entries one thread takes at a time when several share a folder.
constexpr std::size_t kSharedStretch = 2048;

}  // namespace

void ReadSelectedDetails(int fd, const DetailsSelector& selector, FolderListing& out, int helpers) {
  out.detailsRead = true;
  const std::size_t count = out.entries.size();
  const std::size_t stretches = (count + kSharedStretch - 1) / kSharedStretch;
  if (helpers <= 0 || count < kSharedDetailsEntries) {
    if (!ReadSelectedDetailsPart(fd, selector, out, out.details, 0, count)) std::vector<EntryDetails>().swap(out.details);
    return;
  }
  // A large folder: this thread and the helpers take stretches of it in turn, each reading
  // into the details sized beforehand (no thread writes where another does). Sized only
  // when a file is selected: a search for a few names in a huge folder holds no details.
  auto selected = [&selector](const ListingEntry& e) {
    return !(e.attribute & kAttrDirectory) && selector.Selects(e.visible.data());
  };
  if (std::none_of(out.entries.begin(), out.entries.end(), selected)) {
    std::vector<EntryDetails>().swap(out.details);
    return;
  }
  if (static_cast<std::size_t>(helpers) > stretches - 1) helpers = static_cast<int>(stretches - 1);
  out.details.resize(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> any{false};
  auto work = [&] {
    bool found = false;
    for (std::size_t at; (at = next.fetch_add(1, std::memory_order_relaxed)) < stretches;) {
      const std::size_t begin = at * kSharedStretch;
      const std::size_t end = begin + kSharedStretch < count ? begin + kSharedStretch : count;
      found |= ReadSelectedDetailsPart(fd, selector, out, out.details, begin, end);
    }
    if (found) any.store(true, std::memory_order_relaxed);
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) {
    // A thread the system will not start leaves its stretches to the others.
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  if (!any.load()) std::vector<EntryDetails>().swap(out.details);
}

}  // namespace venko
