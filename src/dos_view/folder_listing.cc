#include "dos_view/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// The first eight bytes of a text as a big-endian number, zero-padded: comparing two of
// them compares the texts' starts bytewise, so most comparisons of a sort need no memcmp.
std::uint64_t PrefixKey(const char* text, std::size_t length) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, text, length < 8 ? length : 8);
  std::uint64_t key = 0;
  for (unsigned char b : bytes) key = key << 8 | b;
  return key;
}

// Bytes 8..11 of a visible name as a number in bytewise order (it has at most 12 bytes, and
// the bytes after its end are zero): with PrefixKey of the first eight, two numbers order it.
std::uint32_t TailKey(const dosnames::ShortName& name) {
  std::uint32_t key = 0;
  for (int i = 8; i < 12; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
  return key;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The directory or archive bit of an entry, or 0 when the entry is not listed at all
// (FIFOs, sockets, devices, links to folders, dangling links).
std::uint8_t KindBit(int fd, const char* name, unsigned char type) {
  if (type == DT_REG) return kAttrArchive;
  if (type == DT_DIR) return kAttrDirectory;
  if (type != DT_LNK && type != DT_UNKNOWN) return 0;
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISREG(st.st_mode)) return kAttrArchive;
    if (S_ISDIR(st.st_mode)) return kAttrDirectory;
    if (!S_ISLNK(st.st_mode)) return 0;
  }
  // A link is listed as the file it points to; a link to a folder is not listed, so the
  // walk never follows one.
  if (fstatat(fd, name, &st, 0) != 0) return 0;
  return S_ISREG(st.st_mode) ? kAttrArchive : 0;
}

// order = 0, 1, ..., count - 1.
void Identity(std::vector<std::uint32_t>& order, std::size_t count) {
  order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
}

// Puts what was at entries[order[i]] at entries[i], for every i, in place: each cycle of the
// permutation is followed once (order is used up on the way).
void Permute(std::vector<ListingEntry>& entries, std::vector<std::uint32_t>& order) {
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
void ReleaseLargeScratch(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& order) {
  if (keys.capacity() <= kKeptScratchEntries && order.capacity() <= kKeptScratchEntries) return;
  std::vector<std::uint64_t>().swap(keys);
  std::vector<std::uint32_t>().swap(order);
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

  // The entries in getdents order; they are put in the order of the host names, given their
  // visible names there, and put in the order of those. The entries are moved in place, so
  // a folder of many thousand entries holds them once, with one sort key and one index each
  // beside them. The scratch vectors stay with the thread (listings are read on read-ahead
  // threads too), so a listing costs no allocations but its own.
  thread_local std::vector<std::uint64_t> keys;
  thread_local std::vector<std::uint32_t> order;
  while (true) {
    long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
      at += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      std::uint8_t kind = KindBit(fd, d->d_name, d->d_type);
      if (!kind) continue;
      std::size_t length = std::strlen(d->d_name);
      ListingEntry e{};
      e.inode = d->d_ino;
      e.nameOffset = static_cast<std::uint32_t>(out.names.size());
      e.nameLength = static_cast<std::uint16_t>(length);
      e.attribute = static_cast<std::uint8_t>(kind | (d->d_name[0] == '.' ? kAttrHidden : 0));
      out.names.append(d->d_name, length + 1);
      out.entries.push_back(e);
    }
  }
  std::vector<ListingEntry>& entries = out.entries;
  const std::size_t count = entries.size();

  // Visible names are given over the host names in bytewise order.
  keys.resize(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = PrefixKey(out.HostName(entries[i]), entries[i].nameLength);
  Identity(order, count);
  std::sort(order.begin(), order.end(), [&out, &entries](std::uint32_t a, std::uint32_t b) {
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    const ListingEntry& x = entries[a];
    const ListingEntry& y = entries[b];
    // Equal starts: the shorter name, or the tails, decide (names never hold a NUL).
    if (x.nameLength <= 8 || y.nameLength <= 8) return x.nameLength < y.nameLength;
    return std::string_view(out.HostName(x) + 8, x.nameLength - 8u) <
           std::string_view(out.HostName(y) + 8, y.nameLength - 8u);
  });
  Permute(entries, order);
  // Given back before the names are given, though the second sort takes as much again: the
  // alias tables then find the room, and a folder of a million entries peaks 12 MB lower.
  ReleaseLargeScratch(keys, order);
  if (previous) {
    for (ListingEntry& e : entries) {
      if (const ListingEntry* old = previous->FindHost(out.HostView(e))) e.visible = old->visible;
    }
  }
  EntrySlots slots(out);
  dosnames::AssignShortNames(slots);

  // Entries in the order of the visible names; byHost keeps the host order.
  keys.resize(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = PrefixKey(entries[i].visible.data(), 8);
  Identity(order, count);
  std::sort(order.begin(), order.end(), [&entries](std::uint32_t a, std::uint32_t b) {
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return TailKey(entries[a].visible) < TailKey(entries[b].visible);
  });
  out.byHost.resize(count);
  for (std::uint32_t at = 0; at < count; ++at) out.byHost[order[at]] = at;
  Permute(entries, order);
  ReleaseLargeScratch(keys, order);
  // The names' room is given back where much of it is spare; a copy for a few percent would
  // only raise the peak.
  if (out.names.capacity() > out.names.size() + out.names.size() / 4) out.names.shrink_to_fit();
  return true;
}

void ReadSelectedDetails(int fd, const DetailsSelector& selector, FolderListing& out) {
  out.details.clear();
  out.detailsRead = true;
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    const ListingEntry& e = out.entries[i];
    if ((e.attribute & kAttrDirectory) || !selector.Selects(e.visible.data())) continue;
    struct stat st;
    if (fstatat(fd, out.HostName(e), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    if (out.details.empty()) out.details.resize(out.entries.size());
    EntryDetails& d = out.details[i];
    const DosStamp stamp = ToDosStamp(st.st_mtime);
    d.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    d.time = stamp.time;
    d.date = stamp.date;
    d.readOnly = (st.st_mode & 0222) == 0;
    d.known = true;
  }
}

}  // namespace venko
