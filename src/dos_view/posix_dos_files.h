// The DOS file services over POSIX: drive letters mapped to host folders, every folder shown
// as a DOS directory of 8.3 names (dos_names.h), DOS handles over host descriptors.
//
// A façade over three parts with one job each: the drives and the paths through them
// (drive_space.h), the directory searches and what is read ahead for them (search_table.h),
// and the file handles (handle_table.h). It keeps the services that need two of them. What a
// walk pays per folder: one openat, two getdents64, one close; an entry is stat'ed only when
// LoadDetails asks for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos_view/drive_space.h"
#include "dos_view/handle_table.h"
#include "dos_view/listing_read_ahead.h"
#include "dos_view/mount_table.h"
#include "dos_view/search_table.h"
#include "machine/dos_files.h"
#include "machine/walk_ahead.h"

namespace venko {

class PosixDosFiles : public DosFiles, public WalkAhead {
 public:
  static constexpr int kSearchSlots = SearchTable::kSlots;
  static constexpr int kFirstHandle = HandleTable::kFirstHandle;
  static constexpr int kMaxOpenFiles = HandleTable::kMaxOpenFiles;

  // The drives and the host working folder, which decides the current drive and directory,
  // the number of worker threads that read ahead of a walk (0: none), and the host's mount
  // points (/proc/self/mountinfo unless a test gives them).
  PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                int readAheadThreads = DefaultReadAheadThreads(),
                const std::vector<std::string>& mountPoints = ReadMountPoints());
  ~PosixDosFiles() override = default;

  bool DriveExists(int drive) const override { return drives_.DriveAt(drive) != nullptr; }
  int CurrentDrive() const override { return drives_.CurrentDrive(); }
  void SelectDrive(int drive) override { drives_.SelectDrive(drive); }
  int GetCurrentDirectory(int drive, char out[64]) override { return drives_.GetCurrentDirectory(drive, out); }
  int ChangeDirectory(const char* path) override { return drives_.ChangeDirectory(path); }
  int MakeDirectory(const char* path) override { return drives_.MakeDirectory(path); }
  int RemoveDirectory(const char* path) override { return drives_.RemoveDirectory(path); }

  int FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) override {
    return searches_.FindFirst(pattern, mask, record);
  }
  int FindNext(FindRecord& record) override { return searches_.FindNext(record); }
  int LoadDetails(FindRecord& record) override { return searches_.LoadDetails(record); }
  int OpenFound(FindRecord& record, int* handle) override;
  std::uint64_t TrueSize(const FindRecord& record) const override { return SearchTable::TrueSize(record); }

  int Create(const char* path, std::uint8_t attribute, int* handle) override {
    return handles_.Create(path, attribute, handle);
  }
  int Open(const char* path, int mode, int* handle) override { return handles_.Open(path, mode, handle); }
  int Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) override {
    return handles_.Read(handle, buffer, count, done);
  }
  int Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) override {
    return handles_.Write(handle, buffer, count, done);
  }
  int Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) override {
    return handles_.Seek(handle, offset, origin, position);
  }
  const std::uint8_t* HeldBytes(int handle, std::uint32_t* size) override { return handles_.HeldBytes(handle, size); }
  int ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done) override {
    return handles_.ReadAt(handle, offset, buffer, count, done);
  }
  int Close(int handle) override { return handles_.Close(handle); }
  int Delete(const char* path) override { return RemoveFile(path, false); }
  int DeleteWithAttributes(const char* path) override { return RemoveFile(path, true); }
  int Rename(const char* from, const char* to) override;
  int GetAttributes(const char* path, std::uint8_t* attribute) override;
  int SetAttributes(const char* path, std::uint8_t attribute) override;
  int GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) override {
    return handles_.GetFileTime(handle, time, date);
  }
  int SetFileTime(int handle, std::uint16_t time, std::uint16_t date) override {
    return handles_.SetFileTime(handle, time, date);
  }
  int GetFreeSpace(int drive, DiskFree* out) override;
  int GetFreeBytes(int drive, std::uint64_t* bytes) override;
  int GetFileSize(int handle, std::uint64_t* size) override { return handles_.GetFileSize(handle, size); }
  int CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) override {
    return handles_.CopyBytes(fromHandle, toHandle, count, done);
  }
  bool SameFile(const char* first, const char* second) override;
  int CreateBeside(const char* path, int* handle, int modelHandle = -1) override {
    return handles_.CreateBeside(path, handle, modelHandle);
  }
  int PutInPlace(int handle, bool replace) override { return handles_.PutInPlace(handle, replace); }

  DriveKind Kind(int drive) const override;
  std::uint8_t DeviceAddress(int drive) const override;
  DiskState SenseDisk(int drive) override;

  std::string HostPath(const char* path) override { return drives_.HostPath(path); }
  std::string DosFolderOfHostPath(const char* hostPath) override { return drives_.DosFolderOfHostPath(hostPath); }

  // WalkAhead
  void WalkThrough(const char* dir) override;
  void SelectDetailsAhead(std::shared_ptr<const DetailsSelector> selector) override {
    searches_.SelectDetailsAhead(std::move(selector));
  }
  void ReadHeadsAhead(std::uint32_t bytes) override { searches_.ReadHeadsAhead(bytes); }
  void ForgetListings() override { drives_.Cache().ForgetAll(); }

  // Worker threads that read ahead of a walk (0: none): the folders' listings, and the heads
  // of the files of an archive search.
  void SetReadAheadThreads(int threads) {
    drives_.Cache().SetReadAheadThreads(threads);
    searches_.SetHeadThreads(threads);
  }

  // The parts, for the tests of what they hold and of their settings for tests.
  const DriveSpace& Drives() const { return drives_; }
  SearchTable& Searches() { return searches_; }
  HandleTable& Handles() { return handles_; }

 protected:
  // A machine that adds to what the host shows (the script machine) gives the attribute bits
  // (system, hidden) of the entry at a host path here, once it has switched them on; the host
  // has none, so a listing never asks.
  virtual std::uint8_t ExtraAttributes(const std::string& /*hostPath*/) const { return 0; }
  void SetExtraAttributesOn(bool on);

 private:
  int RemoveFile(const char* path, bool anyAttributes);

  DriveSpace drives_;
  FolderCache& cache_ = drives_.Cache();
  SearchTable searches_{drives_};
  HandleTable handles_{drives_};
};

}  // namespace venko
