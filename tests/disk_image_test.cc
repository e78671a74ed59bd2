// The disk-image reader on the images of scripts/make-disk-images: each container's layout,
// the partition table, and the FAT reader through damage (looping and cross-linked chains,
// chains shorter than the size, clusters out of range, directory loops, truncation, missing
// and duplicated D88 sectors, a table pointing outside the disk, a floppy without a BPB),
// runs of the finder on the script machine over damaged images, copies and deletes on the
// script machine, the temporary host files for child programs, and 10,000 mutated images.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk_image/containers.h"
#include "disk_image/disk_image.h"
#include "disk_image/image_dos_files.h"
#include "finder/copy_file.h"
#include "finder/delete_file.h"
#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "finder/run_driver.h"
#include "machine/key_assignments.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/process.h"
#include "support/sjis.h"
#include "support/temp_tree.h"
#include "machine/dos_values.h"

namespace venko::testing {
namespace {

using namespace venko::image;

using Bytes = std::vector<std::uint8_t>;

// vol.img: 1024-byte sectors, FATs at sectors 1-2 and 3-4, the root at 5-10, cluster 2 at 11.
constexpr std::size_t kSector = 1024;
constexpr std::size_t kFat1 = 1 * kSector, kFat2 = 3 * kSector, kRoot = 5 * kSector, kData = 11 * kSector;

class DiskImage_ : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new TempTree;
    const std::string made = ShellOutput("'" + std::string(VENKO_SOURCE_DIR) + "/scripts/make-disk-images' '" +
                                         images_->Path("img") + "' && echo made");
    ASSERT_EQ(made, "made\n");
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  static Bytes Load(const std::string& name) {
    const std::string text = FileBytes(images_->Path("img/" + name));
    return Bytes(text.begin(), text.end());
  }
  static std::string ImagePath(const std::string& name) { return images_->Path("img/" + name); }

  // The place of a directory entry by its 11 name bytes, in the root or in the directory
  // whose first cluster is given.
  static std::size_t EntryAt(const Bytes& image, const char* name, std::uint32_t cluster = 0) {
    const std::size_t start = cluster == 0 ? kRoot : kData + (cluster - 2) * kSector;
    const std::size_t end = cluster == 0 ? kData : start + kSector;
    for (std::size_t at = start; at < end; at += 32) {
      if (std::memcmp(&image[at], name, 11) == 0) return at;
    }
    ADD_FAILURE() << "no entry " << name;
    return start;
  }
  static std::uint32_t ClusterOf(const Bytes& image, std::size_t entry) { return Le16(&image[entry + 26]); }
  // Writes a FAT12 entry into both FATs.
  static void SetFat(Bytes& image, std::uint32_t n, std::uint32_t value) {
    for (std::size_t fat : {kFat1, kFat2}) {
      std::uint8_t* p = &image[fat + n * 3 / 2];
      if (n & 1) {
        p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (value << 4));
        p[1] = static_cast<std::uint8_t>(value >> 4);
      } else {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (value >> 8));
      }
    }
  }
  static void Put16(Bytes& image, std::size_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  static void Put32(Bytes& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  // The image view of one drive (B) over bytes in memory.
  struct View {
    explicit View(const Bytes& image) {
      std::string why;
      disk = DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image)), why);
      if (disk) dos = std::make_unique<ImageDosFiles>(std::vector<ImageDrive>{{1, DriveKind::kSasi, disk, 0}});
    }
    // The whole file, or the DOS error that stopped its reading (with what was read).
    int ReadAll(const char* path, std::string& out) {
      out.clear();
      int handle = -1;
      if (int r = dos->Open(path, kOpenRead, &handle)) return r;
      char buffer[4096];
      std::uint32_t done = 0;
      int r;
      while ((r = dos->Read(handle, buffer, sizeof buffer, &done)) == kDosOk && done > 0) out.append(buffer, done);
      dos->Close(handle);
      return r;
    }
    std::shared_ptr<DiskImage> disk;
    std::unique_ptr<ImageDosFiles> dos;
  };

  // A run of the finder on the script machine with the image file as drive B.
  struct FinderRun {
    FinderRun(const Bytes& image, std::vector<std::string> arguments) {
      tree.Write("disk.img", std::string(image.begin(), image.end()));
      machine = std::make_unique<ScriptMachine>(
          std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kSasi, tree.Path("disk.img")}},
          tree.Root(), std::move(arguments));
      status = RunFinder(*machine, InstalledBlock());
    }
    std::vector<std::string> Paths() const {
      std::vector<std::string> paths;
      for (const std::string& line : machine->Utf8Lines()) {
        if (line.rfind("B:\\", 0) == 0) paths.push_back(line);
      }
      return paths;
    }
    TempTree tree;
    std::unique_ptr<ScriptMachine> machine;
    int status = -1;
  };

  static TempTree* images_;
};

TempTree* DiskImage_::images_ = nullptr;

TEST_F(DiskImage_, EveryContainerGivesItsLayoutAndVolumes) {
  struct Case {
    const char* file;
    ImageFormat format;
    DiskGeometry geometry;
    bool floppy;
    std::vector<std::uint64_t> volumes;  // their byte offsets on the disk, by the table
  } cases[] = {
      {"vol.img", ImageFormat::kRaw, {1024, 8, 2, 0}, false, {0}},
      {"floppy.hdm", ImageFormat::kRaw, {1024, 8, 2, 0}, false, {0}},
      {"floppy.fdi", ImageFormat::kFdi, {1024, 8, 2, 77}, true, {0}},
      {"floppy.d88", ImageFormat::kD88, {1024, 8, 2, 77}, true, {0}},
      {"floppy.nfd", ImageFormat::kNfd, {1024, 8, 2, 77}, true, {0}},
      {"hd.hdi", ImageFormat::kHdi, {512, 17, 8, 0}, false, {136 * 512, 0}},
      {"hd.nhd", ImageFormat::kNhd, {512, 17, 8, 0}, false, {136 * 512, 0}},
      {"hd.raw", ImageFormat::kRaw, {512, 17, 8, 0}, false, {136 * 512, 0}},
      {"sasi.thd", ImageFormat::kThd, {256, 33, 8, 0}, false, {264 * 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes image = Load(c.file);
    std::string why;
    std::unique_ptr<DiskImage> disk = DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image)), why);
    ASSERT_TRUE(disk) << why;
    const DiskLayout& layout = disk->Layout();
    EXPECT_EQ(layout.format, c.format);
    EXPECT_EQ(layout.geometry.sectorSize, c.geometry.sectorSize);
    EXPECT_EQ(layout.geometry.sectorsPerTrack, c.geometry.sectorsPerTrack);
    EXPECT_EQ(layout.geometry.heads, c.geometry.heads);
    if (c.geometry.cylinders) {
      EXPECT_EQ(layout.geometry.cylinders, c.geometry.cylinders);
    }
    EXPECT_EQ(layout.floppy, c.floppy);
    ASSERT_EQ(disk->Volumes().size(), c.volumes.size());
    // The first volume is the floppy's own in every container: 1024-byte sectors, FAT12,
    // its label.
    const FatVolume& first = disk->Volumes()[0].volume;
    EXPECT_EQ(first.Parameters().bytesPerSector, 1024u);
    EXPECT_TRUE(first.IsFat12());
    EXPECT_EQ(first.Clusters(), 1221u);
    EXPECT_EQ(first.Label(), "PC98TEST   ");
    if (c.volumes.size() == 2) {
      EXPECT_FALSE(disk->Volumes()[1].volume.IsFat12());
      EXPECT_EQ(disk->Volumes()[1].volume.Label(), "PART2      ");
      EXPECT_EQ(disk->Volumes()[0].slot, 1);
      EXPECT_EQ(disk->Volumes()[1].slot, 2);
      EXPECT_EQ(disk->Volumes()[0].partitionName, "MS-DOS 6.20");
    }
  }
  // Not images: text, zeros, a file of one byte, nothing.
  for (const std::string& text : {std::string("hello, world\n"), std::string(4096, '\0'), std::string(1, 'x'), std::string()}) {
    Bytes bytes(text.begin(), text.end());
    std::string why;
    EXPECT_FALSE(DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(bytes)), why));
    EXPECT_NE(why.find("no disk image this program reads"), std::string::npos) << why;
  }
}

TEST_F(DiskImage_, D88SectorsMissingDuplicatedOrUnreadable) {
  const Bytes good = Load("floppy.d88");
  const std::size_t record = 16 + 1024;
  const std::size_t track0 = 0x2B0;
  auto layoutOf = [](const Bytes& image) {
    std::optional<DiskLayout> layout = ParseD88(MemoryBytes(std::span<const std::uint8_t>(image)));
    EXPECT_TRUE(layout);
    return layout.value_or(DiskLayout{});
  };
  MemoryBytes goodBytes{std::span<const std::uint8_t>(good)};
  std::uint8_t expected[1024], got[1024];
  ASSERT_TRUE(layoutOf(good).Read(goodBytes, 2 * 1024, expected, sizeof expected));

  // Sector R=3 of track 0 renumbered: LBA 2 is missing, the others stay.
  Bytes missing = good;
  missing[track0 + 2 * record + 2] = 99;
  MemoryBytes missingBytes{std::span<const std::uint8_t>(missing)};
  DiskLayout layout = layoutOf(missing);
  EXPECT_FALSE(layout.Read(missingBytes, 2 * 1024, got, sizeof got));
  EXPECT_TRUE(layout.Read(missingBytes, 3 * 1024, got, sizeof got));

  // R=1 given twice: the first record wins; R=2 (now absent) cannot be read.
  Bytes twice = good;
  twice[track0 + record + 2] = 1;
  MemoryBytes twiceBytes{std::span<const std::uint8_t>(twice)};
  layout = layoutOf(twice);
  ASSERT_TRUE(layout.Read(twiceBytes, 0, got, sizeof got));
  EXPECT_EQ(std::memcmp(got, &good[track0 + 16], 1024), 0);
  EXPECT_FALSE(layout.Read(twiceBytes, 1024, got, sizeof got));

  // A data CRC error in the stored status: unreadable. A deleted-data mark: read as stored.
  Bytes crc = good;
  crc[track0 + 2 * record + 8] = 0xB0;
  crc[track0 + 3 * record + 7] = 0x10;
  MemoryBytes crcBytes{std::span<const std::uint8_t>(crc)};
  layout = layoutOf(crc);
  EXPECT_FALSE(layout.Read(crcBytes, 2 * 1024, got, sizeof got));
  EXPECT_TRUE(layout.Read(crcBytes, 3 * 1024, got, sizeof got));

  // A track offset past the end is a track that is absent; a disk cut short loses its end.
  Bytes cut(good.begin(), good.begin() + 300000);
  Put32(cut, 0x20 + 4 * 150, 0x7FFFFFF0);
  MemoryBytes cutBytes{std::span<const std::uint8_t>(cut)};
  layout = layoutOf(cut);
  EXPECT_TRUE(layout.Read(cutBytes, 2 * 1024, got, sizeof got));
  EXPECT_FALSE(layout.Read(cutBytes, 1000 * 1024, got, sizeof got));

  // Headers of 2A0h bytes (160 track entries) are read too.
  Bytes shortHeader(good.begin(), good.begin() + 0x2A0);
  shortHeader.insert(shortHeader.end(), good.begin() + 0x2B0, good.end());
  for (int t = 0; t < 160; ++t) {
    const std::uint32_t at = Le32(&shortHeader[0x20 + 4 * t]);
    if (at) Put32(shortHeader, 0x20 + 4 * t, at - 0x10);
  }
  Put32(shortHeader, 0x1C, static_cast<std::uint32_t>(shortHeader.size()));
  MemoryBytes shortBytes{std::span<const std::uint8_t>(shortHeader)};
  layout = layoutOf(shortHeader);
  ASSERT_TRUE(layout.Read(shortBytes, 2 * 1024, got, sizeof got));
  EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0);
}

TEST_F(DiskImage_, DamagedChainsAreReadAsFarAsTheyGo) {
  const Bytes good = Load("vol.img");
  const std::size_t big = EntryAt(good, "BIG     BIN");
  const std::size_t readme = EntryAt(good, "README  TXT");
  const std::size_t zebra = EntryAt(good, "ZEBRA   TXT");
  std::string expectedBig;
  ASSERT_EQ(View(good).ReadAll("B:\\BIG.BIN", expectedBig), kDosOk);
  ASSERT_EQ(expectedBig.size(), 70000u);

  // A chain that loops back to its start after two clusters: two clusters, then a read error.
  Bytes loop = good;
  const std::uint32_t first = ClusterOf(loop, big);
  SetFat(loop, first + 1, first);
  std::string got;
  EXPECT_EQ(View(loop).ReadAll("B:\\BIG.BIN", got), kDosAccessDenied);
  EXPECT_EQ(got, expectedBig.substr(0, 2048));

  // Cross-linked: ZEBRA.TXT starts in README's cluster; each reads its own size from there.
  Bytes cross = good;
  Put16(cross, zebra + 26, static_cast<std::uint16_t>(ClusterOf(cross, readme)));
  View crossView(cross);
  EXPECT_EQ(crossView.ReadAll("B:\\ZEBRA.TXT", got), kDosOk);
  EXPECT_EQ(got, "readme ");
  EXPECT_EQ(crossView.ReadAll("B:\\README.TXT", got), kDosOk);
  EXPECT_EQ(got, "readme of the disk\r\n");

  // A size beyond the chain: the chain's bytes, then a read error; the size shown as stored.
  Bytes longer = good;
  Put32(longer, readme + 28, 100000);
  View longerView(longer);
  EXPECT_EQ(longerView.ReadAll("B:\\README.TXT", got), kDosAccessDenied);
  EXPECT_EQ(got.size(), 1024u);
  FindRecord record{};
  ASSERT_EQ(longerView.dos->FindFirst("B:\\README.TXT", 0x27, record), kDosOk);
  ASSERT_EQ(longerView.dos->LoadDetails(record), kDosOk);
  EXPECT_EQ(record.size, 100000u);

  // A first cluster out of range, a free cluster inside a chain: nothing read past them.
  Bytes outside = good;
  Put16(outside, big + 26, 0xFF0);
  EXPECT_EQ(View(outside).ReadAll("B:\\BIG.BIN", got), kDosAccessDenied);
  EXPECT_EQ(got, "");
  Bytes freed = good;
  SetFat(freed, first + 2, 0);
  EXPECT_EQ(View(freed).ReadAll("B:\\BIG.BIN", got), kDosAccessDenied);
  EXPECT_EQ(got, expectedBig.substr(0, 3072));

  // An image cut short: what lies before the cut is read, the rest is a read error.
  Bytes cut(good.begin(), good.begin() + static_cast<long>(kData + (first - 2 + 5) * kSector));
  EXPECT_EQ(View(cut).ReadAll("B:\\BIG.BIN", got), kDosAccessDenied);
  EXPECT_EQ(got, expectedBig.substr(0, 5 * 1024));
}

TEST_F(DiskImage_, AnIbmPcDiskGivesTheVolumesOfItsMbr) {
  const Bytes volume = Load("part2.img");
  Bytes disk(63 * 512, 0);
  // One FAT16 entry at sector 63, one of another system that is passed by.
  disk[0x1BE + 4] = 0x06;
  Put32(disk, 0x1BE + 8, 63);
  Put32(disk, 0x1BE + 12, static_cast<std::uint32_t>(volume.size() / 512));
  disk[0x1CE + 4] = 0x83;
  Put32(disk, 0x1CE + 8, 1);
  disk[510] = 0x55;
  disk[511] = 0xAA;
  disk.insert(disk.end(), volume.begin(), volume.end());
  std::string why;
  std::unique_ptr<DiskImage> image = DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(disk)), why);
  ASSERT_TRUE(image) << why;
  ASSERT_EQ(image->Volumes().size(), 1u);
  EXPECT_EQ(image->Volumes()[0].slot, 1);
  EXPECT_EQ(image->Volumes()[0].volume.Label(), "PART2      ");
}

TEST_F(DiskImage_, AFloppyWithoutABpbIsReadByItsGeometry) {
  Bytes image = Load("floppy.fdi");
  std::memset(&image[4096 + 3], 0, 59);  // the BPB and the extended BPB
  std::string why;
  std::unique_ptr<DiskImage> disk = DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image)), why);
  ASSERT_TRUE(disk) << why;
  EXPECT_EQ(disk->Volumes()[0].volume.Clusters(), 1221u);
  EXPECT_EQ(disk->Volumes()[0].volume.Label(), "PC98TEST   ");
  // A bare volume without one is no FAT disk: its size is no floppy's.
  Bytes bare = Load("part2.img");
  std::memset(&bare[3], 0, 59);
  EXPECT_FALSE(DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(bare)), why));
}

TEST_F(DiskImage_, APartitionOutsideTheDiskIsPassedBy) {
  Bytes image = Load("hd.nhd");
  // The second entry (at 512 + 512 + 32) starts at cylinder 60000.
  Put16(image, 512 + 512 + 32 + 10, 60000);
  std::string why;
  std::unique_ptr<DiskImage> disk = DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image)), why);
  ASSERT_TRUE(disk) << why;
  EXPECT_EQ(disk->Volumes().size(), 1u);
  // Both outside: a hard disk without a FAT partition.
  Put16(image, 512 + 512 + 10, 60000);
  EXPECT_FALSE(DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image)), why));
  EXPECT_NE(why.find("NHD image without a FAT volume"), std::string::npos) << why;
}

TEST_F(DiskImage_, AWalkPassesDirectoryLoopsByAndNamesThemAtTheEnd) {
  Bytes image = Load("vol.img");
  const std::uint32_t deep = ClusterOf(image, EntryAt(image, "DEEP       "));
  const std::size_t l1 = EntryAt(image, "L1         ", deep);
  const std::uint32_t l1Cluster = ClusterOf(image, l1);
  // L1's subdirectory L2 leads back to DEEP.
  Put16(image, EntryAt(image, "L2         ", l1Cluster) + 26, static_cast<std::uint16_t>(deep));
  FinderRun run(image, {"-O", "B:*.*"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> paths = run.Paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "B:\\DOS\\FORMAT.EXE"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "B:\\ソフト\\能力.TXT"), paths.end());
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "B:\\DEEP\\L1\\L2\\L3\\L4\\BOTTOM.TXT"), paths.end());
  EXPECT_EQ(run.machine->ErrorLines(),
            std::vector<std::string>{"venko: could not read 1 folder; the first is B:\\DEEP\\L1\\L2"});
}

// A directory whose chain breaks off after its first cluster: its entries there are walked,
// and the folder is named at the end as one that could not be read whole.
TEST_F(DiskImage_, ADirectoryThatBreaksOffIsWalkedAsFarAsItGoesAndNamed) {
  Bytes image = Load("vol.img");
  const std::uint32_t deep = ClusterOf(image, EntryAt(image, "DEEP       "));
  // Its free slots marked deleted, so the directory goes on past its first cluster, into a
  // bad cluster where the next one should be.
  const std::size_t start = kData + (deep - 2) * kSector;
  for (std::size_t at = start; at < start + kSector; at += 32) {
    if (image[at] == 0) image[at] = 0xE5;
  }
  SetFat(image, deep, 0xFF7);
  FinderRun run(image, {"-O", "B:*.*"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> paths = run.Paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "B:\\DEEP\\L1\\L2\\L3\\L4\\BOTTOM.TXT"), paths.end());
  EXPECT_EQ(run.machine->ErrorLines(),
            std::vector<std::string>{"venko: could not read 1 folder; the first is B:\\DEEP"});
}

// Directories that share clusters (a cross-linked tree): each is walked through its first
// entry only, so the walk stays as long as the disk's directories; a second subdirectory of
// the same name is not given at all (a path reaches only the first).
TEST_F(DiskImage_, SharedDirectoriesAreWalkedOnce) {
  Bytes image = Load("vol.img");
  const std::size_t dos = EntryAt(image, "DOS        ");
  std::size_t end = kRoot;
  while (image[end] != 0) end += 32;
  for (const char* name : {"DUP1       ", "DUP2       ", "DOS        "}) {
    std::memcpy(&image[end], &image[dos], 32);
    std::memcpy(&image[end], name, 11);
    end += 32;
  }
  // DOS holds ten more entries leading back into itself under other names.
  const std::uint32_t dosCluster = ClusterOf(image, dos);
  std::size_t at = kData + (dosCluster - 2) * kSector;
  while (image[at] != 0) at += 32;
  for (int k = 0; k < 10; ++k, at += 32) {
    std::memcpy(&image[at], &image[dos], 32);
    image[at] = static_cast<std::uint8_t>('A' + k);
  }
  FinderRun run(image, {"-O", "B:*.*"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> paths = run.Paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "B:\\DOS\\FORMAT.EXE"), 1);
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("FORMAT.EXE") != std::string::npos; }), 1);
  EXPECT_EQ(run.machine->ErrorLines(),
            std::vector<std::string>{"venko: could not read 12 folders; the first is B:\\DOS\\AOS"});
}

TEST_F(DiskImage_, HiddenAndSystemFilesOnlyWhereTheSearchAsksForThem) {
  const Bytes image = Load("vol.img");
  View view(image);
  auto names = [&](std::uint8_t mask) {
    std::vector<std::string> found;
    FindRecord record{};
    for (int r = view.dos->FindFirst("B:\\*.*", mask, record); r == kDosOk; r = view.dos->FindNext(record)) {
      found.push_back(record.name);
    }
    return found;
  };
  const std::vector<std::string> plain = names(0);
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "HIDDEN.DAT"), plain.end());
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "SYSTEM.DAT"), plain.end());
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "DOS"), plain.end());
  EXPECT_EQ(plain.front(), "ZEBRA.TXT");  // on-disk order, not sorted
  EXPECT_NE(std::find(plain.begin(), plain.end(), "RDONLY.TXT"), plain.end());
  const std::vector<std::string> all = names(kAttrHidden | kAttrSystem | kAttrDirectory);
  EXPECT_NE(std::find(all.begin(), all.end(), "HIDDEN.DAT"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "SYSTEM.DAT"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "DOS"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "PC98TEST"), all.end());  // the label is no file
  EXPECT_EQ(names(kAttrVolume), std::vector<std::string>{"PC98TEST   "});
  // "." and ".." of a subdirectory come as the disk has them.
  FindRecord record{};
  ASSERT_EQ(view.dos->FindFirst("B:\\DOS\\*.*", kAttrDirectory, record), kDosOk);
  EXPECT_STREQ(record.name, ".");
  // The name with the E5h lead byte comes back whole, and opens.
  std::string got;
  EXPECT_EQ(view.ReadAll(Sjis("B:\\蕁麻.TXT").c_str(), got), kDosOk);
  EXPECT_EQ(got, Sjis("蕁麻") + "\r\n");
  EXPECT_EQ(view.ReadAll(Sjis("B:\\ソフト\\能力.TXT").c_str(), got), kDosOk);
  DiskFree free{};
  ASSERT_EQ(view.dos->GetFreeSpace(1, &free), kDosOk);
  EXPECT_EQ(free.bytesPerSector * free.sectorsPerCluster * free.totalClusters, 1221u * 1024);
}

TEST_F(DiskImage_, ChildProgramsGetAReadOnlyHostFileRemovedAfterwards) {
  const Bytes image = Load("vol.img");
  View view(image);
  const std::string host = view.dos->HostPath("B:\\README.TXT");
  ASSERT_NE(host, "");
  EXPECT_EQ(FileBytes(host), "readme of the disk\r\n");
  struct stat st {};
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  const std::string sjisName = view.dos->HostPath(Sjis("B:\\蕁麻.TXT").c_str());
  EXPECT_EQ(sjisName.substr(sjisName.rfind('/')), "/FILE");
  EXPECT_EQ(view.dos->HostPath("B:\\DOS"), "");
  EXPECT_EQ(view.dos->HostPath("B:\\GONE.TXT"), "");
  view.dos->RemoveTemporaries();
  EXPECT_NE(stat(host.c_str(), &st), 0);
  EXPECT_NE(stat(host.substr(0, host.rfind('/')).c_str(), &st), 0);
}

// The copy and the delete on the script machine: out of an image the copy keeps bytes, date
// and time; into an image it is refused (a floppy image waits as a write-protected disk);
// a delete fails.
TEST_F(DiskImage_, CopiesAndDeletesOnTheScriptMachine) {
  setenv("TZ", "UTC", 1);
  SetLocalTimeZone();
  TempTree tree;
  tree.Folder("A");
  tree.Write("A/F.TXT", "f", UtcTime(1994, 3, 6));
  ScriptMachine machine({{0, DriveKind::kSasi, tree.Path("A")},
                         {1, DriveKind::kSasi, ImagePath("floppy.d88")},
                         {2, DriveKind::kFdd, ImagePath("floppy.fdi")}},
                        tree.Path("A"), {});
  venko::Run run(machine, InstalledBlock());
  SetEditingKeys(machine);
  BuildDriveTable(run);
  const std::string before = FileBytes(ImagePath("floppy.d88"));

  machine.TypeKeys("A:\\OUT\r");
  EXPECT_EQ(CopyFile(run, "B:\\BIG.BIN", "BIG.BIN", ""), CopyResult::kCopied);
  EXPECT_EQ(tree.Read("A/OUT/BIG.BIN").size(), 70000u);
  struct stat st {};
  ASSERT_EQ(stat(tree.Path("A/OUT/BIG.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, UtcTime(1996, 7, 8, 9, 10, 12));

  machine.TypeKeys("B:\\\r");
  EXPECT_NE(CopyFile(run, "A:\\F.TXT", "F.TXT", ""), CopyResult::kCopied);

  std::vector<std::string> rows;
  machine.AtVsync(machine.VsyncCount() + 3, [&](ScriptMachine& m) { rows.push_back(m.Screen().RowText(m.Screen().CursorRow())); });
  machine.AtVsync(machine.VsyncCount() + 6, [&](ScriptMachine& m) { m.TypeKeys("\x1b"); });
  machine.TypeKeys("C:\\\r");
  EXPECT_NE(CopyFile(run, "A:\\F.TXT", "F.TXT", ""), CopyResult::kCopied);
  EXPECT_EQ(rows, std::vector<std::string>{" Write Protected ..."});

  machine.TypeKeys("y");
  EXPECT_EQ(DeleteWithPrompt(run, "B:\\README.TXT"), DeleteResult::kFailed);
  EXPECT_TRUE(FileBytes(ImagePath("floppy.d88")) == before);
}

// Mutated images (bit flips, truncations, looping chains, junk in the metadata): every one
// opens or is refused, and a walk of what opens reads every directory and file without a
// crash, a hang or a read outside the bytes (the sanitizer builds check the last).
TEST_F(DiskImage_, TenThousandMutatedImages) {
  const Bytes good = Load("vol.img");
  Bytes image = good;
  std::mt19937 random(20);
  int opened = 0;
  for (int round = 0; round < 10000; ++round) {
    std::vector<std::pair<std::size_t, std::uint8_t>> undo;
    auto poke = [&](std::size_t at, std::uint8_t value) {
      undo.emplace_back(at, image[at]);
      image[at] = value;
    };
    std::size_t length = image.size();
    switch (round % 4) {
      case 0:  // bit flips in the boot sector, the FATs and the root
        for (int k = 0; k < 4; ++k) {
          const std::size_t at = random() % (kData + 4 * kSector);
          poke(at, static_cast<std::uint8_t>(image[at] ^ (1u << (random() % 8))));
        }
        break;
      case 1:  // a cut anywhere
        length = random() % image.size();
        break;
      case 2: {  // a FAT entry pointing back or elsewhere
        const std::uint32_t n = 2 + random() % 200, to = random() % 0x1000;
        for (std::size_t fat : {kFat1, kFat2}) {
          const std::size_t at = fat + n * 3 / 2;
          poke(at, n & 1 ? static_cast<std::uint8_t>((image[at] & 0x0F) | (to << 4)) : static_cast<std::uint8_t>(to));
          poke(at + 1, n & 1 ? static_cast<std::uint8_t>(to >> 4) : static_cast<std::uint8_t>((image[at + 1] & 0xF0) | (to >> 8)));
        }
        break;
      }
      default:  // junk bytes in directories (root and the first data clusters)
        for (int k = 0; k < 8; ++k) poke(kRoot + random() % (12 * kSector), static_cast<std::uint8_t>(random()));
        break;
    }
    std::string why;
    std::shared_ptr<DiskImage> disk =
        DiskImage::Open(std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(image.data(), length)), why);
    if (disk) {
      ++opened;
      ImageDosFiles dos({{1, DriveKind::kSasi, disk, 0}});
      std::vector<std::string> folders{"B:\\"};
      char buffer[8192];
      for (std::size_t f = 0; f < folders.size() && f < 200; ++f) {
        FindRecord record{};
        int r = dos.FindFirst((folders[f] + "*.*").c_str(), kAttrHidden | kAttrSystem | kAttrDirectory, record);
        for (int entries = 0; r == kDosOk && entries < 1000; r = dos.FindNext(record), ++entries) {
          const std::string name = record.name;
          if (name == "." || name == "..") continue;
          if (record.attribute & kAttrDirectory) {
            if (folders[f].size() + name.size() < 60) folders.push_back(folders[f] + name + "\\");
            continue;
          }
          int handle = -1;
          if (dos.OpenFound(record, &handle) != kDosOk) continue;
          std::uint32_t done = 0;
          for (int k = 0; k < 16 && dos.Read(handle, buffer, sizeof buffer, &done) == kDosOk && done > 0; ++k) {
          }
          dos.Close(handle);
        }
      }
    } else {
      EXPECT_FALSE(why.empty());
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) image[it->first] = it->second;
  }
  EXPECT_GT(opened, 1000);
}

}  // namespace
}  // namespace venko::testing
