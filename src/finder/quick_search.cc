#include "finder/quick_search.h"

#include "finder/byte_source.h"
#include "finder/run.h"
#include "finder/totals.h"
#include "finder/tree_files.h"
#include "finder/unreadable.h"
#include "finder/walk.h"

namespace venko {

namespace {

using TreeReader = bool (*)(TreeLineReader&, TreePath&);

// Closes the tree file however the search ends (an abort unwinds through it).
struct OpenTreeFile {
  Run& run;
  ~OpenTreeFile() {
    if (run.settings.treeFile >= 0) run.Dos().Close(run.settings.treeFile);
    run.settings.treeFile = -1;
  }
};

// Opens the tree file of that name in the drive's root; false when it cannot be opened.
bool OpenTree(Run& run, char driveLetter, const char* name) {
  BoundedText<16> path;
  path.Append(driveLetter).Append(":\\").Append(name);
  int handle = -1;
  if (run.Dos().Open(path.c_str(), kOpenRead, &handle) != kDosOk) return false;
  run.settings.treeFile = handle;
  return true;
}

void SearchTree(Run& run, char driveLetter, TreeReader readLine) {
  DosFileSource source(run.Dos(), run.settings.treeFile);
  TreeLineReader lines(source);
  TreePath current(driveLetter);
  // Directories too deep for a DOS path are counted in the order the tree names them.
  auto noteTooLong = [&] {
    NoteFolderTooDeep(run, current.firstTooLong.view(), {}, current.tooLong);
    current.tooLong = 0;
  };
  while (readLine(lines, current)) {
    noteTooLong();
    SearchDirectory(run, current.path.c_str());
  }
  noteTooLong();
}

}  // namespace

void QuickSearchDrive(Run& run, char driveLetter) {
  {
    OpenTreeFile tree{run};
    if (OpenTree(run, driveLetter, "fdtree.dat")) {
      SearchTree(run, driveLetter, ReadFdTreeLine);
    } else if (OpenTree(run, driveLetter, "fstree.dat")) {
      SearchTree(run, driveLetter, ReadFsTreeLine);
    } else {
      char root[4] = {driveLetter, ':', '\\', '\0'};
      WalkTree(run, root);
    }
  }
  EndOfUnit(run);
}

}  // namespace venko
