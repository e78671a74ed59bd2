#include "dos_view/posix_dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "machine/dos_values.h"

namespace venko {

PosixDosFiles::PosixDosFiles(std::vector<DriveMount> drives, const std::string& workingFolder,
                             int readAheadThreads, const std::vector<std::string>& mountPoints)
    : drives_(std::move(drives), workingFolder, mountPoints) {
  SetReadAheadThreads(readAheadThreads);
}

void PosixDosFiles::SetExtraAttributesOn(bool on) {
  if (on) {
    drives_.SetExtraAttributes([this](const std::string& hostPath) { return ExtraAttributes(hostPath); });
  } else {
    drives_.SetExtraAttributes(nullptr);
  }
}

void PosixDosFiles::WalkThrough(const char* dir) {
  drives_.Begin();
  DriveSpace::Target t;
  if (drives_.Resolve(dir, t, false) != kDosOk || !t.last.empty()) return;
  cache_.ReadAhead(t.folder);
}

int PosixDosFiles::OpenFound(FindRecord& record, int* handle) {
  SearchTable::Found found;
  if (int r = searches_.FoundFile(record, found)) return r;
  int slot = handles_.FreeIndex();
  if (slot < 0) return kDosTooManyOpenFiles;
  int dirFd = cache_.Descriptor(found.folder);
  if (dirFd < 0) {
    int r = drives_.UnreadableFolder();
    return r == kDosPathNotFound ? kDosFileNotFound : r;
  }
  // A head read ahead (a small file's bytes, or a larger file's descriptor) serves the
  // handle when it is the file as it is: then the file is not opened here. One read a moment
  // ago is (the run's own changes since the listing drop every head, and another program's
  // change in that moment is one a read here could as well have come just before); an older
  // one only while the entry is still the very file it was read from, as far as its identity
  // can tell (it cannot for a file changed a moment before the reading).
  if (std::unique_ptr<FileHead> head = searches_.TakeHead(record)) {
    struct stat st;
    const bool fresh = searches_.Fresh(*head);
    if (fresh || (head->settled && fstatat(dirFd, found.host, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISREG(st.st_mode) && FileIdentity::Of(st) == head->identity)) {
      if (!found.detailsLoaded && fresh) {
        const DosStamp stamp = ToDosStamp(head->identity.modified.tv_sec);
        SearchTable::SetDetails(record, static_cast<std::uint64_t>(head->identity.size), stamp.time, stamp.date,
                                head->readOnly);
      } else if (!found.detailsLoaded) {
        SearchTable::SetDetails(record, st);
      }
      *handle = head->fd >= 0 ? handles_.Adopt(slot, head->TakeDescriptor()) : handles_.Adopt(slot, std::move(head));
      return kDosOk;
    }
  }
  // The entry was listed a while ago. O_NOFOLLOW: a link is opened the usual way, after
  // LoadDetails has seen what it leads to (a link put in the file's place may lead to a
  // device); O_NONBLOCK and O_NOCTTY, so that a FIFO or a terminal put in its place does not
  // hang the open or become the run's terminal. Nothing but a regular file is handed out.
  int fd = openat(dirFd, found.host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosFileNotFound;
  }
  if (!found.detailsLoaded) SearchTable::SetDetails(record, st);
  *handle = handles_.Adopt(slot, fd);
  return kDosOk;
}

// A read-only file is refused unless its attributes go with it; either way the file's mode
// is never touched: the removal needs write permission on the folder, not on the file.
int PosixDosFiles::RemoveFile(const char* path, bool anyAttributes) {
  drives_.BeginChange();
  DriveSpace::EntryRef ref;
  if (int r = drives_.FindEntry(path, ref)) return PathError(r);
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
  if (unlinkat(fd, host, 0) != 0) return DosErrorOf(errno, kDosAccessDenied);
  cache_.Changed(ref.folder);
  return kDosOk;
}

int PosixDosFiles::Rename(const char* from, const char* to) {
  drives_.BeginChange();
  DriveSpace::EntryRef source;
  if (int r = drives_.FindEntry(from, source)) return PathError(r);
  DriveSpace::Target t;
  if (int r = drives_.Resolve(to, t)) return r == kDosInvalidDrive ? kDosNotSameDevice : r;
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
    if (errno != EINVAL && errno != ENOSYS) return DosErrorOf(errno, kDosAccessDenied);
    // A file system without RENAME_NOREPLACE: look first.
    struct stat st;
    if (!itself && fstatat(toFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kDosAccessDenied;
    if (renameat(fromFd, oldHost, toFd, host.c_str()) != 0) return DosErrorOf(errno, kDosAccessDenied);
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
  drives_.Begin();
  DriveSpace::EntryRef ref;
  if (int r = drives_.FindEntry(path, ref)) return PathError(r);
  int fd = cache_.Descriptor(ref.folder);
  struct stat st;
  if (fd < 0 || fstatat(fd, ref.listing->HostName(*ref.entry), &st, 0) != 0) return kDosFileNotFound;
  std::uint8_t bits = static_cast<std::uint8_t>(ref.entry->attribute | drives_.ExtraBits(ref.folder, *ref.listing, *ref.entry));
  if (IsReadOnly(st)) bits |= kAttrReadOnly;
  *attribute = bits;
  return kDosOk;
}

int PosixDosFiles::SetAttributes(const char* path, std::uint8_t attribute) {
  drives_.BeginChange();
  if (attribute & (kAttrVolume | kAttrDirectory)) return kDosAccessDenied;
  DriveSpace::EntryRef ref;
  if (int r = drives_.FindEntry(path, ref)) return PathError(r);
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
    return errno == EOPNOTSUPP ? kDosOk : DosErrorOf(errno, kDosAccessDenied);
  }
  return kDosOk;
}

int PosixDosFiles::GetFreeSpace(int drive, DiskFree* out) {
  const DriveSpace::Drive* d = drives_.DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  struct statvfs vfs;
  if (statvfs(d->mount.hostRoot.c_str(), &vfs) != 0) return kDosNotReady;
  *out = ToDosFreeSpace(static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize,
                        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
  return kDosOk;
}

int PosixDosFiles::GetFreeBytes(int drive, std::uint64_t* bytes) {
  const DriveSpace::Drive* d = drives_.DriveAt(drive);
  if (!d) return kDosInvalidDrive;
  struct statvfs vfs;
  if (statvfs(d->mount.hostRoot.c_str(), &vfs) != 0) return kDosNotReady;
  *bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return kDosOk;
}

bool PosixDosFiles::SameFile(const char* first, const char* second) {
  std::string a = drives_.HostPath(first);
  std::string b = drives_.HostPath(second);
  struct stat sa, sb;
  if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

DriveKind PosixDosFiles::Kind(int drive) const {
  const DriveSpace::Drive* d = drives_.DriveAt(drive);
  return d ? d->mount.kind : DriveKind::kEtc;
}

std::uint8_t PosixDosFiles::DeviceAddress(int drive) const {
  const DriveSpace::Drive* d = drives_.DriveAt(drive);
  return d ? d->deviceAddress : 0xFF;
}

DiskState PosixDosFiles::SenseDisk(int drive) {
  DriveSpace::Drive* d = drives_.DriveAt(drive);
  if (!d) return DiskState::kNotReady;
  struct stat st;
  if (stat(d->mount.hostRoot.c_str(), &st) != 0 || (d->root->inode && st.st_ino != d->root->inode)) {
    // No medium, or another one: nothing held of the old one may be used again.
    searches_.ReleaseSlotsOf(d->root->root);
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

}  // namespace venko
