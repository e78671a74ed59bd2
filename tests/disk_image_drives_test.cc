// Disk images as drives, through the built finder: images made by scripts/make-disk-images
// (dosfstools and mtools only) in every container, each listed as mtools lists the volume
// inside, with the stored dates, times and attributes; archives, tree files and date filters
// on an image; two partitions as two drives; copies out kept whole; changes refused as on a
// write-protected disk; a file that is no image a drive that is not ready.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk_image/image_drives.h"
#include "disk_image/mixed_dos_files.h"
#include "dos_view/posix_dos_files.h"
#include "support/process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

class DiskImageDrives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new TempTree;
    const std::string made = ShellOutput("'" + std::string(VENKO_SOURCE_DIR) + "/scripts/make-disk-images' '" +
                                         images_->Path("img") + "' && echo made");
    ASSERT_EQ(made, "made\n") << "scripts/make-disk-images needs mkfs.fat and mtools (scripts/setup)";
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  static std::string Image(const std::string& name) { return images_->Path("img/" + name); }

  ProcessResult Venko(const std::string& drives, std::vector<std::string> arguments, const std::string& input = "") {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment.push_back("VENKO_DRIVES=A=" + tree.Root() + ";" + drives);
    options.workingFolder = tree.Root();
    options.input = input;
    return RunProcess(VENKO_BINARY, options);
  }
  // The lines of the output that start with a drive's paths.
  static std::vector<std::string> PathLines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(at, end - at);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
  // mtools' list of the files of a volume (hidden ones too) as DOS paths of a drive, in its
  // order: each directory's entries, then its subdirectories'. Its code page is 932, so the
  // Shift-JIS names come out in UTF-8 as the finder's do.
  static std::vector<std::string> MtoolsFiles(const std::string& image, const std::string& drive) {
    const std::string script = images_->Path("mtools_paths.py");
    images_->Write("mtools_paths.py",
                   "import sys\n"
                   "for l in sys.stdin.buffer.read().decode().splitlines():\n"
                   "    if l.startswith('::/') and not l.endswith('/'):\n"
                   "        print(sys.argv[1] + ':' + l[2:].replace('/', '\\\\'))\n");
    const std::string out = ShellOutput("MTOOLSRC='" + Image("work/mtoolsrc") + "' LC_ALL=C.UTF-8 mdir -/ -b -a -i '" +
                                        image + "' :: | python3 '" + script + "' " + drive);
    return PathLines(out, drive + ":");
  }

  TempTree tree;
  static TempTree* images_;
};

TempTree* DiskImageDrives::images_ = nullptr;

TEST_F(DiskImageDrives, EveryContainerListsTheVolumeInItsOwnOrder) {
  const std::vector<std::string> expected = MtoolsFiles(Image("vol.img"), "B");
  ASSERT_GE(expected.size(), 15u);
  // The Shift-JIS names as stored: trail bytes 5Ch and a name that starts with E5h.
  EXPECT_NE(std::find(expected.begin(), expected.end(), "B:\\表示.TXT"), expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(), "B:\\蕁麻.TXT"), expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(), "B:\\ソフト\\能力.TXT"), expected.end());
  for (const char* image : {"vol.img", "floppy.hdm", "floppy.fdi", "floppy.d88", "floppy.nfd", "hd.hdi", "hd.nhd",
                            "hd.raw", "sasi.thd"}) {
    ProcessResult r = Venko("B=" + Image(image), {"-O", "B:*.*"});
    EXPECT_EQ(r.status, 0) << image << r.err;
    EXPECT_EQ(PathLines(r.out, "B:"), expected) << image;
    EXPECT_EQ(r.err, "") << image;
  }
}

TEST_F(DiskImageDrives, StoredDatesTimesAndAttributes) {
  ProcessResult r = Venko("B=fdd:" + Image("floppy.d88"), {"B:*.*"});
  std::vector<std::string> lines = PathLines(r.out, "B:");
  auto line = [&](const std::string& path) {
    for (const std::string& l : lines) {
      if (l.rfind(path + " ", 0) == 0) return l;
    }
    return std::string();
  };
  EXPECT_NE(line("B:\\ZEBRA.TXT").find("93/ 4/ 5 06:07       7 A---"), std::string::npos) << r.out;
  EXPECT_NE(line("B:\\HIDDEN.DAT").find("95/ 1/ 1 00:00       8 A-H-"), std::string::npos) << r.out;
  EXPECT_NE(line("B:\\SYSTEM.DAT").find("A--S"), std::string::npos) << r.out;
  EXPECT_NE(line("B:\\RDONLY.TXT").find("AR--"), std::string::npos) << r.out;
  EXPECT_NE(line("B:\\BIG.BIN").find("96/ 7/ 8 09:10   70000"), std::string::npos) << r.out;
  // The label is no file.
  EXPECT_EQ(r.out.find("PC98TEST"), std::string::npos);

  r = Venko("B=" + Image("floppy.fdi"), {"-D1994/4/1+", "-O", "B:*.*"});
  lines = PathLines(r.out, "B:");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "B:\\NEW.DOC"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "B:\\README.TXT"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "B:\\ZEBRA.TXT"), lines.end());
}

TEST_F(DiskImageDrives, ArchivesAndTreeFilesOnAnImage) {
  ProcessResult r = Venko("B=" + Image("floppy.hdm"), {"-L", "B:*.LZH"});
  EXPECT_NE(r.out.find("B:\\ARCHIVE.LZH"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("INNER.TXT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SECOND.DOC"), std::string::npos) << r.out;

  // The tree file names DOS and DEEP (and L1) but not the Shift-JIS folder.
  r = Venko("B=" + Image("floppy.hdm"), {"-Q", "-O", "B:*.*"});
  std::vector<std::string> lines = PathLines(r.out, "B:");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "B:\\DOS\\FORMAT.EXE"), lines.end()) << r.out;
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "B:\\ソフト\\能力.TXT"), lines.end()) << r.out;
}

TEST_F(DiskImageDrives, TwoPartitionsGiveTwoDrivesOrOneChosen) {
  ProcessResult r = Venko("C=" + Image("hd.nhd"), {"-O", "D:*.*"});
  EXPECT_EQ(PathLines(r.out, "D:"), MtoolsFiles(Image("part2.img"), "D")) << r.out << r.err;
  EXPECT_EQ(PathLines(r.out, "D:").size(), 2u);
  r = Venko("C=" + Image("hd.hdi") + ":2", {"-O", "C:*.*"});
  EXPECT_EQ(PathLines(r.out, "C:"), MtoolsFiles(Image("part2.img"), "C")) << r.out << r.err;
  r = Venko("C=" + Image("hd.hdi") + ":3", {"-O", "C:*.*"});
  EXPECT_NE(r.err.find("no FAT partition 3"), std::string::npos) << r.err;
}

// The DOS services a copy out of an image uses, through the machine's mixed view: the
// image file read whole onto a folder drive, its stored date and time; changes refused.
TEST_F(DiskImageDrives, CopiesOutKeepBytesDateAndTimeAndChangesAreRefused) {
  PosixDosFiles folders({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), DefaultReadAheadThreads(), std::vector<std::string>{});
  SplitDrives split = SplitImageDrives({{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kSasi, Image("floppy.d88")}});
  ASSERT_EQ(split.images.size(), 1u);
  MixedDosFiles dos(folders, std::make_unique<ImageDosFiles>(std::move(split.images)), split.all);
  int from = -1, to = -1;
  ASSERT_EQ(dos.Open("B:\\BIG.BIN", kOpenRead, &from), kDosOk);
  ASSERT_EQ(dos.CreateBeside("A:\\BIG.BIN", &to, from), kDosOk);
  std::uint64_t done = 0;
  EXPECT_EQ(dos.CopyBytes(from, to, 1 << 20, &done), kDosOk);
  EXPECT_EQ(done, 70000u);
  std::uint16_t time = 0, date = 0;
  EXPECT_EQ(dos.GetFileTime(from, &time, &date), kDosOk);
  EXPECT_EQ(time, (9 << 11) | (10 << 5) | 6);
  EXPECT_EQ(date, ((1996 - 1980) << 9) | (7 << 5) | 8);
  EXPECT_EQ(dos.SetFileTime(to, time, date), kDosOk);
  EXPECT_EQ(dos.PutInPlace(to, false), kDosOk);
  EXPECT_EQ(dos.Close(from), kDosOk);
  std::string expected;
  for (int i = 0; i < 70000; ++i) expected.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  EXPECT_TRUE(tree.Read("BIG.BIN") == expected);

  // A write-protected disk to every change.
  EXPECT_EQ(dos.SenseDisk(1), DiskState::kWriteProtected);
  int handle = -1;
  EXPECT_EQ(dos.Create("B:\\NEW.TXT", kAttrArchive, &handle), kDosWriteProtected);
  EXPECT_EQ(dos.Delete("B:\\README.TXT"), kDosWriteProtected);
  EXPECT_EQ(dos.DeleteWithAttributes("B:\\README.TXT"), kDosWriteProtected);
  EXPECT_EQ(dos.CreateBeside("B:\\X.TXT", &handle), kDosWriteProtected);
  EXPECT_EQ(dos.MakeDirectory("B:\\NEW"), kDosWriteProtected);
  EXPECT_EQ(dos.Open("B:\\README.TXT", kOpenWrite, &handle), kDosWriteProtected);
  std::uint8_t attribute = 0;
  EXPECT_EQ(dos.GetAttributes("B:\\RDONLY.TXT", &attribute), kDosOk);
  EXPECT_EQ(attribute, kAttrArchive | kAttrReadOnly);
}

TEST_F(DiskImageDrives, ADeleteInAnImageLeavesItAsItWas) {
  const std::string before = FileBytes(Image("vol.img"));
  ProcessResult r = Venko("B=" + Image("vol.img"), {"-K", "B:README.TXT"}, "dyq");
  EXPECT_TRUE(FileBytes(Image("vol.img")) == before);
}

TEST_F(DiskImageDrives, ThePagerGetsAReadOnlyHostFileRemovedWhenItEnds) {
  const std::string pager = tree.Path("pager.sh");
  tree.Write("pager.sh", "#!/bin/sh\nstat -c %a \"$1\" > '" + tree.Path("mode") + "'\ncat \"$1\" > '" +
                             tree.Path("content") + "'\necho \"$1\" > '" + tree.Path("path") + "'\n");
  chmod(pager.c_str(), 0755);
  ProcessOptions options;
  options.arguments = {"-K", "B:README.TXT"};
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root() + ";B=" + Image("floppy.d88"));
  options.environment.push_back("PAGER=" + pager);
  options.environment.push_back("TMPDIR=" + tree.Root());
  options.workingFolder = tree.Root();
  options.input = "p q";
  ProcessResult r = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(tree.Read("mode"), "444\n");
  EXPECT_EQ(tree.Read("content"), "readme of the disk\r\n");
  std::string path = tree.Read("path");
  ASSERT_NE(path, "");
  path.pop_back();
  EXPECT_EQ(path.rfind(tree.Root() + "/venko-image-", 0), 0u) << path;
  struct stat st {};
  EXPECT_NE(stat(path.c_str(), &st), 0);
  EXPECT_NE(stat(path.substr(0, path.find('/', tree.Root().size() + 1)).c_str(), &st), 0);
}

TEST_F(DiskImageDrives, AFileThatIsNoImageIsADriveNotReady) {
  tree.Write("junk.bin", std::string(5000, 'x'));
  ProcessResult r = Venko("B=" + tree.Path("junk.bin"), {"-O", "B:*.*"});
  EXPECT_NE(r.out.find("B drive not ready"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(tree.Path("junk.bin") + ": no disk image this program reads"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace venko::testing
