// The DOS file services over FAT volumes read from disk images, one drive per volume: find
// first/next in each directory's own on-disk order with the attribute rules of DOS, names
// exactly as stored, the stored dates and times, reads of file contents along their cluster
// chains. Images are read only: every change is refused as on a write-protected disk.
//
// Searches keep all their state in the record's reserved bytes (the directory's first
// cluster, the places of the next entry and of the last one given, the pattern), so nothing
// leaks when a walk stops early. Listings of directories are kept while a run goes on (an
// image does not change under it), the least recently used let go beyond a bound on their
// entries.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk_image/disk_image.h"
#include "machine/dos_files.h"

namespace venko {

struct ImageDrive {
  int drive = 0;
  DriveKind kind = DriveKind::kSasi;
  std::shared_ptr<const image::DiskImage> disk;  // nullptr: the file is no image understood
  int volume = 0;                                // index into disk->Volumes()
};

class ImageDosFiles final : public DosFiles {
 public:
  static constexpr int kFirstHandle = 40;  // above the POSIX view's handles
  static constexpr int kMaxOpenFiles = 15;
  // The record's first reserved byte for a search of this view (the POSIX view's slot
  // numbers stay below it).
  static constexpr std::uint8_t kSearchTag = 0xD1;

  explicit ImageDosFiles(std::vector<ImageDrive> drives);
  ~ImageDosFiles() override;

  // True for a handle or a find record of this view.
  static bool OwnsHandle(int handle) { return handle >= kFirstHandle && handle < kFirstHandle + kMaxOpenFiles; }
  static bool OwnsRecord(const FindRecord& record) { return record.reserved[0] == kSearchTag; }
  // Removes the host files that HostPath made for child programs.
  void RemoveTemporaries();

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
  std::uint64_t TrueSize(const FindRecord& record) const override { return record.size; }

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

  // A file of an image is copied to a temporary host file (read only) that stays until
  // RemoveTemporaries; a directory of an image has no host path ("").
  std::string HostPath(const char* path) override;
  std::string DosFolderOfHostPath(const char*) override { return ""; }

 private:
  struct Drive {
    ImageDrive image;
    std::string currentDirectory;  // names joined by '\', "" at the root
  };
  struct Listing {
    std::vector<image::DirEntry> entries;
    image::DirectoryRead read = image::DirectoryRead::kWhole;
    // A subdirectory entry whose name an earlier subdirectory entry has (a damaged disk): a
    // path reaches only the first, so a search does not give it.
    std::vector<bool> shadowed;
  };
  // What a path names: the directory that holds it (its first cluster, 0 for the root) and
  // the entry, or the directory itself when the path names one (isDirectory with no entry
  // at the root).
  struct Located {
    int drive = -1;
    std::uint32_t folder = 0;  // the directory holding the last component
    std::vector<std::string> folderNames;
    std::string last;          // the last component as given ("" for a folder path)
    bool found = false;        // `entry` is the last component
    image::DirEntry entry;
    std::size_t index = 0;     // of the entry in its directory
  };
  struct OpenFile {
    bool open = false;
    int drive = 0;
    image::DirEntry entry;
    std::vector<std::uint32_t> chain;
    std::uint32_t position = 0;
  };

  Drive* DriveAt(int drive);
  const Drive* DriveAt(int drive) const;
  const image::FatVolume* VolumeOf(int drive) const;
  std::shared_ptr<const Listing> ListingOf(int drive, std::uint32_t cluster);
  // Resolves a path down to the folder of its last component (and the entry, where found).
  int Resolve(const char* path, Located& out);
  int OpenEntry(int drive, const image::DirEntry& entry, int* handle);
  int ReadFrom(OpenFile& file, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done);
  int Advance(FindRecord& record);
  // Refuses a change: write protected on an image that is there, not ready otherwise.
  int Refuse(const char* path);

  std::array<std::unique_ptr<Drive>, 16> drives_;
  int currentDrive_ = 0;
  struct Kept {
    std::shared_ptr<const Listing> listing;
    std::uint64_t lastUse = 0;
  };
  std::map<std::pair<int, std::uint32_t>, Kept> listings_;
  std::size_t keptEntries_ = 0;
  // The entry (directory cluster and place) through which each directory cluster of a drive
  // was first entered: a damaged disk whose directories share clusters shows each once, so
  // no walk of it can grow beyond its directories.
  std::map<std::pair<int, std::uint32_t>, std::pair<std::uint32_t, std::size_t>> entered_;
  std::uint64_t useTick_ = 0;
  std::array<OpenFile, kMaxOpenFiles> files_;
  std::string temporaryFolder_;
  std::vector<std::string> temporaries_;  // host files made for child programs
};

// The name of an entry as a DOS program sees it ("README.TXT", "DOS", ".."): the stored
// bytes, blanks trimmed, the dot before a non-blank extension.
std::string VisibleName(const image::DirEntry& entry);

}  // namespace venko
