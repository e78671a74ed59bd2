// The file handles of the DOS view: DOS handles 5.. over host descriptors, or over the head of
// a found file read ahead; the files opened, created and read or written through them; and
// the files written beside their destination that take its name only once complete.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>

#include "dos_view/drive_space.h"
#include "dos_view/file_beside.h"
#include "dos_view/head_read_ahead.h"

namespace venko {

class HandleTable {
 public:
  static constexpr int kFirstHandle = 5;  // 0-4 are the standard handles
  static constexpr int kMaxOpenFiles = 15;

  explicit HandleTable(DriveSpace& drives);
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  int Create(const char* path, std::uint8_t attribute, int* handle);
  int Open(const char* path, int mode, int* handle);
  int Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done);
  int Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done);
  int Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position);
  int ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done);
  int Close(int handle);
  int GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date);
  int SetFileTime(int handle, std::uint16_t time, std::uint16_t date);
  int GetFileSize(int handle, std::uint64_t* size);
  int CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done);
  int CreateBeside(const char* path, int* handle, int modelHandle);
  int PutInPlace(int handle, bool replace);

  // A free handle's index (handle - kFirstHandle), or -1 when all are taken.
  int FreeIndex() const;
  // The free handle at `index` given an open regular file, or the head read ahead of one.
  int Adopt(int index, int fd);
  int Adopt(int index, std::unique_ptr<FileHead> head);
  // Whether a handle is served from a head read ahead (for tests).
  bool ServedFromHead(int handle) const { return HeadOf(handle) != nullptr; }
  // The bytes of the head that serves a handle, or nullptr.
  const std::uint8_t* HeldBytes(int handle, std::uint32_t* size) const {
    const FileHead* head = HeadOf(handle);
    if (!head) return nullptr;
    *size = head->size;
    return head->bytes.get();
  }

  // For tests: CreateBeside behaves as on a file system without unnamed files (O_TMPFILE).
  void SetUnnamedFilesAllowed(bool allowed) { unnamedFiles_ = allowed; }

 private:
  // A file made by CreateBeside, until it is put in place or discarded.
  struct Beside {
    int folderFd = -1;        // the destination folder (a descriptor of its own)
    std::string dosPath;      // the destination as the program named it
    std::string targetHost;   // the host name it is to take
    FileBeside file;          // the new file, nameless or under a temporary name
    bool replacing = false;   // a file of that name existed when it was made
    bool copy = false;        // its permissions are a source's, never to be widened
  };
  void DiscardBeside(int index);

  // The host descriptor of a handle; -1 for none, and for a handle served from a head.
  int HostFd(int handle) const;
  // The head read ahead that serves a handle, or nullptr.
  const FileHead* HeadOf(int handle) const;

  DriveSpace& drives_;
  FolderCache& cache_ = drives_.Cache();
  std::array<int, kMaxOpenFiles> files_;
  std::array<Beside, kMaxOpenFiles> beside_;
  std::array<std::unique_ptr<FileHead>, kMaxOpenFiles> headFiles_;  // handles served from a head
  bool unnamedFiles_ = true;
  std::set<std::pair<dev_t, ino_t>> cleanedFolders_;  // stale temporaries removed from them
};

}  // namespace venko
