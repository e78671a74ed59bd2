// The DOS file services (int 21h) and the disk BIOS view of the drives, as the program uses
// them. Paths are DOS paths in Shift-JIS ("A:\DOS\X.COM", "\DOS", "X.COM", "B:X.COM"),
// results are DOS error codes (kDosOk on success). Both machines carry the same
// implementation over POSIX (PosixDosFiles). What a walk tells the view ahead of its searches
// goes through a seam of its own (walk_ahead.h).
#pragma once

#include <cstdint>
#include <string>

#include "machine/dos_types.h"
#include "machine/find_record.h"

namespace venko {

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // Drives, 0 = A ... 15 = P.
  virtual bool DriveExists(int drive) const = 0;
  virtual int CurrentDrive() const = 0;
  // Makes the drive current; a drive that does not exist leaves the current one (DOS 0Eh).
  virtual void SelectDrive(int drive) = 0;
  // The current directory of a drive without drive and leading "\" ("" at the root),
  // at most 63 bytes and the NUL into out[64] (DOS 47h).
  virtual int GetCurrentDirectory(int drive, char out[64]) = 0;
  virtual int ChangeDirectory(const char* path) = 0;
  virtual int MakeDirectory(const char* path) = 0;
  virtual int RemoveDirectory(const char* path) = 0;

  // Directory search (4Eh, 4Fh). The pattern's last component may hold * and ?; the mask
  // decides which hidden, system and directory entries are returned, as DOS does. Gives
  // kDosOk with the record filled, or kDosNoMoreFiles / kDosPathNotFound / kDosFileNotFound;
  // kDosAccessDenied when the folder is there but may not be read, kDosTooManyOpenFiles when
  // it cannot be opened for lack of descriptors. The search state is kept in the record's
  // reserved bytes.
  virtual int FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) = 0;
  virtual int FindNext(FindRecord& record) = 0;
  // Time, date, size and the read-only bit of the entry that the last find gave in this
  // record: the host is asked for them only here, so that a walk pays for the entries it
  // reports and not for those it passes over. find-first/next leave them 0 until then.
  // Gives kDosOk with them filled; kDosFileNotFound when the entry is gone since the listing
  // (or is no longer what was listed); kDosAccessDenied or kDosTooManyOpenFiles when it is
  // there but its details cannot be read; kDosInvalidHandle when the record holds no search.
  // On a failure the details stay 0: they must not be shown.
  virtual int LoadDetails(FindRecord& record) = 0;
  // Opens for reading the file that the last find gave in this record, and loads its details
  // from the open file where LoadDetails has not yet (one open and one fstat, where
  // LoadDetails and an Open by its path take a stat more and a path lookup). Gives kDosOk with
  // the handle; kDosFileNotFound when the entry is gone or is no longer a regular file;
  // kDosAccessDenied for a link (which is opened the usual way); the errors of Open
  // otherwise. On a failure the record and *handle are as they were: the caller may go on
  // with LoadDetails and Open as without it. Where the walk asked for the files' heads to be
  // read ahead (walk_ahead.h), the handle may be served from the file's bytes read ahead, when
  // the entry is still the very file they were read from: such a handle serves ReadAt,
  // GetFileSize, GetFileTime and Close (any other call gives kDosInvalidHandle).
  virtual int OpenFound(FindRecord& record, int* handle) = 0;
  // The true size of the entry whose details LoadDetails read into this record. The record's
  // size field has the 32 bits of DOS and holds FFFFFFFFh for a bigger file; the true size
  // travels beside it, in the record. A record without details gives its size field.
  virtual std::uint64_t TrueSize(const FindRecord& record) const = 0;

  // Files (3Ch, 3Dh, 3Fh, 40h, 42h, 3Eh, 41h, 56h, 43h, 57h).
  virtual int Create(const char* path, std::uint8_t attribute, int* handle) = 0;
  virtual int Open(const char* path, int mode, int* handle) = 0;
  virtual int Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) = 0;
  virtual int Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) = 0;
  virtual int Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) = 0;
  // Reads up to count bytes at offset without moving the file position (one host read, a
  // pread); done is short at the end of the file.
  virtual int ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done) = 0;
  // The whole file of a handle that is served from bytes in memory (OpenFound), so that a
  // reader may take them where they are, valid until the handle is closed; nullptr for any
  // other handle, which is read with ReadAt.
  virtual const std::uint8_t* HeldBytes(int /*handle*/, std::uint32_t* /*size*/) { return nullptr; }
  virtual int Close(int handle) = 0;
  virtual int Delete(const char* path) = 0;
  // Removes a file whatever its attributes: the reset to archive only (43h) and the removal
  // (41h) in one step. A host file is removed without any change of its mode, so a removal
  // that fails leaves the file exactly as it was.
  virtual int DeleteWithAttributes(const char* path) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int GetAttributes(const char* path, std::uint8_t* attribute) = 0;
  virtual int SetAttributes(const char* path, std::uint8_t attribute) = 0;
  virtual int GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) = 0;
  virtual int SetFileTime(int handle, std::uint16_t time, std::uint16_t date) = 0;
  virtual int GetFreeSpace(int drive, DiskFree* out) = 0;

  // The extended services of later DOS versions that a safe copy needs. The true free bytes
  // of a drive and the true length of an open file (64-bit, never capped as 36h caps them).
  virtual int GetFreeBytes(int drive, std::uint64_t* bytes) = 0;
  virtual int GetFileSize(int handle, std::uint64_t* size) = 0;
  // Copies up to count bytes from the current position of one open file to the other's;
  // done < count only at the end of the source. A full disk gives kDosDiskFull.
  virtual int CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) = 0;
  // True when both paths name one and the same existing file (two drives over one folder,
  // an alias, another case, a link).
  virtual bool SameFile(const char* first, const char* second) = 0;
  // A new file that is to become `path` only once it is complete: CreateBeside opens it, with
  // no name yet, in the folder of path; PutInPlace gives it the name (replacing an existing
  // file of that name in one step when `replace` is set, after its data is on the disk; a
  // read-only file or a folder is never replaced) and closes the handle. Closing the handle
  // without PutInPlace, or a failed PutInPlace, leaves nothing behind. With `modelHandle`
  // (an open file) the new file is a copy of it: it gets that file's permission bits and
  // the owner's read and write bits, masked by the umask, and never more than those of a
  // file it replaces (but for the owner's bits); without (-1) it gets what a created file
  // gets, or the permissions of the file it replaces.
  virtual int CreateBeside(const char* path, int* handle, int modelHandle = -1) = 0;
  virtual int PutInPlace(int handle, bool replace) = 0;

  // The disk BIOS view: kind and DA/UA byte of a drive (FFh when it does not exist), and what
  // a sense and a read ID would say of its medium.
  virtual DriveKind Kind(int drive) const = 0;
  virtual std::uint8_t DeviceAddress(int drive) const = 0;
  virtual DiskState SenseDisk(int drive) = 0;

  // The host path that a DOS path names (for handing to child programs), or "" when it
  // names nothing that exists.
  virtual std::string HostPath(const char* path) = 0;
  // The other way: the DOS path ("A:\USR\BIN", "A:\" for a root) of the folder that an
  // absolute host path (Shift-JIS, as the environment gives it) names, on the drive whose
  // folder holds it (the deepest); links on the way are followed. "" when no drive holds it
  // or it is no folder the drive shows.
  virtual std::string DosFolderOfHostPath(const char* hostPath) = 0;
};

}  // namespace venko
