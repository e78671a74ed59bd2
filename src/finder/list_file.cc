#include "finder/list_file.h"

#include "finder/run.h"
#include "machine/find_record.h"

namespace venko {

namespace {
void FlushListFile(Run& run) {
  ListFileBuffer& buffer = run.listBuffer;
  if (buffer.used == 0 || run.settings.listFile < 0) return;
  std::uint32_t written = 0;
  // A full disk shows as a short count; after one failed write the file stays as it is, so
  // that it never holds a gap.
  if (!buffer.failed &&
      (run.Dos().Write(run.settings.listFile, buffer.bytes, static_cast<std::uint32_t>(buffer.used), &written) !=
           kDosOk ||
       written != buffer.used)) {
    buffer.failed = true;
  }
  // Emptied even after a failure, so that Put finds room again; later bytes are then dropped at
  // each flush.
  buffer.used = 0;
}

void Put(Run& run, char c) {
  ListFileBuffer& buffer = run.listBuffer;
  if (buffer.used >= ListFileBuffer::kSize) FlushListFile(run);
  if (buffer.used < ListFileBuffer::kSize) buffer.bytes[buffer.used++] = c;
}
}  // namespace

bool OpenListFile(Run& run) {
  DosFiles& dos = run.Dos();
  const char* path = run.settings.listPath.c_str();
  // The list is written beside its name and takes it only when complete, so a run that
  // cannot finish it leaves the previous list as it was. What a create would refuse to
  // overwrite (a read-only file, a folder) is refused now, before the run.
  std::uint8_t attribute = 0;
  if (dos.GetAttributes(path, &attribute) == kDosOk && (attribute & (kAttrReadOnly | kAttrDirectory))) return false;
  int handle = -1;
  if (dos.CreateBeside(path, &handle) != kDosOk) return false;
  run.settings.listFile = handle;
  run.listBuffer.used = 0;
  run.listBuffer.failed = false;
  return true;
}

void WriteListLine(Run& run, std::string_view path) {
  if (run.settings.listFile < 0) return;
  for (char c : path) {
    if (c == '\n') Put(run, '\r');
    Put(run, c);
  }
  Put(run, '\r');
  Put(run, '\n');
}

bool CloseListFile(Run& run) {
  if (run.settings.listFile < 0) return !run.listBuffer.failed;
  FlushListFile(run);
  // Complete, it replaces the previous list (a link in its place is replaced, never written
  // through); incomplete, it is closed without a name and nothing of it is left.
  if (run.listBuffer.failed) {
    run.Dos().Close(run.settings.listFile);
  } else if (run.Dos().PutInPlace(run.settings.listFile, true) != kDosOk) {
    run.listBuffer.failed = true;
  }
  run.settings.listFile = -1;
  return !run.listBuffer.failed;
}

}  // namespace venko
