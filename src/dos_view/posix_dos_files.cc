#include "dos_view/posix_dos_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/bounded_text.h"
#include "common/sjis.h"
#include "machine/charset.h"
#include "machine/dos_values.h"
#include "dos_view/mount_table.h"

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

// The services that take a path report a drive that is not there as a path not found.
int PathError(int r) { return r == kDosInvalidDrive ? kDosPathNotFound : r; }

void Put32(FindRecord& r, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) r.reserved[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const FindRecord& r, int at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(r.reserved[at + i]) << (8 * i);
  return v;
}

// Splits a DOS path at '\' and '/', walking the Shift-JIS characters so that a trail byte
// 5Ch is not taken for a separator. "" gives one empty part.
// Every find-first of a walk comes here: the parts go into a vector the caller keeps, and
// ASCII bytes (never a lead byte) are passed without a character-length look-up.
void SplitPath(std::string_view text, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += sjis::CharLength(text, i);
      continue;
    }
    if (c == '\\' || c == '/') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  parts.push_back(text.substr(start));
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& p : parts) {
    if (!joined.empty()) joined.push_back('\\');
    joined += p;
  }
  return joined;
}

int FromErrno(int error, int fallback) {
  switch (error) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ELOOP:
      return kDosAccessDenied;
    case EROFS: return kDosWriteProtected;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EXDEV: return kDosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
      return kDosDiskFull;
    default: return fallback;
  }
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The host name a new entry gets: the name as the program spelled it, cut to 8.3, in UTF-8.
bool NewHostName(std::string_view spelled, std::string& host) {
  std::string cut;
  if (dosnames::HasWildcards(spelled) || !dosnames::NormalizeComponent(spelled, cut, false)) return false;
  return SjisToUtf8(cut, host) && host.find('/') == std::string::npos;
}

bool PathIsBelow(const std::string& path, const std::string& root) {
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace

PosixDosFiles::PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                             int readAheadThreads) {
  files_.fill(-1);
  SetUpDrives(std::move(drives), workingFolder, ReadMountPoints());
  SetReadAheadThreads(readAheadThreads);
}

PosixDosFiles::PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                             const std::vector<std::string>& mountPoints) {
  files_.fill(-1);
  SetUpDrives(std::move(drives), workingFolder, mountPoints);
  SetReadAheadThreads(DefaultReadAheadThreads());
}

PosixDosFiles::~PosixDosFiles() {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (files_[i] >= 0) close(files_[i]);
    DiscardBeside(i);
  }
}

void PosixDosFiles::SetUpDrives(std::vector<DriveMount> drives, const std::string& workingFolder,
                                const std::vector<std::string>& mountPoints) {
  // The zone is read once; localtime_r then never looks at /etc/localtime again.
  tzset();
  std::string working = Canonical(workingFolder);
  for (std::size_t i = 0; i < drives.size(); ++i) {
    int letter = drives[i].drive;
    if (letter < 0 || letter >= 16 || drives_[letter]) continue;
    auto d = std::make_unique<Drive>();
    d->deviceAddress = DeviceAddressOf(drives, i);
    d->mount = drives[i];
    // Mount points below the root, except those on the way to the working folder, which
    // must stay reachable as the current directory.
    std::string root = Canonical(d->mount.hostRoot);
    std::unordered_set<std::string> foreign;
    for (const std::string& point : mountPoints) {
      if (!PathIsBelow(point, root)) continue;
      if (point == working || PathIsBelow(working, point)) continue;
      foreign.insert(point.substr(root == "/" ? 1 : root.size() + 1));
    }
    d->root = cache_.AddRoot(d->mount.hostRoot, std::move(foreign));
    drives_[letter] = std::move(d);
  }
  currentDrive_ = -1;
  for (int i = 0; i < 16; ++i) {
    if (drives_[i] && currentDrive_ < 0) currentDrive_ = i;
  }
  if (currentDrive_ < 0) currentDrive_ = 0;
  SetUpCurrentDirectory(working);
}

int PosixDosFiles::DriveHolding(const std::string& folder, std::string& relative) const {
  int best = -1;
  std::string bestRoot;
  for (int i = 0; i < 16; ++i) {
    if (!drives_[i]) continue;
    std::string root = Canonical(drives_[i]->mount.hostRoot);
    if ((root == folder || PathIsBelow(folder, root)) && (best < 0 || root.size() > bestRoot.size())) {
      best = i;
      bestRoot = root;
    }
  }
  if (best >= 0) {
    relative = folder.size() > bestRoot.size() ? folder.substr(bestRoot == "/" ? 1 : bestRoot.size() + 1) : "";
  }
  return best;
}

void PosixDosFiles::SetUpCurrentDirectory(const std::string& working) {
  // The drive whose root holds the working folder, and its place under the root in visible
  // names, as deep as the names can be followed and the directory fits in 63 bytes.
  std::string relative;
  int best = DriveHolding(working, relative);
  if (best < 0) return;
  currentDrive_ = best;
  Drive& d = *drives_[best];
  std::vector<std::string> visible;
  FolderNode* node = d.root;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t slash = relative.find('/', start);
    std::string host = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? relative.size() : slash + 1;
    if (host.empty()) continue;
    auto listing = cache_.Listing(node);
    const ListingEntry* e = listing ? listing->FindHost(host) : nullptr;
    if (!e || !(e->attribute & kAttrDirectory)) break;
    visible.push_back(dosnames::View(e->visible).data());
    if (JoinPath(visible).size() > 63) {
      visible.pop_back();
      break;
    }
    node = cache_.Child(node, *e, listing->HostView(*e));
  }
  d.currentDirectory = JoinPath(visible);
}

PosixDosFiles::Drive* PosixDosFiles::DriveAt(int drive) {
  return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr;
}

const PosixDosFiles::Drive* PosixDosFiles::DriveAt(int drive) const {
  return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr;
}

bool PosixDosFiles::DriveExists(int drive) const { return DriveAt(drive) != nullptr; }

void PosixDosFiles::SelectDrive(int drive) {
  if (DriveExists(drive)) currentDrive_ = drive;
}

// ---- Paths ----

int PosixDosFiles::Resolve(const char* path, Target& out, bool wantPath) {
  if (!path) return kDosPathNotFound;
  std::size_t length = strnlen(path, kMaxPath + 1);
  if (length > kMaxPath) return kDosPathNotFound;
  std::string_view text(path, length);
  int drive = currentDrive_;
  if (text.size() >= 2 && text[1] == ':') {
    char letter = sjis::UpperAscii(text[0]);
    if (letter < 'A' || letter > 'P') return kDosInvalidDrive;
    drive = letter - 'A';
    text.remove_prefix(2);
  }
  Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;

  const bool absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  if (absolute) text.remove_prefix(1);
  std::vector<std::string_view>& parts = pathParts_;
  SplitPath(text, parts);
  std::string last(parts.back());
  parts.pop_back();
  if (last == "." || last == "..") {
    // "X\.." names the folder itself, not an entry in it.
    parts.push_back(last == "." ? std::string_view(".") : std::string_view(".."));
    last.clear();
  }
  bool plain = absolute && !wantPath;
  for (std::string_view part : parts) plain = plain && !part.empty() && part != "." && part != "..";
  out.drive = drive;
  out.last = std::move(last);
  if (plain) return ResolveFrom(*d, drive, parts, out);

  // Folder by folder, as DOS goes: every component must be a folder that exists, also one
  // that a later ".." leaves again ("NOSUCH\.." names nothing).
  std::vector<std::string> folder;
  std::vector<FolderNode*> nodes{d->root};
  std::string name;
  auto enter = [&](std::string_view part) -> int {
    if (part == ".") return kDosOk;
    if (part == "..") {
      if (folder.empty()) return kDosPathNotFound;
      folder.pop_back();
      nodes.pop_back();
      return kDosOk;
    }
    if (!dosnames::NormalizeComponent(part, name)) return kDosPathNotFound;
    auto listing = cache_.Listing(nodes.back());
    if (!listing) return UnreadableFolder();
    const ListingEntry* e = listing->FindVisible(name);
    if (!e || !(e->attribute & kAttrDirectory)) return kDosPathNotFound;
    nodes.push_back(cache_.Child(nodes.back(), *e, listing->HostView(*e)));
    folder.push_back(name);
    return kDosOk;
  };
  if (!absolute && !d->currentDirectory.empty()) {
    std::vector<std::string_view> current;
    SplitPath(d->currentDirectory, current);
    for (std::string_view part : current) {
      if (int r = enter(part)) return r;
    }
  }
  for (std::string_view part : parts) {
    if (int r = enter(part)) return r;
  }
  FolderNode* node = nodes.back();
  out.listing = cache_.Listing(node);
  if (!out.listing) return UnreadableFolder();
  out.folder = node;
  out.folderPath = std::move(folder);
  return kDosOk;
}

int PosixDosFiles::ResolveFrom(Drive& d, int drive, const std::vector<std::string_view>& parts, Target& out) {
  // The components shared with the last path resolved lead to the same nodes, as long as
  // nothing changed in between.
  ResolvedPath& memo = lastResolved_;
  FolderNode* node = d.root;
  std::size_t i = 0;
  if (memo.drive == drive && memo.generation == cache_.Generation()) {
    while (i < parts.size() && i < memo.given.size() && memo.given[i] == parts[i]) node = memo.nodes[i++];
  }
  memo.given.resize(i);
  memo.nodes.resize(i);
  memo.drive = drive;
  std::string name;
  for (; i < parts.size(); ++i) {
    auto listing = cache_.Listing(node);
    const ListingEntry* e = nullptr;
    if (listing && dosnames::NormalizeComponent(parts[i], name)) e = listing->FindVisible(name);
    if (!e || !(e->attribute & kAttrDirectory)) {
      memo.drive = -1;
      return listing ? kDosPathNotFound : UnreadableFolder();
    }
    node = cache_.Child(node, *e, listing->HostView(*e));
    memo.given.emplace_back(parts[i]);
    memo.nodes.push_back(node);
  }
  out.listing = cache_.Listing(node);
  memo.generation = cache_.Generation();
  if (!out.listing) return UnreadableFolder();
  out.folder = node;
  return kDosOk;
}

int PosixDosFiles::UnreadableFolder() const {
  switch (cache_.LastError()) {
    case ENOENT:
    case ENOTDIR:
    case ENOMEDIUM:
      return kDosPathNotFound;  // gone since its parent was listed, or no medium
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosAccessDenied;  // there, but it may not be read
  }
}

int PosixDosFiles::FindEntry(const char* path, EntryRef& out) {
  Target t;
  if (int r = Resolve(path, t)) return r;
  out.drive = t.drive;
  if (t.last.empty()) {
    // The path names a folder itself: its entry in the parent (a drive root has none).
    FolderNode* parent = t.folder->parent;
    if (!parent) return kDosPathNotFound;
    out.listing = cache_.Listing(parent);
    out.entry = out.listing ? out.listing->FindHost(t.folder->name) : nullptr;
    if (!out.entry) return kDosPathNotFound;
    out.folder = parent;
    out.folderPath = std::move(t.folderPath);
    out.folderPath.pop_back();
    return kDosOk;
  }
  std::string name;
  if (dosnames::HasWildcards(t.last) || !dosnames::NormalizeComponent(t.last, name)) return kDosFileNotFound;
  out.entry = t.listing->FindVisible(name);
  if (!out.entry) return kDosFileNotFound;
  out.folder = t.folder;
  out.listing = std::move(t.listing);
  out.folderPath = std::move(t.folderPath);
  return kDosOk;
}

std::uint8_t PosixDosFiles::ExtraBits(const FolderNode* folder, const FolderListing& listing,
                                      const ListingEntry& e) const {
  if (!extraAttributesOn_) return 0;
  std::string host = cache_.HostPath(folder);
  if (host != "/") host.push_back('/');
  host.append(listing.HostView(e));
  return ExtraAttributes(host);
}

// ---- Directories ----

int PosixDosFiles::GetCurrentDirectory(int drive, char out[64]) {
  const Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  BoundedText<64> text;
  text.Assign(d->currentDirectory);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return kDosOk;
}

int PosixDosFiles::ChangeDirectory(const char* path) {
  cache_.Trim();
  Target t;
  if (int r = Resolve(path, t)) return PathError(r);
  std::vector<std::string> folder = std::move(t.folderPath);
  if (!t.last.empty()) {
    std::string name;
    const ListingEntry* e = nullptr;
    if (!dosnames::HasWildcards(t.last) && dosnames::NormalizeComponent(t.last, name)) e = t.listing->FindVisible(name);
    if (!e || !(e->attribute & kAttrDirectory)) return kDosPathNotFound;
    folder.push_back(name);
  }
  std::string joined = JoinPath(folder);
  if (joined.size() > 63) return kDosPathNotFound;
  drives_[t.drive]->currentDirectory = std::move(joined);
  return kDosOk;
}

int PosixDosFiles::MakeDirectory(const char* path) {
  NoteOwnChange();
  cache_.Trim();
  Target t;
  if (int r = Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  if (t.listing->FindVisible(name)) return kDosAccessDenied;
  int fd = cache_.Descriptor(t.folder);
  if (fd < 0) return kDosPathNotFound;
  if (mkdirat(fd, host.c_str(), 0777) != 0) return FromErrno(errno, kDosAccessDenied);
  cache_.Changed(t.folder);
  return kDosOk;
}

int PosixDosFiles::RemoveDirectory(const char* path) {
  NoteOwnChange();
  cache_.Trim();
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return r == kDosFileNotFound ? kDosPathNotFound : r;
  if (!(ref.entry->attribute & kAttrDirectory)) return kDosPathNotFound;
  std::vector<std::string> target = ref.folderPath;
  target.emplace_back(dosnames::View(ref.entry->visible));
  std::string joined = JoinPath(target);
  const std::string& current = drives_[ref.drive]->currentDirectory;
  if (current == joined || (current.size() > joined.size() && current.compare(0, joined.size(), joined) == 0 &&
                            current[joined.size()] == '\\')) {
    return kDosCurrentDirectory;
  }
  int fd = cache_.Descriptor(ref.folder);
  if (fd < 0) return kDosPathNotFound;
  const char* host = ref.listing->HostName(*ref.entry);
  if (unlinkat(fd, host, AT_REMOVEDIR) != 0) return FromErrno(errno, kDosAccessDenied);
  cache_.Changed(ref.folder);
  auto child = ref.folder->children.find(std::string_view(host));
  if (child != ref.folder->children.end()) cache_.Drop(child->second.get());
  return kDosOk;
}

// ---- Searches ----

PosixDosFiles::Slot* PosixDosFiles::LiveSlot(const FindRecord& record, int* index) {
  int slot = record.reserved[kSlotByte] - 1;
  if (slot < 0 || slot >= kSearchSlots) return nullptr;
  Slot& s = slots_[slot];
  if (s.cookie == 0 || s.cookie != Get32(record, kCookieAt)) return nullptr;
  if (index) *index = slot;
  return &s;
}

void PosixDosFiles::ReleaseSlot(int index) {
  Slot& s = slots_[index];
  if (s.cookie == 0) return;
  if (heads_ && headTag_ == HeadTag(index, s.cookie)) {
    heads_->Stop();
    headTag_ = 0;
  }
  cache_.Unpin(s.folder);
  s = Slot{};
}

void PosixDosFiles::ReleaseSlotsOf(const FolderRoot* root) {
  for (int i = 0; i < kSearchSlots; ++i) {
    if (slots_[i].cookie && slots_[i].folder->root == root) ReleaseSlot(i);
  }
}

int PosixDosFiles::AcquireSlot(FindRecord& record) {
  // A record that starts a new search ends its old one.
  int index = -1;
  if (LiveSlot(record, &index)) ReleaseSlot(index);
  index = -1;
  for (int i = 0; i < kSearchSlots && index < 0; ++i) {
    if (slots_[i].cookie == 0) index = i;
  }
  if (index < 0) {
    // All taken (a program that never finishes its searches): the least recently used
    // one goes; its record then reads as "no more files".
    index = 0;
    for (int i = 1; i < kSearchSlots; ++i) {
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

int PosixDosFiles::FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) {
  cache_.Trim();
  record.attribute = 0;
  record.time = record.date = 0;
  record.size = 0;
  std::memset(record.name, 0, sizeof record.name);
  int old = -1;
  if (LiveSlot(record, &old)) ReleaseSlot(old);
  std::memset(record.reserved, 0, sizeof record.reserved);

  Target t;
  // A folder that is there but cannot be read says so; any other failure finds nothing.
  if (int r = Resolve(pattern, t, false)) {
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
  s.changes = ChangeStamp();
  // The file passes of a search that reads its files: their heads are read ahead, unless the
  // listing already shows that the walk selects none of them.
  if (heads_ && selector_ && !(mask & kAttrDirectory) && s.listing->MayHoldSelectedFiles()) StartHeads(index);
  return Advance(index, record);
}

void PosixDosFiles::ReadHeadsAhead(std::uint32_t bytes) {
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
  heads_ = std::make_unique<HeadReadAhead>(headThreads_, bytes, headsSettled_);
  headBytes_ = bytes;
}

void PosixDosFiles::StartHeads(int index) {
  Slot& s = slots_[index];
  const int fd = cache_.Descriptor(s.folder);
  if (fd < 0) {
    heads_->Stop();
    headTag_ = 0;
    return;
  }
  headTag_ = HeadTag(index, s.cookie);
  heads_->Start(headTag_, fd, HeadReadAhead::Selection{s.listing, s.pattern, s.everything, selector_});
}

void PosixDosFiles::WalkThrough(const char* dir) {
  cache_.Trim();
  Target t;
  if (Resolve(dir, t, false) != kDosOk || !t.last.empty()) return;
  cache_.ReadAhead(t.folder);
}

int PosixDosFiles::FindNext(FindRecord& record) {
  int index;
  if (!LiveSlot(record, &index)) return kDosNoMoreFiles;
  return Advance(index, record);
}

int PosixDosFiles::Advance(int index, FindRecord& record) {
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
      if (extraAttributesOn_) attribute = static_cast<std::uint8_t>(attribute | ExtraBits(s.folder, listing, e));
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

int PosixDosFiles::LoadDetails(FindRecord& record) {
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
  if (s->changes == ChangeStamp() && at >= dots && at - dots < s->listing->details.size() &&
      s->listing->details[at - dots].known) {
    const EntryDetails& d = s->listing->details[at - dots];
    SetDetails(record, d.size, d.time, d.date, d.readOnly);
    return kDosOk;
  }
  int fd = cache_.Descriptor(s->folder);
  if (fd < 0) {
    int r = UnreadableFolder();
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

int PosixDosFiles::OpenFound(FindRecord& record, int* handle) {
  int index;
  Slot* s = LiveSlot(record, &index);
  std::uint32_t last = Get32(record, kLastAt);
  if (!s || last == 0) return kDosInvalidHandle;
  const std::uint32_t dots = s->dotEntries ? 2 : 0;
  if (record.attribute & kAttrDirectory) return kDosAccessDenied;
  if (last - 1 < dots || last - 1 - dots >= s->listing->entries.size()) return kDosInvalidHandle;
  const char* host = s->listing->HostName(s->listing->entries[last - 1 - dots]);
  int slot = FreeHandleIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int dirFd = cache_.Descriptor(s->folder);
  if (dirFd < 0) {
    int r = UnreadableFolder();
    return r == kDosPathNotFound ? kDosFileNotFound : r;
  }
  // A head read ahead serves the handle when the entry is still the very file it was read
  // from: then the file is neither opened nor read here.
  if (heads_ && headTag_ == HeadTag(index, s->cookie)) {
    std::unique_ptr<FileHead> head = heads_->Take(headTag_, last - 1 - dots);
    struct stat st;
    if (head && s->changes == ChangeStamp() && fstatat(dirFd, host, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && FileIdentity::Of(st) == head->identity) {
      if (!record.reserved[kLoadedByte]) SetDetails(record, st);
      headFiles_[slot] = std::move(head);
      *handle = kFirstHandle + slot;
      return kDosOk;
    }
  }
  // The entry was listed a while ago. O_NOFOLLOW: a link is opened the usual way, after
  // LoadDetails has seen what it leads to (a link put in the file's place may lead to a
  // device); O_NONBLOCK and O_NOCTTY, so that a FIFO or a terminal put in its place does not
  // hang the open or become the run's terminal. Nothing but a regular file is handed out.
  int fd = openat(dirFd, host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosFileNotFound;
  }
  if (!record.reserved[kLoadedByte]) SetDetails(record, st);
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

void PosixDosFiles::SetDetails(FindRecord& record, const struct stat& st) {
  DosStamp stamp = ToDosStamp(st.st_mtime);
  SetDetails(record, S_ISDIR(st.st_mode) || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size), stamp.time,
             stamp.date, IsReadOnly(st));
}

void PosixDosFiles::SetDetails(FindRecord& record, std::uint64_t size, std::uint16_t time, std::uint16_t date,
                               bool readOnly) {
  record.time = time;
  record.date = date;
  if (size > kMaxTrueSize) size = kMaxTrueSize;
  record.size = size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
  for (int i = 0; i < kTrueSizeBytes; ++i) record.reserved[kTrueSizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
  if (readOnly) record.attribute |= kAttrReadOnly;
  record.reserved[kLoadedByte] = 1;
}

std::uint64_t PosixDosFiles::TrueSize(const FindRecord& record) const {
  if (!record.reserved[kLoadedByte]) return record.size;
  std::uint64_t size = 0;
  for (int i = 0; i < kTrueSizeBytes; ++i) size |= std::uint64_t{record.reserved[kTrueSizeAt + i]} << (8 * i);
  return size;
}

// ---- Files ----

int PosixDosFiles::FreeHandleIndex() const {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (files_[i] < 0 && !headFiles_[i]) return i;
  }
  return -1;
}

int PosixDosFiles::HostFd(int handle) const {
  int i = handle - kFirstHandle;
  return i >= 0 && i < kMaxOpenFiles ? files_[i] : -1;
}

const FileHead* PosixDosFiles::HeadOf(int handle) const {
  int i = handle - kFirstHandle;
  return i >= 0 && i < kMaxOpenFiles ? headFiles_[i].get() : nullptr;
}

int PosixDosFiles::Create(const char* path, std::uint8_t attribute, int* handle) {
  NoteOwnChange();
  cache_.Trim();
  if (attribute & (kAttrVolume | kAttrDirectory)) return kDosAccessDenied;
  Target t;
  if (int r = Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  int slot = FreeHandleIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int dirFd = cache_.Descriptor(t.folder);
  if (dirFd < 0) return kDosPathNotFound;

  int fd;
  if (const ListingEntry* e = t.listing->FindVisible(name)) {
    // An existing file reached through its visible name or alias is truncated.
    if (e->attribute & kAttrDirectory) return kDosAccessDenied;
    const char* existing = t.listing->HostName(*e);
    struct stat st;
    if (fstatat(dirFd, existing, &st, 0) == 0 && IsReadOnly(st)) return kDosAccessDenied;
    // Never through a link: what it points to is another file, perhaps outside the drive.
    fd = openat(dirFd, existing, O_RDWR | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } else {
    mode_t mode = (attribute & kAttrReadOnly) ? 0444 : 0666;
    fd = openat(dirFd, host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    cache_.Changed(t.folder);
  }
  if (fd < 0) return FromErrno(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

int PosixDosFiles::Open(const char* path, int mode, int* handle) {
  if ((mode & 7) != kOpenRead) NoteOwnChange();
  cache_.Trim();
  int access = mode & 7;
  if (access > kOpenReadWrite) return kDosInvalidAccess;
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return PathError(r);
  if (ref.entry->attribute & kAttrDirectory) return kDosAccessDenied;
  int slot = FreeHandleIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int dirFd = cache_.Descriptor(ref.folder);
  if (dirFd < 0) return kDosPathNotFound;
  int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
  // A link is read the usual way, but never written through.
  if (access != kOpenRead) flags |= O_NOFOLLOW;
  // O_NONBLOCK: should a FIFO have taken the file's place, opening it does not hang.
  int fd = openat(dirFd, ref.listing->HostName(*ref.entry), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (access != kOpenRead && IsReadOnly(st))) {
    close(fd);
    return kDosAccessDenied;
  }
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

int PosixDosFiles::Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  auto* at = static_cast<char*>(buffer);
  while (*done < count) {
    ssize_t n = read(fd, at + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *done ? kDosOk : FromErrno(errno, kDosAccessDenied);
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return kDosOk;
}

int PosixDosFiles::Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  NoteOwnChange();
  *done = 0;
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  if (count == 0) {
    // A write of no bytes sets the end of the file at the current position.
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(fd, here) != 0) return FromErrno(errno, kDosAccessDenied);
    return kDosOk;
  }
  const auto* at = static_cast<const char*>(buffer);
  while (*done < count) {
    ssize_t n = write(fd, at + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk shows as a short count, as on DOS.
      if (errno == ENOSPC || *done) return kDosOk;
      return FromErrno(errno, kDosAccessDenied);
    }
    *done += static_cast<std::uint32_t>(n);
  }
  return kDosOk;
}

int PosixDosFiles::Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) {
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : -1;
  if (whence < 0) return kDosInvalidFunction;
  off_t at = lseek(fd, offset, whence);
  if (at < 0) return kDosInvalidFunction;
  *position = static_cast<std::uint32_t>(at);
  return kDosOk;
}

int PosixDosFiles::ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count,
                          std::uint32_t* done) {
  *done = 0;
  if (const FileHead* head = HeadOf(handle)) {
    // The whole file is in the head: what a read of the unchanged file would give.
    const std::uint32_t size = head->size;
    if (offset < size) {
      *done = size - offset < count ? size - offset : count;
      std::memcpy(buffer, head->bytes.get() + offset, *done);
    }
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  // One read: a regular file gives fewer bytes only at its end.
  ssize_t n;
  do {
    n = pread(fd, buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FromErrno(errno, kDosAccessDenied);
  *done = static_cast<std::uint32_t>(n);
  return kDosOk;
}

int PosixDosFiles::Close(int handle) {
  if (HeadOf(handle)) {
    headFiles_[handle - kFirstHandle].reset();
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  files_[handle - kFirstHandle] = -1;
  if (beside_[handle - kFirstHandle].folderFd >= 0) {
    // A file never put in place goes.
    close(fd);
    DiscardBeside(handle - kFirstHandle);
    return kDosOk;
  }
  // A close can be the first to tell that written data did not reach the disk (EIO, a full
  // network file system); EINTR leaves the descriptor closed on Linux.
  if (close(fd) != 0 && errno != EINTR) return FromErrno(errno, kDosAccessDenied);
  return kDosOk;
}

int PosixDosFiles::Delete(const char* path) { return RemoveFile(path, false); }

int PosixDosFiles::DeleteWithAttributes(const char* path) { return RemoveFile(path, true); }

// A read-only file is refused unless its attributes go with it; either way the file's mode
// is never touched: the removal needs write permission on the folder, not on the file.
int PosixDosFiles::RemoveFile(const char* path, bool anyAttributes) {
  NoteOwnChange();
  cache_.Trim();
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return PathError(r);
  if (ref.entry->attribute & kAttrDirectory) return kDosAccessDenied;
  int fd = cache_.Descriptor(ref.folder);
  if (fd < 0) return kDosPathNotFound;
  const char* host = ref.listing->HostName(*ref.entry);
  // A link is removed itself, whatever its target's permissions: the target is another file.
  struct stat st;
  if (!anyAttributes && fstatat(fd, host, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
      IsReadOnly(st)) {
    return kDosAccessDenied;
  }
  if (unlinkat(fd, host, 0) != 0) return FromErrno(errno, kDosAccessDenied);
  cache_.Changed(ref.folder);
  return kDosOk;
}

int PosixDosFiles::Rename(const char* from, const char* to) {
  NoteOwnChange();
  cache_.Trim();
  EntryRef source;
  if (int r = FindEntry(from, source)) return PathError(r);
  Target t;
  if (int r = Resolve(to, t)) return r == kDosInvalidDrive ? kDosNotSameDevice : r;
  if (t.drive != source.drive) return kDosNotSameDevice;
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  const bool folder = source.entry->attribute & kAttrDirectory;
  const char* oldHost = source.listing->HostName(*source.entry);
  const ListingEntry* existing = t.listing->FindVisible(name);
  // Renaming an entry to its own visible name only changes the host spelling.
  bool itself = existing && t.folder == source.folder && t.listing->HostView(*existing) == oldHost;
  if (existing && !itself) return kDosAccessDenied;
  if (folder && t.folder != source.folder) return kDosAccessDenied;
  if (itself && host == oldHost) return kDosOk;
  int fromFd = cache_.Descriptor(source.folder);
  int toFd = cache_.Descriptor(t.folder);
  if (fromFd < 0 || toFd < 0) return kDosPathNotFound;
  if (renameat2(fromFd, oldHost, toFd, host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno, kDosAccessDenied);
    // A file system without RENAME_NOREPLACE: look first.
    struct stat st;
    if (!itself && fstatat(toFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kDosAccessDenied;
    if (renameat(fromFd, oldHost, toFd, host.c_str()) != 0) return FromErrno(errno, kDosAccessDenied);
  }
  cache_.Changed(source.folder);
  cache_.Changed(t.folder);
  if (folder) {
    auto child = source.folder->children.find(std::string_view(oldHost));
    if (child != source.folder->children.end()) cache_.Drop(child->second.get());
  }
  return kDosOk;
}

int PosixDosFiles::GetAttributes(const char* path, std::uint8_t* attribute) {
  cache_.Trim();
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return PathError(r);
  int fd = cache_.Descriptor(ref.folder);
  struct stat st;
  if (fd < 0 || fstatat(fd, ref.listing->HostName(*ref.entry), &st, 0) != 0) return kDosFileNotFound;
  std::uint8_t bits = static_cast<std::uint8_t>(ref.entry->attribute | ExtraBits(ref.folder, *ref.listing, *ref.entry));
  if (IsReadOnly(st)) bits |= kAttrReadOnly;
  *attribute = bits;
  return kDosOk;
}

int PosixDosFiles::SetAttributes(const char* path, std::uint8_t attribute) {
  NoteOwnChange();
  cache_.Trim();
  if (attribute & (kAttrVolume | kAttrDirectory)) return kDosAccessDenied;
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return PathError(r);
  // Only read-only can be kept on the host, and only for files: the write bits go, or the
  // owner's comes back (never the group's or the others': clearing read-only widens no one
  // else's access). The listing holds no read-only bit, so it stays valid.
  if (ref.entry->attribute & kAttrDirectory) return kDosOk;
  int fd = cache_.Descriptor(ref.folder);
  const char* host = ref.listing->HostName(*ref.entry);
  struct stat st;
  if (fd < 0 || fstatat(fd, host, &st, AT_SYMLINK_NOFOLLOW) != 0) return kDosFileNotFound;
  // The mode of a link is its target's: changing it would change another file.
  if (S_ISLNK(st.st_mode)) return kDosOk;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = mode;
  if (attribute & kAttrReadOnly) {
    wanted = mode & ~static_cast<mode_t>(0222);
  } else if (IsReadOnly(st)) {
    wanted = mode | 0200;
  }
  if (wanted == mode) return kDosOk;
  // Without following a link: should the entry have become one since it was looked at, the
  // change is refused rather than made to the link's target.
  if (fchmodat(fd, host, wanted, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == EOPNOTSUPP ? kDosOk : FromErrno(errno, kDosAccessDenied);
  }
  return kDosOk;
}

int PosixDosFiles::GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) {
  if (const FileHead* head = HeadOf(handle)) {
    DosStamp stamp = ToDosStamp(head->identity.modified.tv_sec);
    *time = stamp.time;
    *date = stamp.date;
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0) return FromErrno(errno, kDosAccessDenied);
  DosStamp stamp = ToDosStamp(st.st_mtime);
  *time = stamp.time;
  *date = stamp.date;
  return kDosOk;
}

int PosixDosFiles::SetFileTime(int handle, std::uint16_t time, std::uint16_t date) {
  NoteOwnChange();
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  std::time_t t = FromDosStamp(time, date);
  if (t == static_cast<std::time_t>(-1)) return kDosInvalidFunction;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(fd, times) != 0) return FromErrno(errno, kDosAccessDenied);
  return kDosOk;
}

int PosixDosFiles::GetFreeSpace(int drive, DiskFree* out) {
  const Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  struct statvfs vfs;
  if (statvfs(d->mount.hostRoot.c_str(), &vfs) != 0) return kDosNotReady;
  *out = ToDosFreeSpace(static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize,
                        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
  return kDosOk;
}

int PosixDosFiles::GetFreeBytes(int drive, std::uint64_t* bytes) {
  const Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  struct statvfs vfs;
  if (statvfs(d->mount.hostRoot.c_str(), &vfs) != 0) return kDosNotReady;
  *bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kDosOk;
}

int PosixDosFiles::GetFileSize(int handle, std::uint64_t* size) {
  if (const FileHead* head = HeadOf(handle)) {
    *size = head->size;
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0) return FromErrno(errno, kDosAccessDenied);
  *size = static_cast<std::uint64_t>(st.st_size);
  return kDosOk;
}

int PosixDosFiles::CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) {
  NoteOwnChange();
  *done = 0;
  int in = HostFd(fromHandle);
  int out = HostFd(toHandle);
  if (in < 0 || out < 0) return kDosInvalidHandle;
  // In the kernel where it can (no copy through user space; a file system may even share
  // the blocks), by read and write where it cannot.
  bool inKernel = true;
  static constexpr std::size_t kBlock = 1 << 20;
  // A file that is to replace another goes to the disk before it takes the name; its
  // writing starts piece by piece while the copy goes on, so that little is left to wait for.
  const int outIndex = toHandle - kFirstHandle;
  const bool writeEarly = beside_[outIndex].folderFd >= 0 && beside_[outIndex].replacing;
  const std::uint64_t kKernelPiece = writeEarly ? 64u << 20 : 1u << 30;
  std::unique_ptr<char[]> buffer;
  while (*done < count) {
    const std::uint64_t left = count - *done;
    std::size_t want = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
    ssize_t n;
    if (inKernel) {
      // The kernel takes large pieces at once: fewer calls, as cp makes them.
      n = copy_file_range(in, nullptr, out, nullptr, left < kKernelPiece ? left : kKernelPiece, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM)) {
        inKernel = false;
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kBlock);
      n = read(in, buffer.get(), want);
      if (n > 0) {
        for (ssize_t written = 0; written < n;) {
          ssize_t w = write(out, buffer.get() + written, n - written);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) return w == 0 ? kDosDiskFull : FromErrno(errno, kDosAccessDenied);
          written += w;
        }
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, kDosAccessDenied);
    if (n == 0) break;  // the end of the source
    *done += static_cast<std::uint64_t>(n);
    if (writeEarly) sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return kDosOk;
}

bool PosixDosFiles::SameFile(const char* first, const char* second) {
  std::string a = HostPath(first);
  std::string b = HostPath(second);
  struct stat sa, sb;
  if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int PosixDosFiles::CreateBeside(const char* path, int* handle, int modelHandle) {
  NoteOwnChange();
  // A copy starts from its source's permission bits, which the umask narrows as it narrows
  // those of any created file (as cp does). Only the owner's write bit is always given: the
  // read-only attribute is not carried over to a copy.
  mode_t mode = 0666;
  if (modelHandle >= 0) {
    struct stat model;
    int modelFd = HostFd(modelHandle);
    if (modelFd < 0 || fstat(modelFd, &model) != 0) return kDosInvalidHandle;
    mode = (model.st_mode & 0777) | 0200;
  }
  cache_.Trim();
  Target t;
  if (int r = Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  // An existing entry of that name keeps its host spelling when it is replaced.
  const ListingEntry* existing = t.listing->FindVisible(name);
  if (existing) host = t.listing->HostView(*existing);
  int slot = FreeHandleIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int folderFd = cache_.Descriptor(t.folder);
  if (folderFd < 0) return kDosPathNotFound;
  folderFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (folderFd < 0) return FromErrno(errno, kDosTooManyOpenFiles);

  Beside beside;
  int fd = unnamedFiles_ ? openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
  if (fd < 0) {
    // No unnamed files here: a hidden temporary name, removed again unless put in place.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      char temp[40];
      std::snprintf(temp, sizeof temp, ".venko-%d-%u.tmp", static_cast<int>(getpid()), nextCookie_++);
      fd = openat(folderFd, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) beside.namedTemp = temp;
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      int error = FromErrno(errno, kDosAccessDenied);
      close(folderFd);
      return error;
    }
    cache_.Changed(t.folder);
  }
  beside.folderFd = folderFd;
  beside.dosPath = path;
  beside.targetHost = host;
  beside.replacing = existing != nullptr;
  beside.copy = modelHandle >= 0;
  beside_[slot] = std::move(beside);
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

void PosixDosFiles::DiscardBeside(int index) {
  Beside& b = beside_[index];
  if (b.folderFd < 0) return;
  if (!b.namedTemp.empty()) unlinkat(b.folderFd, b.namedTemp.c_str(), 0);
  close(b.folderFd);
  b = Beside{};
}

// Gives the finished file its name: without `replace` only where the name is free (no
// replacing behind the program's back), with it over the old file in one rename.
int PosixDosFiles::LinkInPlace(int index, int fd, bool replace) {
  Beside& b = beside_[index];
  const char* target = b.targetHost.c_str();
  if (!b.namedTemp.empty()) {
    const char* temp = b.namedTemp.c_str();
    if (replace ? renameat(b.folderFd, temp, b.folderFd, target) != 0
                : renameat2(b.folderFd, temp, b.folderFd, target, RENAME_NOREPLACE) != 0) {
      return FromErrno(errno, kDosAccessDenied);
    }
    b.namedTemp.clear();
    return kDosOk;
  }
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  auto link = [&](const char* name) {
    if (linkat(fd, "", b.folderFd, name, AT_EMPTY_PATH) == 0) return true;
    return errno != EEXIST && linkat(AT_FDCWD, procPath, b.folderFd, name, AT_SYMLINK_FOLLOW) == 0;
  };
  if (!replace) return link(target) ? kDosOk : FromErrno(errno, kDosAccessDenied);
  // A name of its own first, then renamed over the old file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char temp[40];
    std::snprintf(temp, sizeof temp, ".venko-%d-%u.tmp", static_cast<int>(getpid()), nextCookie_++);
    if (!link(temp)) {
      if (errno == EEXIST) continue;
      return FromErrno(errno, kDosAccessDenied);
    }
    if (renameat(b.folderFd, temp, b.folderFd, target) != 0) {
      int error = FromErrno(errno, kDosAccessDenied);
      unlinkat(b.folderFd, temp, 0);
      return error;
    }
    return kDosOk;
  }
  return kDosAccessDenied;
}

int PosixDosFiles::PutInPlace(int handle, bool replace) {
  NoteOwnChange();
  int fd = HostFd(handle);
  if (fd < 0 || beside_[handle - kFirstHandle].folderFd < 0) return kDosInvalidHandle;
  const int index = handle - kFirstHandle;
  Beside& b = beside_[index];
  int result = kDosOk;
  struct stat old;
  bool exists = fstatat(b.folderFd, b.targetHost.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !replace) {
    result = kDosFileExists;
  } else if (exists && S_ISDIR(old.st_mode)) {
    result = kDosAccessDenied;
  } else if (exists) {
    // What a create over the old file would have refused is refused here too; a plain file
    // keeps its permissions, and a copy over it gets no more than it had.
    struct stat through;
    if (fstatat(b.folderFd, b.targetHost.c_str(), &through, 0) == 0 && IsReadOnly(through)) result = kDosAccessDenied;
    struct stat own;
    if (result == kDosOk && S_ISREG(old.st_mode) && fstat(fd, &own) == 0) {
      mode_t mode = old.st_mode & 07777;
      if (b.copy) mode = (mode & own.st_mode & 0777) | (own.st_mode & 0200);
      fchmod(fd, mode);
    }
  }
  // Before a file is replaced, its successor's data is on the disk, so that not even a
  // crash can leave the name with less than one whole file. A new name risks nothing of the
  // user's and is given at once (as cp gives it).
  if (result == kDosOk && exists && fdatasync(fd) != 0) result = FromErrno(errno, kDosAccessDenied);
  if (result == kDosOk) result = LinkInPlace(index, fd, exists);
  // The data reached the disk before the file took its name, so a close can lose nothing.
  files_[index] = -1;
  close(fd);
  const std::string dosPath = b.dosPath;
  DiscardBeside(index);
  // The folder shows the new entry from now on.
  Target t;
  if (Resolve(dosPath.c_str(), t) == kDosOk) {
    cache_.Changed(t.folder);
  } else {
    cache_.ForgetAll();
  }
  return result;
}

// ---- Disks ----

DriveKind PosixDosFiles::Kind(int drive) const {
  const Drive* d = DriveAt(drive);
  return d ? d->mount.kind : DriveKind::kEtc;
}

std::uint8_t PosixDosFiles::DeviceAddress(int drive) const {
  const Drive* d = DriveAt(drive);
  return d ? d->deviceAddress : 0xFF;
}

DiskState PosixDosFiles::SenseDisk(int drive) {
  Drive* d = DriveAt(drive);
  if (!d) return DiskState::kNotReady;
  struct stat st;
  if (stat(d->mount.hostRoot.c_str(), &st) != 0 || (d->root->inode && st.st_ino != d->root->inode)) {
    // No medium, or another one: nothing held of the old one may be used again.
    ReleaseSlotsOf(d->root->root);
    cache_.Drop(d->root);
    d->root->inode = 0;
    if (stat(d->mount.hostRoot.c_str(), &st) != 0) return DiskState::kNotReady;
  }
  // Mode bits, not access(): root may list and write everything.
  if (!S_ISDIR(st.st_mode) || (st.st_mode & 0444) == 0) return DiskState::kUnformatted;
  struct statvfs vfs;
  bool readOnlyMount = statvfs(d->mount.hostRoot.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  if (readOnlyMount || (st.st_mode & 0222) == 0) return DiskState::kWriteProtected;
  return DiskState::kReady;
}

std::string PosixDosFiles::HostPath(const char* path) {
  cache_.Trim();
  Target t;
  if (Resolve(path, t) != kDosOk) return "";
  if (t.last.empty()) return cache_.HostPath(t.folder);
  std::string name;
  if (dosnames::HasWildcards(t.last) || !dosnames::NormalizeComponent(t.last, name)) return "";
  const ListingEntry* e = t.listing->FindVisible(name);
  if (!e) return "";
  std::string host = cache_.HostPath(t.folder);
  if (host != "/") host.push_back('/');
  host.append(t.listing->HostView(*e));
  return host;
}

std::string PosixDosFiles::DosFolderOfHostPath(const char* hostPath) {
  cache_.Trim();
  std::string utf8;
  if (!hostPath || hostPath[0] != '/' || !SjisToUtf8(hostPath, utf8)) return "";
  char* resolved = realpath(utf8.c_str(), nullptr);
  if (!resolved) return "";
  const std::string folder(resolved);
  std::free(resolved);
  std::string below;
  int best = DriveHolding(folder, below);
  if (best < 0) return "";
  std::string dos = "A:\\";
  dos[0] = static_cast<char>('A' + best);
  // Down from the root through the listings, host name by host name, to the visible names.
  FolderNode* node = drives_[best]->root;
  std::string_view relative(below);
  bool first = true;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view host = relative.substr(0, slash);
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    auto listing = cache_.Listing(node);
    const ListingEntry* e = listing ? listing->FindHost(host) : nullptr;
    if (!e || !(e->attribute & kAttrDirectory)) return "";
    if (!first) dos.push_back('\\');
    dos.append(dosnames::View(e->visible));
    first = false;
    node = cache_.Child(node, *e, listing->HostView(*e));
  }
  return dos;
}

void PosixDosFiles::ForgetListings() { cache_.ForgetAll(); }


}  // namespace venko
