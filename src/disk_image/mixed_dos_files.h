// The DOS file services of a machine whose drives are host folders and disk images: each
// call goes to the view of the drive it names (the POSIX view or the image view), paths
// without a drive to the current one. Handles and find records carry which view made them.
// A copy from an image onto a folder drive goes through this view's buffer.
#pragma once

#include <memory>
#include <vector>

#include "disk_image/image_dos_files.h"
#include "dos_view/drive_map.h"
#include "machine/dos_files.h"

namespace venko {

class MixedDosFiles final : public DosFiles {
 public:
  // `all` lists every drive (folders and images) in letter order, for their DA/UA bytes;
  // `workingDrive` is the current drive when no folder drive holds the working folder.
  MixedDosFiles(DosFiles& folders, std::unique_ptr<ImageDosFiles> images, std::vector<DriveMount> all);

  ImageDosFiles& Images() { return *images_; }

  bool DriveExists(int drive) const override;
  int CurrentDrive() const override { return current_; }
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
  const std::uint8_t* HeldBytes(int handle, std::uint32_t* size) override { return ViewOfHandle(handle).HeldBytes(handle, size); }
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

 private:
  // The path with its drive ("C:" put before a path that names none).
  std::string Qualified(const char* path) const;
  bool IsImage(int drive) const { return images_->DriveExists(drive); }
  DosFiles& ViewOf(const std::string& qualified);
  // Calls call(view, qualified path) on the view of the drive the path names.
  template <typename Call>
  auto ByPath(const char* path, Call call) {
    const std::string qualified = Qualified(path);
    return call(ViewOf(qualified), qualified.c_str());
  }
  DosFiles& ViewOfHandle(int handle) { return ImageDosFiles::OwnsHandle(handle) ? *images_ : folders_; }

  DosFiles& folders_;
  std::unique_ptr<ImageDosFiles> images_;
  std::vector<DriveMount> all_;
  int current_ = 0;
};

}  // namespace venko
