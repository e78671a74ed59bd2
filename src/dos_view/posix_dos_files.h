// The DOS file services over POSIX: drive letters mapped to host folders, every folder shown
// as a DOS directory of 8.3 names (dos_names.h), DOS handles over host descriptors.
//
// Searches keep a snapshot of the folder's listing in a slot of a bounded table; the
// record's reserved bytes name the slot (with a cookie) and the position, so a walk may nest
// searches and may stop early without leaking. What a walk pays per folder: one openat, two
// getdents64, one close; an entry is stat'ed only when LoadDetails asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos_files.h"
#include "machine/walk_ahead.h"
#include "dos_view/dos_names.h"
#include "dos_view/drive_map.h"
#include "dos_view/folder_cache.h"
#include "dos_view/head_read_ahead.h"

struct stat;

namespace venko {

class PosixDosFiles : public DosFiles, public WalkAhead {
 public:
  static constexpr int kSearchSlots = 64;
  static constexpr int kFirstHandle = 5;  // 0-4 are the standard handles
  static constexpr int kMaxOpenFiles = 15;
  static constexpr std::size_t kMaxPath = 127;
  // Worker threads that read the heads of files ahead (ReadHeadsAhead), at most; the
  // descriptors they hold at most (a file each, and the folder's duplicate).
  static constexpr int kHeadThreads = 2;
  static constexpr std::size_t kHeadDescriptors = kHeadThreads + 1;

  // The drives and the host working folder, which decides the current drive and directory,
  // and the number of worker threads that list folders ahead of a walk (0: none).
  PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                int readAheadThreads = DefaultReadAheadThreads());
  // The same with the host's mount points given (for tests), instead of /proc/self/mountinfo.
  PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                const std::vector<std::string>& mountPoints);
  ~PosixDosFiles() override;

  bool DriveExists(int drive) const override;
  int CurrentDrive() const override { return currentDrive_; }
  void SelectDrive(int drive) override;
  int GetCurrentDirectory(int drive, char out[64]) override;
  int ChangeDirectory(const char* path) override;
  int MakeDirectory(const char* path) override;
  int RemoveDirectory(const char* path) override;

  int FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) override;
  int FindNext(FindRecord& record) override;
  int LoadDetails(FindRecord& record) override;
  int OpenFound(FindRecord& record, int* handle) override;
  std::uint64_t TrueSize(const FindRecord& record) const override;

  int Create(const char* path, std::uint8_t attribute, int* handle) override;
  int Open(const char* path, int mode, int* handle) override;
  int Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
  int Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) override;
  int Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) override;
  int ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done) override;
  int Close(int handle) override;
  int Delete(const char* path) override;
  int DeleteWithAttributes(const char* path) override;
  int Rename(const char* from, const char* to) override;
  int GetAttributes(const char* path, std::uint8_t* attribute) override;
  int SetAttributes(const char* path, std::uint8_t attribute) override;
  int GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) override;
  int SetFileTime(int handle, std::uint16_t time, std::uint16_t date) override;
  int GetFreeSpace(int drive, DiskFree* out) override;
  int GetFreeBytes(int drive, std::uint64_t* bytes) override;
  int GetFileSize(int handle, std::uint64_t* size) override;
  int CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) override;
  bool SameFile(const char* first, const char* second) override;
  int CreateBeside(const char* path, int* handle, int modelHandle = -1) override;
  int PutInPlace(int handle, bool replace) override;

  DriveKind Kind(int drive) const override;
  std::uint8_t DeviceAddress(int drive) const override;
  DiskState SenseDisk(int drive) override;

  std::string HostPath(const char* path) override;
  std::string DosFolderOfHostPath(const char* hostPath) override;

  // WalkAhead
  void WalkThrough(const char* dir) override;
  void SelectDetailsAhead(std::shared_ptr<const DetailsSelector> selector) override {
    selector_ = selector;
    cache_.SetDetailsSelector(std::move(selector));
  }
  void ReadHeadsAhead(std::uint32_t bytes) override;
  void ForgetListings() override;

  // For tests: CreateBeside behaves as on a file system without unnamed files (O_TMPFILE).
  void SetUnnamedFilesAllowed(bool allowed) { unnamedFiles_ = allowed; }

  // Worker threads that list folders ahead of a walk (0: none). The constructor for tests
  // sets DefaultReadAheadThreads().
  void SetReadAheadThreads(int threads) {
    cache_.SetReadAheadThreads(threads);
    headThreads_ = threads < kHeadThreads ? threads : kHeadThreads;
  }

  // For tests: files changed as little as `seconds` ago get heads read ahead (ReadHeadsAhead
  // asks for them from then on).
  void SetHeadsSettledAfter(std::time_t seconds) { headsSettled_ = seconds; }

  // Lets the tests of its bounds look at the cache it holds.
  friend struct PosixDosFilesProbe;

 protected:
  // A machine that adds to what the host shows (the script machine) gives the attribute bits
  // (system, hidden) of the entry at a host path here, once it has switched them on; the host
  // has none, so a listing never asks.
  virtual std::uint8_t ExtraAttributes(const std::string& /*hostPath*/) const { return 0; }
  void SetExtraAttributesOn(bool on) { extraAttributesOn_ = on; }

 private:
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

  struct Slot {
    std::uint32_t cookie = 0;  // 0: free
    std::uint64_t lastUse = 0;
    FolderNode* folder = nullptr;
    std::shared_ptr<const FolderListing> listing;
    dosnames::FcbPattern pattern{};
    bool everything = false;
    bool dotEntries = false;  // "." and ".." come first (not at a drive root)
    std::uint8_t mask = 0;
    std::uint64_t changes = 0;  // the cache's change count when the search began
  };

  void SetUpDrives(std::vector<DriveMount> drives, const std::string& workingFolder,
                   const std::vector<std::string>& mountPoints);
  void SetUpCurrentDirectory(const std::string& workingFolder);
  // The drive whose root holds a canonical host folder, the deepest root winning, and the
  // folder's path below that root ("" at the root itself); -1 when no drive holds it.
  int DriveHolding(const std::string& folder, std::string& relative) const;

  Drive* DriveAt(int drive);
  const Drive* DriveAt(int drive) const;
  // Takes a path apart down to the folder of its last component. `wantPath` fills
  // Target::folderPath; without it an absolute path may start from the nodes of the last
  // one resolved (a walk goes down one folder at a time).
  int Resolve(const char* path, Target& out, bool wantPath = true);
  int ResolveFrom(Drive& d, int drive, const std::vector<std::string_view>& parts, Target& out);
  int FindEntry(const char* path, EntryRef& out);
  // The DOS error of a folder whose listing or descriptor the cache could not give.
  int UnreadableFolder() const;
  std::uint8_t ExtraBits(const FolderNode* folder, const FolderListing& listing, const ListingEntry& e) const;

  // Fills the details of a record (its size capped to 32 bits, the true size beside it).
  static void SetDetails(FindRecord& record, std::uint64_t size, std::uint16_t time, std::uint16_t date, bool readOnly);
  static void SetDetails(FindRecord& record, const struct stat& st);
  // Changes whenever the program may have changed a file or folder (its own writes, renames,
  // deletions, or the cache's changes and forgetting): details read ahead before are not used.
  std::uint64_t ChangeStamp() const { return cache_.Changes() + ownChanges_; }
  // Called before the program changes a file or folder itself: details read ahead may be out
  // of date from then on.
  void NoteOwnChange() { ++ownChanges_; }
  int AcquireSlot(FindRecord& record);
  Slot* LiveSlot(const FindRecord& record, int* index);
  void ReleaseSlot(int index);
  void ReleaseSlotsOf(const FolderRoot* root);
  int Advance(int slotIndex, FindRecord& record);

  // A file made by CreateBeside, until it is put in place or discarded.
  struct Beside {
    int folderFd = -1;        // the destination folder (a descriptor of its own)
    std::string dosPath;      // the destination as the program named it
    std::string targetHost;   // the host name it is to take
    std::string namedTemp;    // the temporary host name, where the file system has no O_TMPFILE
    bool replacing = false;   // a file of that name existed when it was made
    bool copy = false;        // its permissions are a source's, never to be widened
  };
  void DiscardBeside(int index);
  int RemoveFile(const char* path, bool anyAttributes);
  int LinkInPlace(int index, int fd, bool replace);

  int FreeHandleIndex() const;
  // The host descriptor of a handle; -1 for none, and for a handle served from a head.
  int HostFd(int handle) const;
  // The head read ahead that serves a handle of OpenFound, or nullptr.
  const FileHead* HeadOf(int handle) const;
  // The heads of the files that the search in slot `index` reports are read ahead from now.
  void StartHeads(int index);
  static std::uint64_t HeadTag(int index, std::uint32_t cookie) { return std::uint64_t(index + 1) << 32 | cookie; }

  FolderCache cache_;
  std::array<std::unique_ptr<Drive>, 16> drives_;
  int currentDrive_ = 0;
  std::array<Slot, kSearchSlots> slots_;
  std::uint32_t nextCookie_ = 1;
  std::uint64_t useTick_ = 0;
  std::array<int, kMaxOpenFiles> files_;
  std::array<Beside, kMaxOpenFiles> beside_;
  bool unnamedFiles_ = true;
  bool extraAttributesOn_ = false;
  std::uint64_t ownChanges_ = 0;
  std::shared_ptr<const DetailsSelector> selector_;
  int headThreads_ = 0;
  std::unique_ptr<HeadReadAhead> heads_;  // only once ReadHeadsAhead asked for it
  std::uint32_t headBytes_ = 0;           // the size it was asked for (0: none)
  std::time_t headsSettled_ = HeadReadAhead::kSettled;
  std::uint64_t headTag_ = 0;             // the search whose files it reads
  std::array<std::unique_ptr<FileHead>, kMaxOpenFiles> headFiles_;  // handles served from a head
  std::vector<std::string_view> pathParts_;  // Resolve's, kept between calls

  // The last absolute path resolved: its components as given and the node after each.
  struct ResolvedPath {
    int drive = -1;
    std::uint64_t generation = 0;
    std::vector<std::string> given;
    std::vector<FolderNode*> nodes;
  };
  ResolvedPath lastResolved_;
};

}  // namespace venko
