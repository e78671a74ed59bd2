/*
 * Leads DOS paths to folders and entries of a folder cache that has one root per drive, and makes
 * and removes directories on the host through it. Construction registers the roots and places the
 * current directory; after that nearly every call goes through one resolver, which splits a path
 * into a folder and a last component. The resolver reuses the nodes of the last path while the
 * cache's generation is unchanged, and otherwise walks down from the root. Calls that alter a
 * folder report it to the cache afterwards.
 */
#include "dos_view/drive_space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "common/bounded_text.h"
#include "common/sjis.h"
#include "machine/charset.h"
#include "machine/dos_values.h"

namespace venko {
namespace {

// Splits a DOS path at '\' and '/', walking the Shift-JIS characters so that a trail byte
// 5Ch is not taken for a separator. "" gives one empty part.
// Every find-first of a walk comes here: the parts go into a vector the caller keeps, and
// ASCII bytes (never a lead byte) are passed without a character-length look-up.
void SplitPath(std::string_view text, std::vector<std::string_view>& parts) {
  // The parts are views into text, so they hold only as long as the caller's string does.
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
  // The piece after the last separator is added even when empty, so there is at least one part and
  // parts.back() is valid. "A\B\" gives "A", "B" and "", the empty end meaning the folder B
  // itself.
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

// Strictly below: a path equal to the root does not count. The test for '/' after the prefix keeps
// "/media/usb2" from passing as below "/media/usb"; the root "/" already ends in its separator and
// needs a case of its own.
bool PathIsBelow(const std::string& path, const std::string& root) {
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Resolves links and dots so that paths can be compared as text. A path that cannot be resolved
// comes back unchanged. With a null buffer realpath allocates the result, hence the free.
std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace

// The fallback answers for host errors without a DOS counterpart here. Callers pass errno straight
// after the failed call, before anything else can overwrite it.
int DosErrorOf(int error, int fallback) {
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

// Looks at the write bits of owner, group and others together: 0444 is read-only, 0200 is not,
// whoever runs the process.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The host name a new entry gets: the name as the program spelled it, cut to 8.3, in UTF-8.
bool NewHostName(std::string_view spelled, std::string& host) {
  std::string cut;
  if (dosnames::HasWildcards(spelled) || !dosnames::NormalizeComponent(spelled, cut, false)) return false;
  return SjisToUtf8(cut, host) && host.find('/') == std::string::npos;
}

DriveSpace::DriveSpace(std::vector<DriveMount> drives, const std::string& workingFolder,
                       const std::vector<std::string>& mountPoints) {
  // The zone is read once; localtime_r then never looks at /etc/localtime again.
  SetLocalTimeZone();
  std::string working = Canonical(workingFolder);
  for (std::size_t i = 0; i < drives.size(); ++i) {
    int letter = drives[i].drive;
    // The first mount of a letter wins, and a letter outside A-P is passed over. The address below
    // is still worked out from the index in the full list, since SCSI units count the drives of
    // the same kind before them.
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
      // Kept relative to the root, without a leading slash: under "/media" the point "/media/usb"
      // becomes "usb". For the root "/" there is just the one character to cut.
      foreign.insert(point.substr(root == "/" ? 1 : root.size() + 1));
    }
    d->root = cache_.AddRoot(d->mount.hostRoot, std::move(foreign));
    drives_[letter] = std::move(d);
  }
  // The lowest mounted letter is the default, which stands when no drive holds the working folder.
  // With no drives at all the number is 0, so it remains a valid index.
  currentDrive_ = -1;
  for (int i = 0; i < 16; ++i) {
    if (drives_[i] && currentDrive_ < 0) currentDrive_ = i;
  }
  if (currentDrive_ < 0) currentDrive_ = 0;
  SetUpCurrentDirectory(working);
}

// Picks the deepest root that holds the folder: with A on "/" and B on "/media/usb", the folder
// "/media/usb/GAMES" gives B and "GAMES". Of two equal roots the lower letter wins. When no drive
// holds the folder the result is -1 and relative is not touched.
int DriveSpace::DriveHolding(const std::string& folder, std::string& relative) const {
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

void DriveSpace::SetUpCurrentDirectory(const std::string& working) {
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
    // A part that is not listed, or is no folder, ends the descent; the directory then is the
    // deepest one reached so far.
    if (!e || !(e->attribute & kAttrDirectory)) break;
    visible.push_back(dosnames::View(e->visible).data());
    // 63 bytes and the NUL fill the 64-byte buffer of GetCurrentDirectory. ChangeDirectory keeps
    // to the same limit.
    if (JoinPath(visible).size() > 63) {
      visible.pop_back();
      break;
    }
    node = cache_.Child(node, *listing, *e);
  }
  d.currentDirectory = JoinPath(visible);
}

void DriveSpace::SelectDrive(int drive) {
  if (DriveAt(drive)) currentDrive_ = drive;
}

// Gives the folder, its listing and the unparsed last component, which need not exist. folderPath
// is filled only by the walk at the end, so a caller that reads it must set wantPath, which rules
// out both short cuts.
int DriveSpace::Resolve(const char* path, Target& out, bool wantPath) {
  if (!path) return kDosPathNotFound;
  // Reads one byte past the limit at most, enough to tell a path of exactly kMaxPath bytes from a
  // longer one.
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
  if (absolute && !wantPath) {
    std::string_view lastPart;
    if (FolderNode* node = SameFolderAsLast(drive, text, lastPart)) {
      out.drive = drive;
      out.last.assign(lastPart);
      out.listing = cache_.Listing(node);
      // Noted after the listing was fetched, so that the memo matches the cache as this call
      // leaves it.
      lastResolved_.generation = cache_.Generation();
      if (!out.listing) return UnreadableFolder();
      out.folder = node;
      return kDosOk;
    }
  }
  std::vector<std::string_view>& parts = pathParts_;
  SplitPath(text, parts);
  // The last part points into text, so the difference is the length of everything before it,
  // separator included: 10 for "GAMES\RPG\SAVE.DAT". It has to be taken before the parts are
  // changed below.
  const std::size_t folderTextLength = static_cast<std::size_t>(parts.back().data() - text.data());
  std::string last(parts.back());
  parts.pop_back();
  if (last == "." || last == "..") {
    // "X\.." names the folder itself, not an entry in it.
    parts.push_back(last == "." ? std::string_view(".") : std::string_view(".."));
    // An empty last component tells the callers that the folder itself is meant. The view pushed
    // above is of a literal, so emptying this string does not disturb it.
    last.clear();
  }
  // The memo pairs each component with one node, which holds only for absolute paths without "."
  // or "..". An empty part, as in "A\\B", also takes the long way, where it is refused as path not
  // found.
  bool plain = absolute && !wantPath;
  for (std::string_view part : parts) plain = plain && !part.empty() && part != "." && part != "..";
  out.drive = drive;
  out.last = std::move(last);
  if (plain) {
    int r = ResolveFrom(*d, drive, parts, out);
    if (r == kDosOk) {
      lastResolved_.folderText.assign(text.substr(0, folderTextLength));
    } else {
      lastResolved_.drive = -1;  // the folder text no longer goes with the nodes
    }
    return r;
  }

  // Folder by folder, as DOS goes: every component must be a folder that exists, also one
  // that a later ".." leaves again ("NOSUCH\.." names nothing).
  std::vector<std::string> folder;
  // nodes holds the root and then one node per name in folder, so it is always one longer. That is
  // why ".." may pop both once folder is known not to be empty, and why it fails at the root.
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
    nodes.push_back(cache_.Child(nodes.back(), *listing, *e));
    folder.push_back(name);
    return kDosOk;
  };
  // A relative path walks the current directory again from the root, so a directory that has
  // vanished since is noticed. From "GAMES\RPG" the path "..\SAVE.DAT" enters both folders, leaves
  // RPG and ends in GAMES.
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

int DriveSpace::ResolveFrom(Drive& d, int drive, const std::vector<std::string_view>& parts, Target& out) {
  // The components shared with the last path resolved lead to the same nodes, as long as
  // nothing changed in between.
  ResolvedPath& memo = lastResolved_;
  FolderNode* node = d.root;
  std::size_t i = 0;
  if (memo.drive == drive && memo.generation == cache_.Generation()) {
    while (i < parts.size() && i < memo.given.size() && memo.given[i] == parts[i]) node = memo.nodes[i++];
  }
  // Cut back to the shared start, the memo then grows in step with the walk, given[i] leading to
  // nodes[i]. After "\GAMES\RPG\" a path into "\GAMES\TOOLS\" keeps the node of GAMES and looks up
  // just TOOLS. A changed generation or another drive leaves i at 0 and empties both.
  memo.given.resize(i);
  memo.nodes.resize(i);
  memo.drive = drive;
  std::string name;
  for (; i < parts.size(); ++i) {
    auto listing = cache_.Listing(node);
    const ListingEntry* e = nullptr;
    if (listing && dosnames::NormalizeComponent(parts[i], name)) e = listing->FindVisible(name);
    if (!e || !(e->attribute & kAttrDirectory)) {
      // The memo now holds half a path; drive -1 matches no drive and keeps it from being used.
      memo.drive = -1;
      return listing ? kDosPathNotFound : UnreadableFolder();
    }
    node = cache_.Child(node, *listing, *e);
    memo.given.emplace_back(parts[i]);
    memo.nodes.push_back(node);
  }
  out.listing = cache_.Listing(node);
  cache_.HoldPath(node);
  // Read after the walk and HoldPath, so that whatever they did to the number is already counted
  // in.
  memo.generation = cache_.Generation();
  if (!out.listing) return UnreadableFolder();
  out.folder = node;
  return kDosOk;
}

FolderNode* DriveSpace::SameFolderAsLast(int drive, std::string_view text, std::string_view& last) const {
  const ResolvedPath& memo = lastResolved_;
  if (memo.drive != drive || memo.generation != cache_.Generation()) return nullptr;
  const std::string& folder = memo.folderText;
  // The comparison is bytewise, so another spelling of the same folder merely takes the longer
  // way. After "\GAMES\A.DAT" the text is "GAMES\": "GAMES\B.DAT" matches and leaves "B.DAT",
  // while "GAMES\SUB\C.DAT" is turned down for the separator in its rest. For files in the root
  // the text is empty and fits any path.
  if (text.size() < folder.size() || text.compare(0, folder.size(), folder) != 0) return nullptr;
  // The folder's text ends at a separator the path's own parse found, so the rest begins on a
  // character: it must be one component, and not one that leaves the folder.
  last = text.substr(folder.size());
  for (std::size_t i = 0; i < last.size(); i += sjis::CharLength(last, i)) {
    if (last[i] == '\\' || last[i] == '/') return nullptr;
  }
  if (last == "." || last == "..") return nullptr;
  return memo.nodes.empty() ? DriveAt(drive)->root : memo.nodes.back();
}

// Explains the cache's last error, so it must be called right after a listing failed and before
// the cache is used again.
int DriveSpace::UnreadableFolder() const {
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

int DriveSpace::FindEntry(const char* path, EntryRef& out) {
  Target t;
  if (int r = Resolve(path, t)) return r;
  out.drive = t.drive;
  if (t.last.empty()) {
    // The path names a folder itself: its entry in the parent (a drive root has none).
    FolderNode* parent = t.folder->parent;
    if (!parent) return kDosPathNotFound;
    out.listing = cache_.Listing(parent);
    // The node carries the host name, so the entry is looked up by that and not by the visible
    // name.
    out.entry = out.listing ? out.listing->FindHost(t.folder->name) : nullptr;
    if (!out.entry) return kDosPathNotFound;
    out.folder = parent;
    out.folderPath = std::move(t.folderPath);
    out.folderPath.pop_back();
    return kDosOk;
  }
  std::string name;
  // A last component that is malformed or absent is "file not found"; a bad folder before it has
  // already come back from Resolve as another error.
  if (dosnames::HasWildcards(t.last) || !dosnames::NormalizeComponent(t.last, name)) return kDosFileNotFound;
  out.entry = t.listing->FindVisible(name);
  if (!out.entry) return kDosFileNotFound;
  out.folder = t.folder;
  // The entry needs its listing to be turned into a host name, so the two are handed out together.
  out.listing = std::move(t.listing);
  out.folderPath = std::move(t.folderPath);
  return kDosOk;
}

std::uint8_t DriveSpace::ExtraBits(const FolderNode* folder, const FolderListing& listing,
                                      const ListingEntry& e) const {
  // Without a callback the host path is not even built. With one, it gets the full host path of
  // the entry, and the check for "/" below avoids a doubled slash in the root.
  if (!extra_) return 0;
  std::string host = cache_.HostPath(folder);
  if (host != "/") host.push_back('/');
  host.append(listing.HostView(e));
  return extra_(host);
}

// Gives the directory without drive letter or leading backslash, such as "GAMES\RPG"; the root is
// an empty string. The caller's buffer must hold 64 bytes.
int DriveSpace::GetCurrentDirectory(int drive, char out[64]) const {
  const Drive* d = DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  BoundedText<64> text;
  text.Assign(d->currentDirectory);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return kDosOk;
}

int DriveSpace::ChangeDirectory(const char* path) {
  Begin();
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
  // Sets the directory of the drive the path names and leaves the current drive alone: "B:\GAMES"
  // given while A is current changes B's directory only. All checks come before this, so a failure
  // keeps the old directory.
  drives_[t.drive]->currentDirectory = std::move(joined);
  return kDosOk;
}

int DriveSpace::MakeDirectory(const char* path) {
  BeginChange();
  Target t;
  if (int r = Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  // Two forms of one name: "Saves" is created on the host as spelled, while "SAVES" is what the
  // listing is searched for. The result needs no test, since NewHostName has just passed the same
  // parse.
  dosnames::NormalizeComponent(t.last, name);
  if (t.listing->FindVisible(name)) return kDosAccessDenied;
  int fd = cache_.Descriptor(t.folder);
  if (fd < 0) return kDosPathNotFound;
  // Made relative to the folder's descriptor, without a host path. The process's umask narrows the
  // mode.
  if (mkdirat(fd, host.c_str(), 0777) != 0) return DosErrorOf(errno, kDosAccessDenied);
  cache_.Changed(t.folder);
  return kDosOk;
}

int DriveSpace::RemoveDirectory(const char* path) {
  BeginChange();
  EntryRef ref;
  if (int r = FindEntry(path, ref)) return r == kDosFileNotFound ? kDosPathNotFound : r;
  if (!(ref.entry->attribute & kAttrDirectory)) return kDosPathNotFound;
  std::vector<std::string> target = ref.folderPath;
  target.emplace_back(dosnames::View(ref.entry->visible));
  std::string joined = JoinPath(target);
  const std::string& current = drives_[ref.drive]->currentDirectory;
  // Neither the drive's current directory nor a folder above it may go. The test for the backslash
  // lets GAMES be removed while the current directory is "GAMES2".
  if (current == joined || (current.size() > joined.size() && current.compare(0, joined.size(), joined) == 0 &&
                            current[joined.size()] == '\\')) {
    return kDosCurrentDirectory;
  }
  int fd = cache_.Descriptor(ref.folder);
  if (fd < 0) return kDosPathNotFound;
  const char* host = ref.listing->HostName(*ref.entry);
  // With AT_REMOVEDIR this acts as rmdir: a folder that still has entries fails, and ENOTEMPTY
  // comes out as access denied.
  if (unlinkat(fd, host, AT_REMOVEDIR) != 0) return DosErrorOf(errno, kDosAccessDenied);
  cache_.Changed(ref.folder);
  auto child = ref.folder->children.find(std::string_view(host));
  // The removed folder's own node goes too, so that a later folder of the same name does not find
  // it among the children.
  if (child != ref.folder->children.end()) cache_.Drop(child->second.get());
  return kDosOk;
}

// An empty string stands for every failure, also for a last component that does not exist yet.
std::string DriveSpace::HostPath(const char* path) {
  Begin();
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

// Takes an absolute Shift-JIS host path to an existing folder; links are resolved first, so the
// drive is the one that holds the target. With B on "/media/usb", "/media/usb/Long folder" becomes
// "B:\LONGFO~1" if that alias is the one listed. Anything that cannot be followed gives an empty
// string.
std::string DriveSpace::DosFolderOfHostPath(const char* hostPath) {
  Begin();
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
    // The text already ends in a backslash after the drive letter, so the first name gets none and
    // a drive's root comes out as "B:\".
    if (!first) dos.push_back('\\');
    dos.append(dosnames::View(e->visible));
    first = false;
    node = cache_.Child(node, *listing, *e);
  }
  return dos;
}

void DriveSpace::FolderChanged(const char* dosPath) {
  Target t;
  if (Resolve(dosPath, t) == kDosOk) {
    // The folder part is what gets reported: "\GAMES\A.DAT" and "\GAMES\" both mean GAMES. A path
    // that does not resolve names no folder, so the whole cache is told to forget.
    cache_.Changed(t.folder);
  } else {
    cache_.ForgetAll();
  }
}

}  // namespace venko
