// The drives of the DOS view and the paths through them: which host folder each drive shows,
// the current drive and directories, the folder cache the listings come from, DOS paths taken
// apart down to a folder and an entry, the host paths of DOS paths and back, the stamp that
// tells whether the program changed anything, and the DOS errors of host failures. The
// searches (search_table.h) and the handles (handle_table.h) reach the folders through it.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos_view/dos_names.h"
#include "dos_view/drive_map.h"
#include "dos_view/folder_cache.h"
#include "machine/dos_types.h"
#include "machine/find_record.h"

struct stat;

namespace venko {

// The DOS error of a failed host call's errno; `fallback` for the errnos DOS has no word for.
int DosErrorOf(int error, int fallback);
// The services that take a path report a drive that is not there as a path not found.
inline int PathError(int r) { return r == kDosInvalidDrive ? kDosPathNotFound : r; }
// The host name a new entry gets: the name as the program spelled it, cut to 8.3, in UTF-8.
bool NewHostName(std::string_view spelled, std::string& host);
// No write bit at all: what the host shows as the read-only attribute.
bool IsReadOnly(const struct stat& st);

class DriveSpace {
 public:
  static constexpr std::size_t kMaxPath = 127;

  struct Drive {
    DriveMount mount;
    std::uint8_t deviceAddress = 0xFF;
    FolderNode* root = nullptr;
    std::string currentDirectory;  // visible names joined by '\', "" at the root
  };

  // A DOS path taken apart: the folder that holds its last component, and that component.
  struct Target {
    int drive = -1;
    FolderNode* folder = nullptr;
    std::shared_ptr<const FolderListing> listing;  // of folder
    std::vector<std::string> folderPath;           // visible names from the root
    std::string last;  // as the program spelled it; "" when the path names the folder itself
  };

  // An existing entry that a path names.
  struct EntryRef {
    FolderNode* folder = nullptr;
    std::shared_ptr<const FolderListing> listing;
    const ListingEntry* entry = nullptr;
    std::vector<std::string> folderPath;
    int drive = -1;
  };

  // The attribute bits (system, hidden) that a machine adds to the entry at a host path.
  using ExtraAttributes = std::function<std::uint8_t(const std::string& hostPath)>;

  // The drives, the host working folder (which decides the current drive and directory) and
  // the host's mount points (another file system mounted below a drive's root is shown empty).
  DriveSpace(std::vector<DriveMount> drives, const std::string& workingFolder,
             const std::vector<std::string>& mountPoints);

  // What every service does first: the cache back within its bounds. A service that
  // changes a file or folder notes the change before it looks at anything (details read
  // ahead may be out of date from then on).
  void Begin() { cache_.Trim(); }
  void BeginChange() {
    NoteOwnChange();
    cache_.Trim();
  }
  // The program is about to change a file or folder itself.
  void NoteOwnChange() { ++ownChanges_; }
  // Changes whenever the program may have changed a file or folder (its own writes, renames,
  // deletions, or the cache's changes and forgetting): details read ahead before are not used.
  std::uint64_t ChangeStamp() const { return cache_.Changes() + ownChanges_; }

  FolderCache& Cache() { return cache_; }
  const FolderCache& Cache() const { return cache_; }

  Drive* DriveAt(int drive) { return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr; }
  const Drive* DriveAt(int drive) const { return drive >= 0 && drive < 16 ? drives_[drive].get() : nullptr; }
  int CurrentDrive() const { return currentDrive_; }
  void SelectDrive(int drive);
  int GetCurrentDirectory(int drive, char out[64]) const;
  int ChangeDirectory(const char* path);
  int MakeDirectory(const char* path);
  int RemoveDirectory(const char* path);

  // Takes a path apart down to the folder of its last component. `wantPath` fills
  // Target::folderPath; without it an absolute path may start from the nodes of the last
  // one resolved (a walk goes down one folder at a time).
  int Resolve(const char* path, Target& out, bool wantPath = true);
  int FindEntry(const char* path, EntryRef& out);
  // The DOS error of a folder whose listing or descriptor the cache could not give.
  int UnreadableFolder() const;
  // The folder of a DOS path shows what the program changed in it from now on (all folders,
  // when the path no longer resolves).
  void FolderChanged(const char* dosPath);

  // The bits a machine adds to an entry, once it gives them (nullptr: none, the host's case).
  void SetExtraAttributes(ExtraAttributes extra) { extra_ = std::move(extra); }
  bool HasExtraAttributes() const { return static_cast<bool>(extra_); }
  std::uint8_t ExtraBits(const FolderNode* folder, const FolderListing& listing, const ListingEntry& e) const;

  std::string HostPath(const char* path);
  std::string DosFolderOfHostPath(const char* hostPath);

 private:
  void SetUpCurrentDirectory(const std::string& workingFolder);
  // The drive whose root holds a canonical host folder, the deepest root winning, and the
  // folder's path below that root ("" at the root itself); -1 when no drive holds it.
  int DriveHolding(const std::string& folder, std::string& relative) const;
  int ResolveFrom(Drive& d, int drive, const std::vector<std::string_view>& parts, Target& out);

  FolderCache cache_;
  std::array<std::unique_ptr<Drive>, 16> drives_;
  int currentDrive_ = 0;
  std::uint64_t ownChanges_ = 0;
  ExtraAttributes extra_;
  std::vector<std::string_view> pathParts_;  // Resolve's, kept between calls

  // The last absolute path resolved: its components as given and the node after each, and
  // the text of its folder as given ("SUB\DIR\", "" at the root), so that the next path in
  // the same folder (a walk asks for each folder three times) is resolved by one compare.
  struct ResolvedPath {
    int drive = -1;
    std::uint64_t generation = 0;
    std::vector<std::string> given;
    std::vector<FolderNode*> nodes;
    std::string folderText;
  };
  // The folder of `text` (a path below the drive's root, its leading '\' taken off) when it
  // is the folder resolved last, else nullptr; `last` then holds the path's last component.
  FolderNode* SameFolderAsLast(int drive, std::string_view text, std::string_view& last) const;
  ResolvedPath lastResolved_;
};

}  // namespace venko
