/*
 * Joins a folder view and an image view into one set of DOS file services. Path calls are given a
 * drive letter by Qualified and routed by ViewOf; calls on an open file or a running search are
 * routed by the handle or find record instead, so they don't depend on the current drive. The
 * current drive is kept here in current_, and work that spans both views, such as renaming,
 * comparing and copying, is settled here too.
 */
#include "disk_image/mixed_dos_files.h"

#include <vector>

#include "common/sjis.h"

namespace venko {

// The folder view is only referenced and must outlive this object, while the image view is owned.
MixedDosFiles::MixedDosFiles(DosFiles& folders, std::unique_ptr<ImageDosFiles> images, std::vector<DriveMount> all)
    : folders_(folders), images_(std::move(images)), all_(std::move(all)) {
  // The working folder's drive when a folder drive holds it, else the first drive.
  current_ = folders_.DriveExists(folders_.CurrentDrive()) ? folders_.CurrentDrive() : -1;
  // Reached with -1 when the folder view's current drive doesn't exist; the lowest existing letter
  // wins. With no drive at all, current_ falls back to 0 (A), so it is a usable index from here
  // on.
  for (int d = 0; d < 16 && current_ < 0; ++d) {
    if (DriveExists(d)) current_ = d;
  }
  if (current_ < 0) current_ = 0;
  images_->SelectDrive(current_);
}

std::string MixedDosFiles::Qualified(const char* path) const {
  std::string p(path);
  // A colon in second place marks a drive only if the first byte doesn't begin a two-byte
  // Shift-JIS character. With current_ at 2, "A.TXT" becomes "C:A.TXT"; no backslash is added, so
  // a relative path stays relative. An empty path becomes "C:".
  const bool lettered = p.size() >= 2 && p[1] == ':' && !sjis::IsLeadByte(static_cast<unsigned char>(p[0]));
  if (!lettered) p.insert(0, std::string(1, static_cast<char>('A' + current_)) + ":");
  return p;
}

// Needs a string from Qualified, which has at least two characters, so reading the first is valid.
// A letter beyond P, or one that is no image drive, goes to the folder view, which then gives the
// answer for a drive that doesn't exist.
DosFiles& MixedDosFiles::ViewOf(const std::string& qualified) {
  const char letter = sjis::UpperAscii(qualified[0]);
  return letter >= 'A' && letter <= 'P' && IsImage(letter - 'A') ? static_cast<DosFiles&>(*images_) : folders_;
}

bool MixedDosFiles::DriveExists(int drive) const { return IsImage(drive) || folders_.DriveExists(drive); }

void MixedDosFiles::SelectDrive(int drive) {
  // An unknown drive is ignored without an error; a caller can tell by comparing CurrentDrive
  // afterwards.
  if (!DriveExists(drive)) return;
  current_ = drive;
  (IsImage(drive) ? static_cast<DosFiles&>(*images_) : folders_).SelectDrive(drive);
}

int MixedDosFiles::GetCurrentDirectory(int drive, char out[64]) {
  return (IsImage(drive) ? static_cast<DosFiles&>(*images_) : folders_).GetCurrentDirectory(drive, out);
}

// Naming another drive in the path changes the directory there but leaves current_ alone; only
// SelectDrive moves it.
int MixedDosFiles::ChangeDirectory(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.ChangeDirectory(p); });
}
int MixedDosFiles::MakeDirectory(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.MakeDirectory(p); });
}
int MixedDosFiles::RemoveDirectory(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.RemoveDirectory(p); });
}
int MixedDosFiles::FindFirst(const char* pattern, std::uint8_t mask, FindRecord& record) {
  return ByPath(pattern, [&](DosFiles& view, const char* p) { return view.FindFirst(p, mask, record); });
}
int MixedDosFiles::Create(const char* path, std::uint8_t attribute, int* handle) {
  return ByPath(path, [&](DosFiles& view, const char* p) { return view.Create(p, attribute, handle); });
}
int MixedDosFiles::Open(const char* path, int mode, int* handle) {
  return ByPath(path, [&](DosFiles& view, const char* p) { return view.Open(p, mode, handle); });
}
int MixedDosFiles::Delete(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.Delete(p); });
}
int MixedDosFiles::DeleteWithAttributes(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.DeleteWithAttributes(p); });
}
int MixedDosFiles::GetAttributes(const char* path, std::uint8_t* attribute) {
  return ByPath(path, [&](DosFiles& view, const char* p) { return view.GetAttributes(p, attribute); });
}
int MixedDosFiles::SetAttributes(const char* path, std::uint8_t attribute) {
  return ByPath(path, [&](DosFiles& view, const char* p) { return view.SetAttributes(p, attribute); });
}
int MixedDosFiles::CreateBeside(const char* path, int* handle, int modelHandle) {
  return ByPath(path, [&](DosFiles& view, const char* p) {
    // A model on the other view has no host file to take permissions from.
    const int model = &view == &folders_ && ImageDosFiles::OwnsHandle(modelHandle) ? -1 : modelHandle;
    return view.CreateBeside(p, handle, model);
  });
}
std::string MixedDosFiles::HostPath(const char* path) {
  return ByPath(path, [](DosFiles& view, const char* p) { return view.HostPath(p); });
}

int MixedDosFiles::Rename(const char* from, const char* to) {
  const std::string a = Qualified(from), b = Qualified(to);
  DosFiles& view = ViewOf(a);
  // Across views the error depends on the source: moving out of an image would have to delete from
  // it, so that is write-protected, while folder to image is reported as a different device.
  // Within one view, that view decides.
  if (&view != &ViewOf(b)) return &view == images_.get() ? kDosWriteProtected : kDosNotSameDevice;
  return view.Rename(a.c_str(), b.c_str());
}

bool MixedDosFiles::SameFile(const char* first, const char* second) {
  const std::string a = Qualified(first), b = Qualified(second);
  DosFiles& view = ViewOf(a);
  // Paths on different views are never the same file, so neither view is asked about a path of the
  // other.
  return &view == &ViewOf(b) && view.SameFile(a.c_str(), b.c_str());
}

int MixedDosFiles::FindNext(FindRecord& record) {
  // The record says which view began the search, so a search carries on correctly after the
  // current drive has changed.
  return ImageDosFiles::OwnsRecord(record) ? images_->FindNext(record) : folders_.FindNext(record);
}
int MixedDosFiles::LoadDetails(FindRecord& record) {
  return ImageDosFiles::OwnsRecord(record) ? images_->LoadDetails(record) : folders_.LoadDetails(record);
}
int MixedDosFiles::OpenFound(FindRecord& record, int* handle) {
  return ImageDosFiles::OwnsRecord(record) ? images_->OpenFound(record, handle) : folders_.OpenFound(record, handle);
}
std::uint64_t MixedDosFiles::TrueSize(const FindRecord& record) const {
  return ImageDosFiles::OwnsRecord(record) ? images_->TrueSize(record) : folders_.TrueSize(record);
}

int MixedDosFiles::Read(int handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  return ViewOfHandle(handle).Read(handle, buffer, count, done);
}
int MixedDosFiles::Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  return ViewOfHandle(handle).Write(handle, buffer, count, done);
}
int MixedDosFiles::Seek(int handle, std::int32_t offset, int origin, std::uint32_t* position) {
  return ViewOfHandle(handle).Seek(handle, offset, origin, position);
}
int MixedDosFiles::ReadAt(int handle, std::uint32_t offset, void* buffer, std::uint32_t count, std::uint32_t* done) {
  return ViewOfHandle(handle).ReadAt(handle, offset, buffer, count, done);
}
int MixedDosFiles::Close(int handle) { return ViewOfHandle(handle).Close(handle); }
int MixedDosFiles::GetFileTime(int handle, std::uint16_t* time, std::uint16_t* date) {
  return ViewOfHandle(handle).GetFileTime(handle, time, date);
}
int MixedDosFiles::SetFileTime(int handle, std::uint16_t time, std::uint16_t date) {
  return ViewOfHandle(handle).SetFileTime(handle, time, date);
}
int MixedDosFiles::GetFileSize(int handle, std::uint64_t* size) { return ViewOfHandle(handle).GetFileSize(handle, size); }
int MixedDosFiles::PutInPlace(int handle, bool replace) { return ViewOfHandle(handle).PutInPlace(handle, replace); }

// *done is cleared first and grows block by block, so after an error it still tells how much had
// been written by the completed blocks.
int MixedDosFiles::CopyBytes(int fromHandle, int toHandle, std::uint64_t count, std::uint64_t* done) {
  *done = 0;
  DosFiles& from = ViewOfHandle(fromHandle);
  DosFiles& to = ViewOfHandle(toHandle);
  if (&from == &to) return from.CopyBytes(fromHandle, toHandle, count, done);
  // Refused before anything is read, so the source handle is left untouched.
  if (&to == images_.get()) return kDosWriteProtected;
  // From an image onto a folder: read and written in blocks.
  std::vector<char> buffer(64 * 1024);
  while (*done < count) {
    // The minimum is taken in 64 bits before narrowing, so a count above 4 GB isn't cut off. For
    // 150000 bytes the blocks are 65536, 65536 and 18928.
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), count - *done));
    std::uint32_t got = 0, put = 0;
    if (int r = from.Read(fromHandle, buffer.data(), want, &got)) return r;
    // A source that ends early is no error: the result is kDosOk with *done below count, so
    // callers who need all the bytes must compare the two.
    if (got == 0) break;
    if (int r = to.Write(toHandle, buffer.data(), got, &put)) return r;
    *done += put;
    // A short write means the folder's disk is full. The part that did fit is already counted in
    // *done.
    if (put < got) return kDosDiskFull;
  }
  return kDosOk;
}

int MixedDosFiles::GetFreeSpace(int drive, DiskFree* out) {
  return (IsImage(drive) ? static_cast<DosFiles&>(*images_) : folders_).GetFreeSpace(drive, out);
}
int MixedDosFiles::GetFreeBytes(int drive, std::uint64_t* bytes) {
  return (IsImage(drive) ? static_cast<DosFiles&>(*images_) : folders_).GetFreeBytes(drive, bytes);
}

DriveKind MixedDosFiles::Kind(int drive) const {
  return IsImage(drive) ? images_->Kind(drive) : folders_.Kind(drive);
}

std::uint8_t MixedDosFiles::DeviceAddress(int drive) const {
  // DeviceAddressOf takes the entry's position in the list, not the drive number, so the drive is
  // looked up first; one not listed gives 0xFF.
  for (std::size_t i = 0; i < all_.size(); ++i) {
    if (all_[i].drive == drive) return DeviceAddressOf(all_, i);
  }
  return 0xFF;
}

DiskState MixedDosFiles::SenseDisk(int drive) {
  return IsImage(drive) ? images_->SenseDisk(drive) : folders_.SenseDisk(drive);
}

// The argument is a host path, so it gets no drive letter from Qualified, and only the folder view
// is asked.
std::string MixedDosFiles::DosFolderOfHostPath(const char* hostPath) { return folders_.DosFolderOfHostPath(hostPath); }

}  // namespace venko
