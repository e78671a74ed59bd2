#include "dos_view/handle_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "machine/dos_values.h"

namespace venko {

namespace {

// The temporary names of the files written beside their destination.
constexpr char kTemporaryPrefix[] = ".venko";

}  // namespace

HandleTable::HandleTable(DriveSpace& drives) : drives_(drives) { files_.fill(-1); }

HandleTable::~HandleTable() {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (beside_[i].folderFd >= 0) {
      DiscardBeside(i);  // closes its descriptor with it
    } else if (files_[i] >= 0) {
      close(files_[i]);
    }
  }
}

int HandleTable::FreeIndex() const {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (files_[i] < 0 && !headFiles_[i]) return i;
  }
  return -1;
}

int HandleTable::HostFd(int handle) const {
  int i = handle - kFirstHandle;
  return i >= 0 && i < kMaxOpenFiles ? files_[i] : -1;
}

const FileHead* HandleTable::HeadOf(int handle) const {
  int i = handle - kFirstHandle;
  return i >= 0 && i < kMaxOpenFiles ? headFiles_[i].get() : nullptr;
}

int HandleTable::Create(const char* path, std::uint8_t attribute, int* handle) {
  drives_.BeginChange();
  if (attribute & (kAttrVolume | kAttrDirectory)) return kDosAccessDenied;
  DriveSpace::Target t;
  if (int r = drives_.Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  int slot = FreeIndex();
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
  if (fd < 0) return DosErrorOf(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

int HandleTable::Open(const char* path, int mode, int* handle) {
  if ((mode & 7) != kOpenRead) drives_.NoteOwnChange();
  drives_.Begin();
  int access = mode & 7;
  if (access > kOpenReadWrite) return kDosInvalidAccess;
  DriveSpace::EntryRef ref;
  if (int r = drives_.FindEntry(path, ref)) return PathError(r);
  if (ref.entry->attribute & kAttrDirectory) return kDosAccessDenied;
  int slot = FreeIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int dirFd = cache_.Descriptor(ref.folder);
  if (dirFd < 0) return kDosPathNotFound;
  int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
  // A link is read the usual way, but never written through.
  if (access != kOpenRead) flags |= O_NOFOLLOW;
  // O_NONBLOCK: should a FIFO have taken the file's place, opening it does not hang.
  int fd = openat(dirFd, ref.listing->HostName(*ref.entry), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (access != kOpenRead && IsReadOnly(st))) {
    close(fd);
    return kDosAccessDenied;
  }
  files_[slot] = fd;
  *handle = kFirstHandle + slot;
  return kDosOk;
}

int HandleTable::Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  auto* at = static_cast<char*>(buffer);
  while (*done < count) {
    ssize_t n = read(fd, at + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *done ? kDosOk : DosErrorOf(errno, kDosAccessDenied);
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return kDosOk;
}

int HandleTable::Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  drives_.NoteOwnChange();
  *done = 0;
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  if (count == 0) {
    // A write of no bytes sets the end of the file at the current position.
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(fd, here) != 0) return DosErrorOf(errno, kDosAccessDenied);
    return kDosOk;
  }
  const auto* at = static_cast<const char*>(buffer);
  while (*done < count) {
    ssize_t n = write(fd, at + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk shows as a short count, as on DOS.
      if (errno == ENOSPC || *done) return kDosOk;
      return DosErrorOf(errno, kDosAccessDenied);
    }
    *done += static_cast<std::uint32_t>(n);
  }
  return kDosOk;
}

int HandleTable::Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) {
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : -1;
  if (whence < 0) return kDosInvalidFunction;
  off_t at = lseek(fd, offset, whence);
  if (at < 0) return kDosInvalidFunction;
  *position = static_cast<std::uint32_t>(at);
  return kDosOk;
}

int HandleTable::ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count,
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
  if (n < 0) return DosErrorOf(errno, kDosAccessDenied);
  *done = static_cast<std::uint32_t>(n);
  return kDosOk;
}

int HandleTable::Close(int handle) {
  if (HeadOf(handle)) {
    headFiles_[handle - kFirstHandle].reset();
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  files_[handle - kFirstHandle] = -1;
  if (beside_[handle - kFirstHandle].folderFd >= 0) {
    // A file never put in place goes.
    DiscardBeside(handle - kFirstHandle);
    return kDosOk;
  }
  // A close can be the first to tell that written data did not reach the disk (EIO, a full
  // network file system); EINTR leaves the descriptor closed on Linux.
  if (close(fd) != 0 && errno != EINTR) return DosErrorOf(errno, kDosAccessDenied);
  return kDosOk;
}

int HandleTable::GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) {
  if (const FileHead* head = HeadOf(handle)) {
    DosStamp stamp = ToDosStamp(head->identity.modified.tv_sec);
    *time = stamp.time;
    *date = stamp.date;
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorOf(errno, kDosAccessDenied);
  DosStamp stamp = ToDosStamp(st.st_mtime);
  *time = stamp.time;
  *date = stamp.date;
  return kDosOk;
}

int HandleTable::SetFileTime(int handle, std::uint16_t time, std::uint16_t date) {
  drives_.NoteOwnChange();
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  std::time_t t = FromDosStamp(time, date);
  if (t == static_cast<std::time_t>(-1)) return kDosInvalidFunction;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(fd, times) != 0) return DosErrorOf(errno, kDosAccessDenied);
  return kDosOk;
}

int HandleTable::GetFileSize(int handle, std::uint64_t* size) {
  if (const FileHead* head = HeadOf(handle)) {
    *size = head->size;
    return kDosOk;
  }
  int fd = HostFd(handle);
  if (fd < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorOf(errno, kDosAccessDenied);
  *size = static_cast<std::uint64_t>(st.st_size);
  return kDosOk;
}

int HandleTable::CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) {
  drives_.NoteOwnChange();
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
          if (w <= 0) return w == 0 ? kDosDiskFull : DosErrorOf(errno, kDosAccessDenied);
          written += w;
        }
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorOf(errno, kDosAccessDenied);
    if (n == 0) break;  // the end of the source
    *done += static_cast<std::uint64_t>(n);
    if (writeEarly) sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return kDosOk;
}

int HandleTable::CreateBeside(const char* path, int* handle, int modelHandle) {
  drives_.NoteOwnChange();
  // A copy starts from its source's permission bits, which the umask narrows as it narrows
  // those of any created file (as cp does). Only the owner's read and write bits are always
  // given: the read-only attribute is not carried over to a copy, and the copy is the user's
  // own file to write and read back.
  mode_t mode = 0666;
  if (modelHandle >= 0) {
    struct stat model;
    int modelFd = HostFd(modelHandle);
    if (modelFd < 0 || fstat(modelFd, &model) != 0) return kDosInvalidHandle;
    mode = (model.st_mode & 0777) | 0600;
  }
  drives_.Begin();
  DriveSpace::Target t;
  if (int r = drives_.Resolve(path, t)) return PathError(r);
  std::string name, host;
  if (t.last.empty() || !NewHostName(t.last, host)) return kDosPathNotFound;
  dosnames::NormalizeComponent(t.last, name);
  // An existing entry of that name keeps its host spelling when it is replaced.
  const ListingEntry* existing = t.listing->FindVisible(name);
  if (existing) host = t.listing->HostView(*existing);
  int slot = FreeIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int folderFd = cache_.Descriptor(t.folder);
  if (folderFd < 0) return kDosPathNotFound;
  folderFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (folderFd < 0) return DosErrorOf(errno, kDosTooManyOpenFiles);

  // What runs that were killed while they wrote left in the folder goes, once per folder.
  struct stat folderStat;
  if (fstat(folderFd, &folderStat) == 0 && cleanedFolders_.insert({folderStat.st_dev, folderStat.st_ino}).second &&
      RemoveStaleTemporaries(folderFd, kTemporaryPrefix) > 0) {
    cache_.Changed(t.folder);
  }
  Beside beside;
  // Where the file system has no unnamed files: a hidden temporary name, removed again
  // unless put in place.
  if (int error = beside.file.Create(folderFd, kTemporaryPrefix, mode, unnamedFiles_)) {
    close(folderFd);
    return DosErrorOf(error, kDosAccessDenied);
  }
  if (beside.file.Named()) cache_.Changed(t.folder);
  const int fd = beside.file.Fd();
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

void HandleTable::DiscardBeside(int index) {
  Beside& b = beside_[index];
  if (b.folderFd < 0) return;
  b.file.Discard();
  close(b.folderFd);
  b = Beside{};
}

int HandleTable::PutInPlace(int handle, bool replace) {
  drives_.NoteOwnChange();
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
      if (b.copy) mode = (mode & own.st_mode & 0777) | (own.st_mode & 0600);
      fchmod(fd, mode);
    }
  }
  // Without `replace` only where the name is free (no replacing behind the program's back);
  // over an old file, its successor is on the disk before it takes the name.
  files_[index] = -1;
  if (result == kDosOk) {
    if (int error = b.file.PutInPlace(b.targetHost.c_str(), exists)) result = DosErrorOf(error, kDosAccessDenied);
  }
  const std::string dosPath = b.dosPath;
  DiscardBeside(index);
  // The folder shows the new entry from now on.
  drives_.FolderChanged(dosPath.c_str());
  return result;
}

int HandleTable::Adopt(int index, int fd) {
  files_[index] = fd;
  return kFirstHandle + index;
}

int HandleTable::Adopt(int index, std::unique_ptr<FileHead> head) {
  headFiles_[index] = std::move(head);
  return kFirstHandle + index;
}

}  // namespace venko
