/*
 * Answers DOS file calls from FAT volumes by turning a path into a directory cluster and an entry,
 * and then working from that entry's stored fields. Resolve does this for the calls that take a
 * path, and ListingOf supplies it and the searches with directory listings read once and kept. A
 * search lives in its find record, which Advance moves along the listing; LoadDetails and
 * OpenFound go back to the place it last gave. An open file holds its own copy of the entry and
 * its cluster chain, from which ReadFrom serves Read, ReadAt and the copies HostPath makes.
 */
#include "disk_image/image_dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cstdlib>
#include <cstring>

#include "common/sjis.h"
#include "dos_view/dos_names.h"
#include "dos_view/drive_space.h"
#include "machine/dos_values.h"

namespace venko {
namespace {

using image::DirEntry;
using image::DirectoryRead;
using image::FatVolume;

// The search state in the record's reserved bytes: the tag, the drive, the mask, the
// directory's first cluster, the place of the next entry, the place + 1 of the last one
// given (0: none), and the 11-byte pattern.
constexpr int kDriveByte = 1;
constexpr int kMaskByte = 2;
// Two bytes are enough for each of these three values: a FAT12 or FAT16 cluster number fits in 16
// bits, and a directory gives at most 65,535 entries, so a place + 1 is at most 65,535.
constexpr int kClusterAt = 3;
constexpr int kNextAt = 5;
constexpr int kLastAt = 7;
constexpr int kPatternAt = 9;
static_assert(kPatternAt + 11 <= 21);

// Directory entries kept in listings at most (24 bytes each): a walk needs the listing of
// each level it is in, and a damaged disk may give every directory 65,535 entries.
constexpr std::size_t kMostKeptEntries = 1 << 20;

void Put16(FindRecord& r, int at, std::uint32_t v) {
  r.reserved[at] = static_cast<std::uint8_t>(v);
  r.reserved[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get16(const FindRecord& r, int at) { return r.reserved[at] | r.reserved[at + 1] << 8; }

// Only the volume bit is looked at, so a damaged entry with both the volume and the directory bit
// counts as a label; path lookups therefore test IsLabel beside IsDirectory.
bool IsLabel(const DirEntry& e) { return (e.attribute & kAttrVolume) != 0; }
bool IsDirectory(const DirEntry& e) { return (e.attribute & kAttrDirectory) != 0; }
bool IsDots(const std::string& name) { return name == "." || name == ".."; }

// Splits a DOS path (without its drive) at '\' and '/', walking Shift-JIS characters so that
// a trail byte 5Ch is no separator.
std::vector<std::string> SplitPath(std::string_view path) {
  // Starting with one empty part means the result is never empty, which lets Resolve take back()
  // unchecked. "\A\" gives "", "A", "": the empty first part marks an absolute path, the empty
  // last part a path that names a folder.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte at the very end has no trail byte to take along, so it falls through and is kept
    // as a single byte.
    if (sjis::IsLeadByte(c) && i + 1 < path.size()) {
      parts.back() += path.substr(i, 2);
      ++i;
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

}  // namespace

std::string VisibleName(const DirEntry& e) {
  std::string_view base(e.name.data(), 8), ext(e.name.data() + 8, 3);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  std::string name(base);
  if (!ext.empty()) name.append(".").append(ext);
  // Bytes that would end or split a name (a damaged entry) are shown as '?'.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (sjis::IsLeadByte(c) && i + 1 < name.size()) {
      // The trail byte is stepped over, so one that happens to equal 5Ch stays as stored and is
      // not taken for a separator.
      ++i;
    } else if (c < 0x20 || c == '\\' || c == '/') {
      name[i] = '?';
    }
  }
  return name;
}

ImageDosFiles::ImageDosFiles(std::vector<ImageDrive> drives) {
  bool first = true;
  for (ImageDrive& d : drives) {
    // Numbers outside A: to P: are dropped, since drives_ has 16 places. The first drive accepted
    // becomes the current one; if two have the same number, the later replaces the earlier.
    if (d.drive < 0 || d.drive > 15) continue;
    if (first) currentDrive_ = d.drive;
    first = false;
    drives_[d.drive] = std::make_unique<Drive>(Drive{std::move(d), ""});
  }
}

ImageDosFiles::~ImageDosFiles() { RemoveTemporaries(); }

ImageDosFiles::Drive* ImageDosFiles::DriveAt(int drive) {
  return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr;
}
const ImageDosFiles::Drive* ImageDosFiles::DriveAt(int drive) const {
  return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr;
}

// Gives nullptr both for a drive that does not exist and for one whose file is no image. Callers
// that must tell these apart test the drive first, to answer "invalid drive" and "not ready"
// respectively.
const FatVolume* ImageDosFiles::VolumeOf(int drive) const {
  const Drive* d = DriveAt(drive);
  if (!d || !d->image.disk) return nullptr;
  return &d->image.disk->Volumes()[d->image.volume].volume;
}

bool ImageDosFiles::DriveExists(int drive) const { return DriveAt(drive) != nullptr; }

void ImageDosFiles::SelectDrive(int drive) {
  if (DriveExists(drive)) currentDrive_ = drive;
}

int ImageDosFiles::GetCurrentDirectory(int drive, char out[64]) {
  const Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  // 63 bytes and the terminator fill the caller's 64. ChangeDirectory refuses a longer path, so
  // nothing is cut off here.
  const std::size_t n = std::min<std::size_t>(d->currentDirectory.size(), 63);
  std::memcpy(out, d->currentDirectory.data(), n);
  out[n] = '\0';
  return kDosOk;
}

// Gives a directory's listing, from the kept ones or freshly read. The result is shared because a
// later call may drop this listing from the map while a caller still walks it or points into its
// entries.
std::shared_ptr<const ImageDosFiles::Listing> ImageDosFiles::ListingOf(int drive, std::uint32_t cluster) {
  auto key = std::make_pair(drive, cluster);
  auto it = listings_.find(key);
  if (it != listings_.end()) {
    it->second.lastUse = ++useTick_;
    return it->second.listing;
  }
  const FatVolume* volume = VolumeOf(drive);
  if (!volume) return nullptr;
  auto listing = std::make_shared<Listing>();
  // The outcome is kept with the entries, so a directory that is broken or unreadable is not tried
  // again while its listing stays in the map.
  listing->read = volume->ReadDirectory(cluster, listing->entries);
  listing->shadowed.resize(listing->entries.size());
  std::set<std::string> subdirectories;
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    const DirEntry& e = listing->entries[i];
    // Names are compared in upper case, as Resolve compares them, so the entry left unmarked is
    // the one a path would reach. Files are not marked: two files of one name are both given by a
    // search.
    if (IsDirectory(e) && !IsLabel(e)) listing->shadowed[i] = !subdirectories.insert(sjis::Upper(VisibleName(e))).second;
  }
  // The extra 1 gives an empty directory a cost too; without it any number of empty listings could
  // gather without reaching the bound. The same sum must be taken off when a listing is dropped.
  const std::size_t entries = listing->entries.size() + 1;
  while (!listings_.empty() && keptEntries_ + entries > kMostKeptEntries) {
    auto oldest = listings_.begin();
    for (auto k = listings_.begin(); k != listings_.end(); ++k) {
      if (k->second.lastUse < oldest->second.lastUse) oldest = k;
    }
    keptEntries_ -= oldest->second.listing->entries.size() + 1;
    listings_.erase(oldest);
  }
  listings_[key] = Kept{listing, ++useTick_};
  keptEntries_ += entries;
  return listing;
}

// Walks a path from the root of its drive, one folder at a time. kDosOk does not mean that the
// last component exists: callers must look at `found`, and at `last`, which is empty when the path
// names a folder.
int ImageDosFiles::Resolve(const char* path, Located& out) {
  std::string_view p(path);
  int drive = currentDrive_;
  if (p.size() >= 2 && p[1] == ':') {
    const char letter = sjis::UpperAscii(p[0]);
    if (letter < 'A' || letter > 'P') return kDosInvalidDrive;
    drive = letter - 'A';
    p.remove_prefix(2);
  }
  const Drive* d = DriveAt(drive);
  // A drive that is not there and a drive without a readable image give different errors, and
  // Refuse depends on the difference from a mere path error.
  if (!d) return kDosInvalidDrive;
  if (!VolumeOf(drive)) return kDosNotReady;
  std::vector<std::string> parts = SplitPath(p);
  std::vector<std::string> names;
  // More than one part is required because an empty path also gives one empty part, and that
  // stands for the current directory, not the root. A relative path is put behind the current
  // directory of its own drive, so "B:X" with B: in \DOS becomes DOS, X.
  if (parts.size() > 1 && parts.front().empty()) {
    parts.erase(parts.begin());  // absolute
  } else if (!d->currentDirectory.empty()) {
    std::vector<std::string> current = SplitPath(d->currentDirectory);
    parts.insert(parts.begin(), current.begin(), current.end());
  }
  // A path ending in '\' names the folder itself.
  out = Located{};
  out.drive = drive;
  std::string last = parts.back();
  parts.pop_back();
  // The clusters of the folders on the way: a subdirectory that leads back into one of them
  // (a damaged disk) cannot be entered.
  std::vector<std::uint32_t> chain{0};
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Going up retraces the way already walked and never reads the ".." entry on the disk, which
      // may be damaged. At the root it has no effect. The chain stays one longer than the names,
      // as the root has a cluster but no name.
      if (chain.size() > 1) {
        chain.pop_back();
        names.pop_back();
      }
      continue;
    }
    std::string wanted;
    if (!dosnames::NormalizeComponent(part, wanted)) return kDosPathNotFound;
    std::shared_ptr<const Listing> listing = ListingOf(drive, chain.back());
    if (!listing || listing->read == DirectoryRead::kUnreadable) return kDosAccessDenied;
    const DirEntry* found = nullptr;
    std::size_t index = 0;
    for (; index < listing->entries.size(); ++index) {
      const DirEntry& e = listing->entries[index];
      // The first match wins, which is the rule by which ListingOf marks later subdirectories of
      // the same name as shadowed.
      if (!IsLabel(e) && IsDirectory(e) && sjis::Upper(VisibleName(e)) == wanted) {
        found = &e;
        break;
      }
    }
    if (!found) return kDosPathNotFound;
    const FatVolume* volume = VolumeOf(drive);
    if (!volume->ValidCluster(found->cluster) ||
        std::find(chain.begin(), chain.end(), found->cluster) != chain.end()) {
      return kDosAccessDenied;
    }
    // A directory is entered through one entry only; another that leads into it too (the
    // disk is damaged) leads nowhere.
    const auto way = std::make_pair(chain.back(), index);
    // emplace leaves an existing record alone, so the first way in stays valid for good. If
    // cluster 9 was entered through place 3 of the root, coming again through place 3 passes,
    // while coming through place 1 of another directory is refused.
    auto [it, first] = entered_.emplace(std::make_pair(drive, found->cluster), way);
    if (!first && it->second != way) return kDosAccessDenied;
    chain.push_back(found->cluster);
    names.push_back(VisibleName(*found));
  }
  out.folder = chain.back();
  out.folderNames = std::move(names);
  if (last.empty() || last == "." || last == "..") {
    if (last == ".." && !out.folderNames.empty()) {
      chain.pop_back();
      out.folderNames.pop_back();
      out.folder = chain.back();
    }
    out.last.clear();
    return kDosOk;
  }
  out.last = last;
  // A pattern has no single entry, so `found` stays false and FindFirst goes on from the folder
  // and `last`. Calls that need one file then answer as for a missing one.
  if (dosnames::HasWildcards(last)) return kDosOk;
  std::string wanted;
  // A name that cannot be normalized matches nothing, so it is reported as not found by the caller
  // and not as a bad path.
  if (!dosnames::NormalizeComponent(last, wanted)) return kDosOk;
  std::shared_ptr<const Listing> listing = ListingOf(drive, out.folder);
  if (!listing || listing->read == DirectoryRead::kUnreadable) return kDosAccessDenied;
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    const DirEntry& e = listing->entries[i];
    // Files and subdirectories are both accepted here, unlike on the way down; callers that want
    // one kind test the entry themselves.
    if (!IsLabel(e) && !IsDots(VisibleName(e)) && sjis::Upper(VisibleName(e)) == wanted) {
      out.found = true;
      out.entry = e;
      out.index = i;
      break;
    }
  }
  return kDosOk;
}

int ImageDosFiles::ChangeDirectory(const char* path) {
  Located at;
  if (int r = Resolve(path, at)) return PathError(r);
  std::vector<std::string> names = at.folderNames;
  if (!at.last.empty()) {
    if (!at.found || !IsDirectory(at.entry)) return kDosPathNotFound;
    const FatVolume* volume = VolumeOf(at.drive);
    // Only the cluster's range is tested here. The checks against loops and second ways in are
    // made when a later path is resolved through the new current directory, which is stored as
    // names and walked again each time.
    if (!volume->ValidCluster(at.entry.cluster)) return kDosAccessDenied;
    names.push_back(VisibleName(at.entry));
  }
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : "\\") + n;
  // The limit matches GetCurrentDirectory, which has room for 63 bytes and a terminator. The path
  // is stored for the drive it names, and the current drive does not change.
  if (joined.size() > 63) return kDosPathNotFound;
  DriveAt(at.drive)->currentDirectory = joined;
  return kDosOk;
}

int ImageDosFiles::Refuse(const char* path) {
  Located at;
  int r = Resolve(path, at);
  // Other failures, such as a missing folder, are passed over: on a disk that is there the answer
  // is "write protected" whether or not the path exists.
  if (r == kDosNotReady || r == kDosInvalidDrive) return PathError(r);
  return kDosWriteProtected;
}

int ImageDosFiles::MakeDirectory(const char* path) { return Refuse(path); }
int ImageDosFiles::RemoveDirectory(const char* path) { return Refuse(path); }
int ImageDosFiles::Create(const char* path, std::uint8_t, int*) { return Refuse(path); }
int ImageDosFiles::Delete(const char* path) { return Refuse(path); }
int ImageDosFiles::DeleteWithAttributes(const char* path) { return Refuse(path); }
int ImageDosFiles::Rename(const char* from, const char*) { return Refuse(from); }
int ImageDosFiles::SetAttributes(const char* path, std::uint8_t) { return Refuse(path); }
int ImageDosFiles::CreateBeside(const char* path, int*, int) { return Refuse(path); }
// CreateBeside is refused for each path, so there is no handle of this view that could be put in
// place.
int ImageDosFiles::PutInPlace(int, bool) { return kDosInvalidHandle; }
int ImageDosFiles::Write(int handle, const void*, std::uint32_t, std::uint32_t* done) {
  *done = 0;
  return OwnsHandle(handle) && files_[handle - kFirstHandle].open ? kDosWriteProtected : kDosInvalidHandle;
}
int ImageDosFiles::SetFileTime(int handle, std::uint16_t, std::uint16_t) {
  return OwnsHandle(handle) && files_[handle - kFirstHandle].open ? kDosWriteProtected : kDosInvalidHandle;
}
int ImageDosFiles::CopyBytes(int, int, std::uint64_t, std::uint64_t* done) {
  *done = 0;
  return kDosWriteProtected;  // nothing on an image can be written to
}

// ---- Searches ----

int ImageDosFiles::FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) {
  record.attribute = 0;
  record.time = record.date = 0;
  record.size = 0;
  std::memset(record.name, 0, sizeof record.name);
  // Clearing the tag first means that a search which fails below leaves a record this view does
  // not own, and FindNext on it ends at once. It also sets the next place to 0 and the last one
  // given to "none".
  std::memset(record.reserved, 0, sizeof record.reserved);
  Located at;
  // Except for a refused access, every failure becomes "path not found", including a drive that is
  // absent or not ready.
  if (int r = Resolve(pattern, at)) return r == kDosAccessDenied ? r : kDosPathNotFound;
  if (at.last.empty()) return kDosNoMoreFiles;
  std::shared_ptr<const Listing> listing = ListingOf(at.drive, at.folder);
  if (!listing || listing->read == DirectoryRead::kUnreadable) return kDosAccessDenied;
  record.reserved[0] = kSearchTag;
  record.reserved[kDriveByte] = static_cast<std::uint8_t>(at.drive);
  record.reserved[kMaskByte] = mask;
  Put16(record, kClusterAt, at.folder);
  dosnames::FcbPattern fcb = dosnames::MakePattern(at.last);
  std::memcpy(record.reserved + kPatternAt, fcb.data(), fcb.size());
  return Advance(record);
}

int ImageDosFiles::FindNext(FindRecord& record) {
  if (!OwnsRecord(record)) return kDosNoMoreFiles;
  return Advance(record);
}

int ImageDosFiles::Advance(FindRecord& record) {
  const int drive = record.reserved[kDriveByte];
  // The listing is looked up anew on each step and read again if it was dropped meanwhile. The
  // places in the record still fit it because the image does not change during a run.
  std::shared_ptr<const Listing> listing = ListingOf(drive, Get16(record, kClusterAt));
  if (!listing) return kDosNoMoreFiles;
  const std::uint8_t mask = record.reserved[kMaskByte];
  dosnames::FcbPattern fcb;
  std::memcpy(fcb.data(), record.reserved + kPatternAt, fcb.size());
  const bool everything = dosnames::MatchesEverything(fcb);
  // Holds the attributes an entry may not have unless the mask asks for them. With a mask of
  // kAttrHidden alone it is kAttrSystem | kAttrDirectory, so plain and hidden files pass;
  // read-only and archive bits never exclude an entry.
  const std::uint8_t refused = static_cast<std::uint8_t>(~mask & (kAttrHidden | kAttrSystem | kAttrDirectory));
  for (std::size_t at = Get16(record, kNextAt); at < listing->entries.size(); ++at) {
    const DirEntry& e = listing->entries[at];
    // The label is found only by a search for it alone; everything else never shows it.
    if (mask == kAttrVolume ? !IsLabel(e) : IsLabel(e)) continue;
    if (mask != kAttrVolume && (e.attribute & refused)) continue;
    if (listing->shadowed[at]) continue;
    // A label is matched and given as its 11 raw bytes, since a dot after the eighth would split
    // it. Other names have at most 8 + 1 + 3 = 12 bytes, which is the limit of the copy below.
    const std::string name = mask == kAttrVolume ? std::string(e.name.data(), 11) : VisibleName(e);
    if (!everything && !dosnames::Matches(fcb, name)) continue;
    record.attribute = e.attribute;
    record.time = record.date = 0;
    record.size = 0;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), 12));
    // Both fields get the same number with different meanings: after place 4 is given, 5 is the
    // next place to look at and also "place 4, plus 1" as the last one given, so that 0 can stand
    // for none.
    Put16(record, kNextAt, static_cast<std::uint32_t>(at + 1));
    Put16(record, kLastAt, static_cast<std::uint32_t>(at + 1));
    return kDosOk;
  }
  // With the tag gone, FindNext, LoadDetails and OpenFound no longer accept the record, so a
  // finished search cannot be started again by accident.
  std::memset(record.reserved, 0, sizeof record.reserved);
  // A directory that broke off ends its searches as a read error, not as their end, so the
  // walk names it as a folder it could not read whole.
  return listing->read == DirectoryRead::kBroken ? kDosAccessDenied : kDosNoMoreFiles;
}

int ImageDosFiles::LoadDetails(FindRecord& record) {
  // Advance leaves the time, date and size at zero; they are filled in here for the entry last
  // given. A record that has given none, or whose search has ended, is refused.
  if (!OwnsRecord(record) || Get16(record, kLastAt) == 0) return kDosInvalidHandle;
  std::shared_ptr<const Listing> listing = ListingOf(record.reserved[kDriveByte], Get16(record, kClusterAt));
  const std::size_t at = Get16(record, kLastAt) - 1;
  if (!listing || at >= listing->entries.size()) return kDosFileNotFound;
  const DirEntry& e = listing->entries[at];
  record.time = e.time;
  record.date = e.date;
  record.size = IsDirectory(e) ? 0 : e.size;
  return kDosOk;
}

int ImageDosFiles::OpenFound(FindRecord& record, int* handle) {
  if (!OwnsRecord(record) || Get16(record, kLastAt) == 0) return kDosInvalidHandle;
  const int drive = record.reserved[kDriveByte];
  std::shared_ptr<const Listing> listing = ListingOf(drive, Get16(record, kClusterAt));
  const std::size_t at = Get16(record, kLastAt) - 1;
  if (!listing || at >= listing->entries.size()) return kDosFileNotFound;
  const DirEntry& e = listing->entries[at];
  if (IsDirectory(e) || IsLabel(e)) return kDosFileNotFound;
  // The file is opened by its place and not by its name, so the second of two files with the same
  // name can be opened too, though a path reaches only the first.
  int r = OpenEntry(drive, e, handle);
  if (r == kDosOk) LoadDetails(record);
  return r;
}

// ---- Files ----

int ImageDosFiles::Open(const char* path, int mode, int* handle) {
  Located at;
  if (int r = Resolve(path, at)) return PathError(r);
  if (at.last.empty() || !at.found) return at.last.empty() ? kDosAccessDenied : kDosFileNotFound;
  if (IsDirectory(at.entry)) return kDosAccessDenied;
  // Only the low two bits, the access mode, count; the sharing bits above them are ignored. This
  // comes after the lookup, so a missing file or a directory is reported as such even when writing
  // was asked for.
  if ((mode & 3) != kOpenRead) return kDosWriteProtected;
  return OpenEntry(at.drive, at.entry, handle);
}

int ImageDosFiles::OpenEntry(int drive, const DirEntry& entry, int* handle) {
  auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.open; });
  if (slot == files_.end()) return kDosTooManyOpenFiles;
  const FatVolume* volume = VolumeOf(drive);
  if (!volume) return kDosNotReady;
  OpenFile file;
  file.open = true;
  file.drive = drive;
  // A copy is taken, as the listing that holds the entry may be dropped while the file is open.
  file.entry = entry;
  // The chain as far as the size needs it: extra clusters are no part of the file.
  const std::uint64_t needed = (std::uint64_t{entry.size} + volume->ClusterBytes() - 1) / volume->ClusterBytes();
  volume->Chain(entry.cluster, static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, volume->Clusters())), file.chain);
  *slot = std::move(file);
  *handle = kFirstHandle + static_cast<int>(slot - files_.begin());
  return kDosOk;
}

int ImageDosFiles::ReadFrom(OpenFile& file, std::uint32_t offset, void* buffer, std::uint32_t count,
                            std::uint32_t* done) {
  *done = 0;
  const FatVolume* volume = VolumeOf(file.drive);
  if (!volume) return kDosNotReady;
  // Reading at or past the end succeeds with nothing read. It must come before the next line,
  // where the size less the offset would otherwise wrap.
  if (offset >= file.entry.size) return kDosOk;
  count = std::min(count, file.entry.size - offset);
  const std::uint32_t clusterBytes = volume->ClusterBytes();
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (*done < count) {
    // With 1024-byte clusters, 1000 bytes from offset 1500 are read as 548 bytes from byte 476 of
    // the chain's second cluster, then 452 from the start of its third.
    const std::uint32_t at = offset + *done;
    const std::size_t k = at / clusterBytes;
    const std::uint32_t within = at % clusterBytes;
    const std::uint32_t part = std::min(count - *done, clusterBytes - within);
    // A chain shorter than the size, or a cluster that cannot be read: a read error, after
    // what could be read.
    if (k >= file.chain.size() || !volume->ReadCluster(file.chain[k], within, out + *done, part)) {
      // After a partial read the caller sees success with a short count; the next read starts at
      // the bad spot, gets nothing and returns the error.
      return *done > 0 ? kDosOk : kDosAccessDenied;
    }
    *done += part;
  }
  return kDosOk;
}

int ImageDosFiles::Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  OpenFile& file = files_[handle - kFirstHandle];
  int r = ReadFrom(file, file.position, buffer, count, done);
  // Moves on by what was really read, so the position is right after a short read too. ReadAt
  // leaves it alone.
  file.position += *done;
  return r;
}

int ImageDosFiles::ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  return ReadFrom(files_[handle - kFirstHandle], offset, buffer, count, done);
}

int ImageDosFiles::Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) {
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  OpenFile& file = files_[handle - kFirstHandle];
  std::int64_t base = origin == kSeekSet ? 0 : origin == kSeekCurrent ? file.position : file.entry.size;
  if (origin != kSeekSet && origin != kSeekCurrent && origin != kSeekEnd) return kDosInvalidFunction;
  // The sum is taken in 64 bits so that a result below 0 or above FFFFFFFFh is seen and refused,
  // with the position unchanged. A target past the end of the file is allowed; reads from there
  // give 0 bytes.
  const std::int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return kDosInvalidFunction;
  file.position = static_cast<std::uint32_t>(target);
  *position = file.position;
  return kDosOk;
}

int ImageDosFiles::Close(int handle) {
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  // Resetting the slot frees the chain and makes the handle number available to the next
  // OpenEntry.
  files_[handle - kFirstHandle] = OpenFile{};
  return kDosOk;
}

int ImageDosFiles::GetAttributes(const char* path, std::uint8_t* attribute) {
  Located at;
  if (int r = Resolve(path, at)) return PathError(r);
  // A path such as "A:\" or "DOS\" names the folder itself and comes back without an entry, so the
  // directory bit is given in place of a stored attribute.
  if (at.last.empty()) {
    *attribute = kAttrDirectory;
    return kDosOk;
  }
  if (!at.found) return kDosFileNotFound;
  *attribute = at.entry.attribute;
  return kDosOk;
}

int ImageDosFiles::GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) {
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  *time = files_[handle - kFirstHandle].entry.time;
  *date = files_[handle - kFirstHandle].entry.date;
  return kDosOk;
}

int ImageDosFiles::GetFileSize(int handle, std::uint64_t* size) {
  if (!OwnsHandle(handle) || !files_[handle - kFirstHandle].open) return kDosInvalidHandle;
  *size = files_[handle - kFirstHandle].entry.size;
  return kDosOk;
}

int ImageDosFiles::GetFreeSpace(int drive, DiskFree* out) {
  if (!DriveExists(drive)) return kDosInvalidDrive;
  const FatVolume* volume = VolumeOf(drive);
  if (!volume) return kDosNotReady;
  const std::uint64_t cluster = volume->ClusterBytes();
  *out = ToDosFreeSpace(std::uint64_t{volume->Clusters()} * cluster, std::uint64_t{volume->FreeClusters()} * cluster);
  return kDosOk;
}

int ImageDosFiles::GetFreeBytes(int drive, std::uint64_t* bytes) {
  if (!DriveExists(drive)) return kDosInvalidDrive;
  const FatVolume* volume = VolumeOf(drive);
  if (!volume) return kDosNotReady;
  *bytes = std::uint64_t{volume->FreeClusters()} * volume->ClusterBytes();
  return kDosOk;
}

bool ImageDosFiles::SameFile(const char* first, const char* second) {
  Located a, b;
  if (Resolve(first, a) || Resolve(second, b) || !a.found || !b.found) return false;
  // Two paths name one file when they lead to the same place in the same directory, so a relative
  // and an absolute spelling agree. Contents and first clusters are not compared.
  return a.drive == b.drive && a.folder == b.folder && a.index == b.index;
}

DriveKind ImageDosFiles::Kind(int drive) const {
  const Drive* d = DriveAt(drive);
  return d ? d->image.kind : DriveKind::kSasi;
}

std::uint8_t ImageDosFiles::DeviceAddress(int) const { return 0xFF; }

DiskState ImageDosFiles::SenseDisk(int drive) {
  if (!DriveExists(drive) || !VolumeOf(drive)) return DiskState::kNotReady;
  return DiskState::kWriteProtected;
}

// ---- Host files for child programs ----

std::string ImageDosFiles::HostPath(const char* path) {
  Located at;
  if (Resolve(path, at) || at.last.empty() || !at.found || IsDirectory(at.entry)) return "";
  // The folder is made at the first need and then shared by later copies. TMPDIR is followed only
  // when it is an absolute path.
  if (temporaryFolder_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/venko-image-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    temporaryFolder_ = pattern;
  }
  // Each file in a folder of its own, under its DOS name where that is plain ASCII (a host
  // name needs no conversion then), else under FILE and its extension.
  std::string name = VisibleName(at.entry);
  bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != '/' && c != '\\' && c != '?' && c != '*';
  });
  if (!plain) name = "FILE";
  const std::string folder = temporaryFolder_ + "/" + std::to_string(temporaries_.size() + 1);
  if (mkdir(folder.c_str(), 0700) != 0) return "";
  const std::string host = folder + "/" + name;
  int handle = -1;
  if (OpenEntry(at.drive, at.entry, &handle) != kDosOk) return "";
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  std::vector<char> buffer(64 * 1024);
  std::uint32_t done = 0;
  while (ok) {
    if (Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &done) != kDosOk) ok = false;
    // Nothing read without an error is the end of the file. A damaged file gives its readable part
    // first and the error on the next read, so its copy is discarded below and not handed out cut
    // short.
    if (!ok || done == 0) break;
    ok = write(fd, buffer.data(), done) == static_cast<ssize_t>(done);
  }
  Close(handle);
  if (fd >= 0) {
    // The call stands before "&& ok", here and at the close, so that both are made even after a
    // failure. An error at the close counts as well, since written data may be reported lost only
    // then.
    ok = fchmod(fd, 0444) == 0 && ok;
    ok = close(fd) == 0 && ok;
  }
  if (!ok) {
    unlink(host.c_str());
    rmdir(folder.c_str());
    return "";
  }
  temporaries_.push_back(host);
  return host;
}

void ImageDosFiles::RemoveTemporaries() {
  for (const std::string& host : temporaries_) {
    // The file goes before its folder, and the numbered folders before the common one, because
    // rmdir removes only empty directories. Clearing the names afterwards makes a second call
    // harmless and lets HostPath start again with a new folder.
    unlink(host.c_str());
    rmdir(host.substr(0, host.rfind('/')).c_str());
  }
  temporaries_.clear();
  if (!temporaryFolder_.empty()) rmdir(temporaryFolder_.c_str());
  temporaryFolder_.clear();
}

}  // namespace venko
