// The DOS file services over real temporary folders.
#include "dos_view/posix_dos_files.h"
#include "script/script_dos_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "support/small_file_system.h"
#include "support/temp_tree.h"
#include "machine/dos_values.h"

namespace venko {
namespace {

using testing::SmallFileSystem;
using testing::TempTree;
using testing::UtcTime;

// Runs the DOS file services against real files in a temporary tree, mostly through PosixDosFiles
// with the tree as drive A:, and in two tests through ScriptDosFiles. A test lays out host files
// directly, calls the services with DOS paths, and then compares status codes, listings and what
// Content, Exists and Mode see on the host, which do not go through the services. Order matters,
// because a folder that has been listed is kept as a snapshot: a host change made behind the
// services' back shows up only once the listing is read anew. Checks that need the kernel to
// refuse access fork a child that becomes another user and reports by its exit code; without root
// they are skipped.
class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() {
    // The time tests compare DOS local times with UtcTime values, so local time must be UTC
    // whatever the machine is set to. The variable is in place before SetLocalTimeZone runs.
    setenv("TZ", "UTC", 1);
    SetLocalTimeZone();
  }

  // Each call gives a new object with no listings yet, so it sees all that was put on the host
  // before its first find. Drive 0 is A:. With no working folder given, the root of the drive is
  // used, and a relative path such as SUB\*.* then means A:\SUB\*.*.
  std::unique_ptr<PosixDosFiles> Dos(const std::string& working = "") {
    return std::make_unique<PosixDosFiles>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                           working.empty() ? tree.Root() : working);
  }

  // A stream creates no folders, so the parents of a name such as "d/x" have to come from
  // tree.File. The stream is a temporary and closes at the end of the statement: the bytes are on
  // the host before the next call looks at them.
  void Put(const std::string& relative, const std::string& content) {
    tree.File(relative);
    std::ofstream(tree.Path(relative), std::ios::binary) << content;
  }

  // A file that cannot be opened reads as an empty string too, so a comparison with "" does not
  // prove that the file exists.
  std::string Content(const std::string& relative) {
    std::ifstream in(tree.Path(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Uses lstat so that a link counts by itself: it exists even when its target is gone, and it is
  // gone once removed even though its target stays.
  bool Exists(const std::string& relative) {
    struct stat st;
    return lstat(tree.Path(relative).c_str(), &st) == 0;
  }

  // Follows links, so the mode of a link is that of its target. The path must exist, as the result
  // of stat is not looked at. The mask keeps the set-user-ID, set-group-ID and sticky bits beside
  // the nine permission bits, so a copy that wrongly kept 04000 would be noticed.
  mode_t Mode(const std::string& relative) {
    struct stat st;
    stat(tree.Path(relative).c_str(), &st);
    return st.st_mode & 07777;
  }

  // Collects names until the first status other than kDosOk. A find that fails and a find that
  // matches nothing both give an empty list, so tests that care about the reason call FindFirst
  // themselves. Taking the base class lets it serve both implementations.
  static std::vector<std::string> List(DosFiles& dos, const char* pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    FindRecord r{};
    for (int e = dos.FindFirst(pattern, mask, r); e == kDosOk; e = dos.FindNext(r)) names.push_back(r.name);
    return names;
  }

  TempTree tree;
};

using Names = std::vector<std::string>;

TEST_F(DosFilesTest, FindGivesVisibleNamesInOrderWithinTheMask) {
  Put("zeta.txt", "z");
  Put("alpha.c", "a");
  Put(".profile", "p");
  Put("CMakeLists.txt", "c");
  tree.Folder("sub");
  tree.Folder(".git");
  Put("sub/inner.c", "i");
  auto dos = Dos();
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    Names expected;
  };
  // Plain files match whatever these masks ask for, apart from the label; 0x02 adds hidden entries
  // and 0x10 adds folders. A leading dot means hidden, so .git needs both bits: 0x10 leaves it
  // out, 0x12 shows GIT~1. A pattern without a dot matches names without an extension, hence no
  // ZETA.TXT for "*". A folder below the root also gives "." and "..", the root does not.
  const Case cases[] = {
      {"*.*", 0x27, {"ALPHA.C", "CMAKEL~1.TXT", "PROFIL~1", "ZETA.TXT"}},
      {"*.*", 0x00, {"ALPHA.C", "CMAKEL~1.TXT", "ZETA.TXT"}},
      {"*.*", 0x10, {"ALPHA.C", "CMAKEL~1.TXT", "SUB", "ZETA.TXT"}},
      {"*.*", 0x12, {"ALPHA.C", "CMAKEL~1.TXT", "GIT~1", "PROFIL~1", "SUB", "ZETA.TXT"}},
      {"*.TXT", 0x27, {"CMAKEL~1.TXT", "ZETA.TXT"}},
      {"*", 0x37, {"GIT~1", "PROFIL~1", "SUB"}},
      {"A:\\SUB\\*.*", 0x10, {".", "..", "INNER.C"}},
      {"SUB\\*.*", 0x27, {"INNER.C"}},
      {"sub\\*.c", 0x37, {"INNER.C"}},
      {"*.*", 0x08, {}},  // the volume label alone: none on the host
      {"ALPHA.C", 0x00, {"ALPHA.C"}},
      {"NOPE\\*.*", 0x10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
    EXPECT_EQ(List(*dos, c.pattern, c.mask), c.expected);
  }
  // List hides why nothing came back, so the status is checked here: a missing folder or drive is
  // a path error, while an existing folder without a match is simply the end of the files.
  FindRecord r{};
  EXPECT_EQ(dos->FindFirst("NOPE\\*.*", 0x10, r), kDosPathNotFound);
  EXPECT_EQ(dos->FindFirst("*.XYZ", 0x10, r), kDosNoMoreFiles);
  EXPECT_EQ(dos->FindFirst("Q:\\*.*", 0x10, r), kDosPathNotFound);
}

TEST_F(DosFilesTest, EveryEntryIsReachedBackThroughItsName) {
  // Names chosen to collide or to resist conversion: three that differ in case alone, bytes that
  // are not valid UTF-8, and names that already look like aliases. LONGNA~1.TXT, for one, is a
  // real host name, so longname-a.txt must be given some other alias.
  const char* hosts[] = {
      "readme.txt", "README.TXT", "ReadMe.txt", "a.b.c.d", "very long name with blanks.text", ".hidden",
      "\xE8\xA1\xA8\xE7\xA4\xBA.txt",                              // 表示.txt
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D.txt",  // 日本語の名前.txt
      "caf\xC3\xA9.txt", "\xFF\xFE", "x[1].c", "x[2].c", "~1", "LONGNA~1.TXT", "longname-a.txt",
  };
  // Each file holds its own host name, so the bytes read through a DOS name tell which host file
  // was really reached.
  for (const char* h : hosts) Put(std::string("d/") + h, h);
  auto dos = Dos();
  Names names = List(*dos, "A:\\D\\*.*", 0x27);
  EXPECT_EQ(names.size(), std::size(hosts));
  std::set<std::string> hostsSeen;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string path = "A:\\D\\" + name;
    int handle = -1;
    ASSERT_EQ(dos->Open(path.c_str(), kOpenRead, &handle), kDosOk);
    // Zeroed and larger than the longest name in the table, so one read fetches the whole content.
    char buffer[64] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(dos->Read(handle, buffer, sizeof buffer, &got), kDosOk);
    EXPECT_EQ(dos->Close(handle), kDosOk);
    std::string host(buffer, got);
    // No host file may be reached twice. Together with the equal counts before and after the loop,
    // this proves that DOS names and host files pair off one to one.
    EXPECT_TRUE(hostsSeen.insert(host).second) << "reached twice: " << host;
    EXPECT_EQ(dos->HostPath(path.c_str()), tree.Path("d/" + host));
    std::uint8_t attribute = 0;
    EXPECT_EQ(dos->GetAttributes(path.c_str(), &attribute), kDosOk);
    // A dot at the start of the host name is what makes an entry hidden; its DOS alias no longer
    // shows the dot, so the test looks at the host name.
    EXPECT_EQ(attribute, kAttrArchive | (host[0] == '.' ? kAttrHidden : 0));
  }
  EXPECT_EQ(hostsSeen.size(), std::size(hosts));
  // Lower case, and the path through the current directory, reach the same files.
  ASSERT_EQ(dos->ChangeDirectory("d"), kDosOk);
  std::uint8_t attribute = 0;
  EXPECT_EQ(dos->GetAttributes("readme~1.txt", &attribute), kDosOk);
  // Of the three spellings, the host file that is already a valid upper-case DOS name keeps it;
  // the others are reached through aliases such as README~1.TXT.
  EXPECT_EQ(dos->HostPath("readme.txt"), tree.Path("d/README.TXT"));
}

TEST_F(DosFilesTest, TwoPassesOverOneFolderGiveTheSameEntries) {
  // Thirty names with the same beginning force aliases with two-digit numbers, which must come out
  // the same in both passes.
  for (int i = 0; i < 30; ++i) Put("w/file-with-long-name-" + std::to_string(i) + ".txt", "x");
  tree.Folder("w/sub");
  auto dos = Dos();
  Names files = List(*dos, "A:\\W\\*.*", 0x27);
  std::size_t cached = dos->Drives().Cache().CachedEntries();
  Names all = List(*dos, "A:\\W\\*.*", 0x10);
  // The second pass uses another mask, yet must be served from the listing the first one stored: a
  // changed count would mean the folder was taken in again under a second key.
  EXPECT_EQ(dos->Drives().Cache().CachedEntries(), cached);
  ASSERT_EQ(all.size(), files.size() + 3);  // ".", ".." and SUB
  all.erase(std::remove(all.begin(), all.end(), "SUB"), all.end());
  // "." and ".." come first in the listing, so skipping two leaves the files alone. The size
  // assertion above guarantees that there are two to skip.
  EXPECT_EQ(Names(all.begin() + 2, all.end()), files);
}

TEST_F(DosFilesTest, ListingsAreSnapshotsUntilForgotten) {
  Put("s/one.txt", "1");
  auto dos = Dos();
  EXPECT_EQ(List(*dos, "S\\*.*", 0), Names{"ONE.TXT"});
  Put("s/two.txt", "2");  // a change from outside the program
  // The new file is on the host but the stored listing is still used. Changes made through the
  // services are different: they show up in the next find without ForgetListings, as the delete
  // and create tests rely on.
  EXPECT_EQ(List(*dos, "S\\*.*", 0), Names{"ONE.TXT"});
  dos->ForgetListings();
  EXPECT_EQ(List(*dos, "S\\*.*", 0), (Names{"ONE.TXT", "TWO.TXT"}));
}

TEST_F(DosFilesTest, DeleteDuringAListingSkipsNothing) {
  for (const char* n : {"a", "b", "c", "d", "e"}) Put(std::string("l/") + n, n);
  auto dos = Dos();
  FindRecord r{};
  Names seen;
  for (int e = dos->FindFirst("L\\*.*", 0, r); e == kDosOk; e = dos->FindNext(r)) {
    seen.push_back(r.name);
    // Removes the current entry and the one the search would give next, the case in which a search
    // that kept a position in the live folder would step over something.
    if (seen.back() == "A") {
      EXPECT_EQ(dos->Delete("L\\B"), kDosOk);
      EXPECT_EQ(dos->Delete("L\\A"), kDosOk);
    }
    if (seen.back() == "B") {
      EXPECT_EQ(dos->LoadDetails(r), kDosFileNotFound);  // gone: nothing to read, nothing breaks
      EXPECT_EQ(r.size, 0u);
    }
  }
  // B is still given although it was deleted before its turn: a running search goes on over the
  // list it began with. The new find below starts from the changed folder.
  EXPECT_EQ(seen, (Names{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(List(*dos, "L\\*.*", 0), (Names{"C", "D", "E"}));
}

// The details of an entry say why they are missing: gone (passed by), or there but not to
// be read (counted by the walk).
TEST_F(DosFilesTest, DetailsThatCannotBeReadSayWhy) {
  Put("l/gone.txt", "g");
  Put("l/now_dir", "f");
  Put("l/kept.txt", "k");
  Put("noexec/hidden.txt", "h");
  auto dos = Dos();
  FindRecord r{};
  std::map<std::string, int> results;
  for (int e = dos->FindFirst("L\\*.*", 0, r); e == kDosOk; e = dos->FindNext(r)) {
    // True only on the first entry, so the folder has been listed and no details have been read
    // when the host is changed.
    if (results.empty()) {
      ASSERT_EQ(unlink(tree.Path("l/gone.txt").c_str()), 0);
      ASSERT_EQ(unlink(tree.Path("l/now_dir").c_str()), 0);
      ASSERT_EQ(mkdir(tree.Path("l/now_dir").c_str(), 0755), 0);
    }
    results[r.name] = dos->LoadDetails(r);
  }
  // A folder in the place of a listed file counts as gone, since the entry that was listed is no
  // longer there.
  EXPECT_EQ(results, (std::map<std::string, int>{{"GONE.TXT", kDosFileNotFound}, {"KEPT.TXT", kDosOk}, {"NOW_DIR", kDosFileNotFound}}));
  FindRecord none{};
  // A record that no find has filled belongs to no search, which is told apart from a file that is
  // missing.
  EXPECT_EQ(dos->LoadDetails(none), kDosInvalidHandle);

  // The kernel does not hold root to permission bits, so the denial has to be seen by another
  // user, and only root can become one.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // The other user must be able to pass through the root of the tree, or the find would fail there
  // and not at the folder under test.
  chmod(tree.Root().c_str(), 0755);
  chmod(tree.Path("noexec").c_str(), 0644);  // listed, but no entry may be looked at
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. The child leaves by _exit, so it runs neither the destructors of the fixture nor
    // the tests that follow, and each code names the step that failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    PosixDosFiles other({{0, DriveKind::kSasi, tree.Root()}}, tree.Root());
    FindRecord e{};
    if (other.FindFirst("NOEXEC\\*.*", 0x27, e) != kDosOk || std::string(e.name) != "HIDDEN.TXT") _exit(11);
    // A denied read must leave size and date at zero, so that the record does not look as if its
    // details were known.
    if (other.LoadDetails(e) != kDosAccessDenied || e.size != 0 || e.date != 0) _exit(12);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Put back before the assertion below, which may leave the test early.
  chmod(tree.Path("noexec").c_str(), 0755);
  // The exit code has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Opening the entry a find gave reads its details from the open file; where it fails the
// record is left as it was, so that LoadDetails and Open by path can go on as without it.
TEST_F(DosFilesTest, OpenFoundOpensTheListedFileAndLoadsItsDetails) {
  Put("l/a.lzh", "first");
  Put("l/fifo.lzh", "f");
  Put("l/gone.lzh", "g");
  Put("l/now_dir.lzh", "d");
  Put("l/other.lzh", "o");
  Put("l/ro.lzh", "read-only");
  Put("l/to_link.lzh", "t");
  ASSERT_EQ(symlink("a.lzh", tree.Path("l/link.lzh").c_str()), 0);
  ASSERT_EQ(chmod(tree.Path("l/ro.lzh").c_str(), 0444), 0);
  tree.Folder("l/sub");
  auto dos = Dos();
  FindRecord r{};
  struct Result {
    int status;
    std::string bytes;  // read through the handle
    std::uint32_t size;
    bool readOnly;
    // Lets the two maps be compared as a whole; a difference is then reported for all entries at
    // once.
    bool operator==(const Result&) const = default;
  };
  std::map<std::string, Result> results;
  for (int e = dos->FindFirst("L\\*.*", 0x37, r); e == kDosOk; e = dos->FindNext(r)) {
    if (results.empty()) {
      // Changes after the listing: gone, a FIFO and a folder in a file's place, another file.
      ASSERT_EQ(unlink(tree.Path("l/gone.lzh").c_str()), 0);
      ASSERT_EQ(unlink(tree.Path("l/fifo.lzh").c_str()), 0);
      // Opening a FIFO for reading normally waits for a writer, so an open that did not guard
      // against this would hang the test here.
      ASSERT_EQ(mkfifo(tree.Path("l/fifo.lzh").c_str(), 0644), 0);
      ASSERT_EQ(unlink(tree.Path("l/now_dir.lzh").c_str()), 0);
      ASSERT_EQ(mkdir(tree.Path("l/now_dir.lzh").c_str(), 0755), 0);
      Put("l/new.tmp", "the other file");
      // The rename puts a different file under the listed name. As it is a regular file as well,
      // it is opened, and its own 14 bytes are what the record must show.
      ASSERT_EQ(rename(tree.Path("l/new.tmp").c_str(), tree.Path("l/other.lzh").c_str()), 0);
      ASSERT_EQ(unlink(tree.Path("l/to_link.lzh").c_str()), 0);
      // The target is a device without an end. The entry was a plain file when it was listed, so
      // the open itself has to notice the link.
      ASSERT_EQ(symlink("/dev/zero", tree.Path("l/to_link.lzh").c_str()), 0);
    }
    int handle = -1;
    // The order inside the braces counts: initialisers are evaluated from left to right, so
    // OpenFound has run before the size and the attribute are taken from the record.
    Result result{dos->OpenFound(r, &handle), "", r.size, (r.attribute & kAttrReadOnly) != 0};
    if (result.status == kDosOk) {
      char buffer[64];
      std::uint32_t done = 0;
      EXPECT_EQ(dos->ReadAt(handle, 0, buffer, sizeof buffer, &done), kDosOk);
      result.bytes.assign(buffer, done);
      // Size and content both come from the opened file, so they agree even for OTHER.LZH, which
      // was replaced after the listing.
      EXPECT_EQ(dos->TrueSize(r), result.bytes.size());
      EXPECT_EQ(dos->LoadDetails(r), kDosOk);  // loaded already: nothing more to ask
      EXPECT_EQ(dos->Close(handle), kDosOk);
    } else {
      // On failure neither the handle nor the record may change: the handle keeps its -1 and the
      // date its zero.
      EXPECT_EQ(handle, -1) << r.name;
      EXPECT_EQ(r.date, 0u) << r.name;
    }
    results[r.name] = result;
  }
  // Two kinds of refusal: what is a link or was listed as a folder gives kDosAccessDenied, while a
  // listed file that is gone or has become a FIFO or a folder gives kDosFileNotFound. LINK.LZH is
  // refused although its target is a readable file.
  EXPECT_EQ(results, (std::map<std::string, Result>{{".", {kDosAccessDenied, "", 0, false}},
                                                    {"..", {kDosAccessDenied, "", 0, false}},
                                                    {"A.LZH", {kDosOk, "first", 5, false}},
                                                    {"FIFO.LZH", {kDosFileNotFound, "", 0, false}},
                                                    {"GONE.LZH", {kDosFileNotFound, "", 0, false}},
                                                    {"LINK.LZH", {kDosAccessDenied, "", 0, false}},
                                                    {"NOW_DIR.LZH", {kDosFileNotFound, "", 0, false}},
                                                    {"OTHER.LZH", {kDosOk, "the other file", 14, false}},
                                                    {"RO.LZH", {kDosOk, "read-only", 9, true}},
                                                    {"SUB", {kDosAccessDenied, "", 0, false}},
                                                    {"TO_LINK.LZH", {kDosAccessDenied, "", 0, false}}}));
  // A link goes the usual way: LoadDetails follows it (to a file, or to what is no file).
  std::map<std::string, int> links;
  for (int e = dos->FindFirst("L\\*.LZH", 0, r); e == kDosOk; e = dos->FindNext(r)) {
    if (std::string(r.name).find("LINK") != std::string::npos) links[r.name] = dos->LoadDetails(r);
  }
  EXPECT_EQ(links, (std::map<std::string, int>{{"LINK.LZH", kDosOk}, {"TO_LINK.LZH", kDosFileNotFound}}));

  // The date comes as LoadDetails gives it.
  FindRecord opened{}, loaded{};
  // Two separate searches for the same file, so that one record gets its details from OpenFound
  // and the other from LoadDetails.
  ASSERT_EQ(dos->FindFirst("L\\A.LZH", 0, opened), kDosOk);
  ASSERT_EQ(dos->FindFirst("L\\A.LZH", 0, loaded), kDosOk);
  int handle = -1;
  ASSERT_EQ(dos->OpenFound(opened, &handle), kDosOk);
  EXPECT_EQ(dos->Close(handle), kDosOk);
  ASSERT_EQ(dos->LoadDetails(loaded), kDosOk);
  // Compares just the fields a DOS program sees; the two records belong to different searches and
  // need not be equal as a whole.
  auto details = [](const FindRecord& f) {
    return std::tuple<int, int, std::uint32_t, int>{f.date, f.time, f.size, f.attribute};
  };
  EXPECT_EQ(details(opened), details(loaded));

  // No handle left: the record stays without details.
  std::vector<int> handles;
  while (dos->Open("L\\A.LZH", kOpenRead, &handle) == kDosOk) handles.push_back(handle);
  FindRecord full{};
  ASSERT_EQ(dos->FindFirst("L\\A.LZH", 0, full), kDosOk);
  // Reset, so that the -1 seen afterwards shows that OpenFound left it alone.
  handle = -1;
  EXPECT_EQ(dos->OpenFound(full, &handle), kDosTooManyOpenFiles);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(full.size, 0u);
  // The handles are freed before the last check, so that its error comes from the blank record and
  // not from the full table.
  for (int h : handles) dos->Close(h);
  FindRecord none{};
  EXPECT_EQ(dos->OpenFound(none, &handle), kDosInvalidHandle);
}

TEST_F(DosFilesTest, CreateWriteSeekReadClose) {
  auto dos = Dos();
  int h = -1;
  ASSERT_EQ(dos->Create("A:\\New.Txt", 0x20, &h), kDosOk);
  std::uint32_t done = 0, at = 0;
  EXPECT_EQ(dos->Write(h, "hello world", 11, &done), kDosOk);
  EXPECT_EQ(done, 11u);
  // Five back from the end of 11 bytes is offset 6, where "world" begins. The read that follows
  // asks for 16 bytes and gets the five that are left.
  EXPECT_EQ(dos->Seek(h, -5, kSeekEnd, &at), kDosOk);
  EXPECT_EQ(at, 6u);
  char buffer[16] = {};
  EXPECT_EQ(dos->Read(h, buffer, sizeof buffer, &done), kDosOk);
  EXPECT_EQ(std::string(buffer, done), "world");
  EXPECT_EQ(dos->Seek(h, 5, kSeekSet, &at), kDosOk);
  // The position is 5, so writing nothing cuts "hello world" down to "hello".
  EXPECT_EQ(dos->Write(h, "", 0, &done), kDosOk);  // no bytes: the file ends here
  EXPECT_EQ(dos->Seek(h, 0, 7, &at), kDosInvalidFunction);
  EXPECT_EQ(dos->Close(h), kDosOk);
  // Once closed, the number is no longer valid for any call, a second Close included.
  EXPECT_EQ(dos->Close(h), kDosInvalidHandle);
  EXPECT_EQ(dos->Read(h, buffer, 1, &done), kDosInvalidHandle);
  EXPECT_EQ(Content("New.Txt"), "hello");  // the name as the program spelled it
  EXPECT_EQ(List(*dos, "*.*", 0), Names{"NEW.TXT"});

  ASSERT_EQ(dos->Open("NEW.TXT", kOpenReadWrite, &h), kDosOk);
  // Opening does not truncate, unlike Create: one byte written at offset 0 turns "hello" into
  // "Jello".
  EXPECT_EQ(dos->Write(h, "J", 1, &done), kDosOk);
  EXPECT_EQ(dos->Close(h), kDosOk);
  EXPECT_EQ(Content("New.Txt"), "Jello");
  EXPECT_EQ(dos->Open("NEW.TXT", 3, &h), kDosInvalidAccess);
  EXPECT_EQ(dos->Open("MISSING.TXT", kOpenRead, &h), kDosFileNotFound);
  EXPECT_EQ(dos->Open("NOWHERE\\X.TXT", kOpenRead, &h), kDosPathNotFound);
  // A wildcard cannot be part of a name to create; it is refused as a bad path and no file is
  // made.
  EXPECT_EQ(dos->Create("BAD*.TXT", 0, &h), kDosPathNotFound);
  // A long name is cut to 8.3 as DOS parses it, so it is found again under what was given.
  ASSERT_EQ(dos->Create("longfilename.text", 0, &h), kDosOk);
  dos->Close(h);
  // Eight letters of the name and three of the extension are kept, in the case they were given:
  // longfilename.text becomes longfile.tex. The open below is cut in the same way and so finds it.
  EXPECT_TRUE(Exists("longfile.tex"));
  EXPECT_EQ(dos->Open("LONGFILENAME.TEXT", kOpenRead, &h), kDosOk);
  dos->Close(h);
}

TEST_F(DosFilesTest, CreateThroughAnAliasTruncatesTheHostFile) {
  Put("longfilename.txt", "old content");
  auto dos = Dos();
  int h = -1;
  // The alias must lead to the existing long name. Were it taken literally, a second file named
  // LONGFI~1.TXT would appear and the old content would stay.
  ASSERT_EQ(dos->Create("LONGFI~1.TXT", 0, &h), kDosOk);
  dos->Close(h);
  EXPECT_EQ(Content("longfilename.txt"), "");
  EXPECT_EQ(List(*dos, "*.*", 0), Names{"LONGFI~1.TXT"});
}

TEST_F(DosFilesTest, OpenHandlesAreLimited) {
  Put("f", "x");
  auto dos = Dos();
  std::vector<int> handles;
  int h = -1;
  while (dos->Open("F", kOpenRead, &h) == kDosOk) handles.push_back(h);
  // The loop above ends at the first refusal, so the number of handles collected is the limit
  // itself.
  EXPECT_EQ(handles.size(), static_cast<std::size_t>(PosixDosFiles::kMaxOpenFiles));
  EXPECT_EQ(dos->Open("F", kOpenRead, &h), kDosTooManyOpenFiles);
  for (int handle : handles) EXPECT_EQ(dos->Close(handle), kDosOk);
}

TEST_F(DosFilesTest, DeleteAndRename) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  Put("ro.txt", "r");
  chmod(tree.Path("ro.txt").c_str(), 0444);
  Put("dir/inner.txt", "i");
  Put("other/x", "x");
  tree.Folder("b");
  auto dos = Dos();
  struct Case {
    const char* from;
    const char* to;
    int result;
  };
  // The cases run in order on one tree. The refused renames must leave A.TXT and DIR where they
  // were, because later cases rename them successfully. C: is not mounted, yet the difference of
  // drives is what gets reported.
  const Case renames[] = {
      {"A.TXT", "B.TXT", kDosAccessDenied},     // the target exists
      {"A.TXT", "C:\\C.TXT", kDosNotSameDevice},
      {"MISSING", "Z", kDosFileNotFound},
      {"DIR", "OTHER\\DIR", kDosAccessDenied},  // folders are renamed, not moved
      {"A.TXT", "NOPE\\A.TXT", kDosPathNotFound},
      {"A.TXT", "OTHER\\Moved.txt", kDosOk},
      {"DIR", "Folder", kDosOk},
  };
  for (const Case& c : renames) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(dos->Rename(c.from, c.to), c.result);
  }
  EXPECT_EQ(Content("other/Moved.txt"), "a");
  EXPECT_EQ(Content("Folder/inner.txt"), "i");
  // The renamed folder must be listed under its new name at once, and the listing kept for the old
  // name must be gone.
  EXPECT_EQ(List(*dos, "FOLDER\\*.*", 0), Names{"INNER.TXT"});
  EXPECT_EQ(List(*dos, "DIR\\*.*", 0), Names{});

  // Also run in order: the second delete of B.TXT finds nothing. B is a folder, which Delete
  // refuses. "*.TXT" is not expanded; RO.TXT would match it, but the answer is that there is no
  // such file.
  const std::pair<const char*, int> deletes[] = {
      {"B.TXT", kDosOk}, {"B.TXT", kDosFileNotFound}, {"RO.TXT", kDosAccessDenied},
      {"B", kDosAccessDenied}, {"NOPE\\X", kDosPathNotFound}, {"*.TXT", kDosFileNotFound},
  };
  for (auto [path, result] : deletes) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos->Delete(path), result);
  }
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_TRUE(Exists("ro.txt"));
  EXPECT_EQ(List(*dos, "*.*", 0x10), (Names{"B", "FOLDER", "OTHER", "RO.TXT"}));
}

// A link to a file is shown as its target, but deleting it, or clearing its read-only bit on
// the way, never touches the target.
TEST_F(DosFilesTest, ALinkIsDeletedItselfAndItsTargetKeepsItsMode) {
  Put("target.txt", "keep");
  chmod(tree.Path("target.txt").c_str(), 0444);
  ASSERT_EQ(symlink("target.txt", tree.Path("link.txt").c_str()), 0);
  auto dos = Dos();
  std::uint8_t attribute = 0;
  ASSERT_EQ(dos->GetAttributes("LINK.TXT", &attribute), kDosOk);
  // The attribute comes from the target's mode 0444, as a link is shown as the file it leads to.
  EXPECT_TRUE(attribute & kAttrReadOnly);
  // Reports success, but changes no mode: applied to the link, chmod would have changed the
  // target.
  EXPECT_EQ(dos->SetAttributes("LINK.TXT", kAttrArchive), kDosOk);
  EXPECT_EQ(Mode("target.txt"), 0444u);
  EXPECT_EQ(dos->Delete("LINK.TXT"), kDosOk);
  EXPECT_FALSE(Exists("link.txt"));
  EXPECT_EQ(Content("target.txt"), "keep");
  EXPECT_EQ(Mode("target.txt"), 0444u);
  // Deleting the target under its own name is refused, as it is still read-only. The link could go
  // although it was shown as read-only too.
  EXPECT_EQ(dos->Delete("TARGET.TXT"), kDosAccessDenied);
}

// Deleting with the attributes removes a read-only file without ever changing a mode: a
// removal that fails (here a read-only folder, as an ordinary user) leaves the file as it was,
// and an entry swapped for a link since it was listed loses the link, never its target's mode.
TEST_F(DosFilesTest, DeletingWithTheAttributesChangesNoMode) {
  Put("ro.txt", "r");
  chmod(tree.Path("ro.txt").c_str(), 0444);
  Put("swap.txt", "s");
  chmod(tree.Path("swap.txt").c_str(), 0444);
  // A second tree that no drive covers, so a changed mode there could come only from following the
  // link.
  TempTree outside;
  outside.File("target.txt");
  chmod(outside.Path("target.txt").c_str(), 0444);
  auto dos = Dos();
  // The plain delete honours the read-only state; the call after it removes the same file without
  // clearing that state first.
  EXPECT_EQ(dos->Delete("RO.TXT"), kDosAccessDenied);
  EXPECT_EQ(dos->DeleteWithAttributes("RO.TXT"), kDosOk);
  EXPECT_FALSE(Exists("ro.txt"));

  // Listed as a file, then swapped for a link to a file outside the drive.
  std::uint8_t attribute = 0;
  ASSERT_EQ(dos->GetAttributes("SWAP.TXT", &attribute), kDosOk);
  ASSERT_EQ(unlink(tree.Path("swap.txt").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path("target.txt").c_str(), tree.Path("swap.txt").c_str()), 0);
  // Succeeds without following the link that has taken the file's place; the mode of the target is
  // checked below.
  EXPECT_EQ(dos->SetAttributes("SWAP.TXT", kAttrArchive), kDosOk);
  EXPECT_EQ(dos->DeleteWithAttributes("SWAP.TXT"), kDosOk);
  EXPECT_FALSE(Exists("swap.txt"));
  struct stat st;
  ASSERT_EQ(stat(outside.Path("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Root removes files from any folder; the kernel refuses only another user.
  tree.Folder("locked");
  Put("locked/ro.txt", "r");
  chmod(tree.Path("locked/ro.txt").c_str(), 0444);
  // Removing a file needs write permission on its folder, not on the file. Without it the removal
  // fails, and the file's own mode must then still be 0444.
  chmod(tree.Path("locked").c_str(), 0555);
  chmod(tree.Root().c_str(), 0755);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    PosixDosFiles other({{0, DriveKind::kSasi, tree.Root()}}, tree.Root());
    if (other.DeleteWithAttributes("LOCKED\\RO.TXT") != kDosAccessDenied) _exit(11);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Checked after the child has ended. An implementation that first made the file writable and
  // then failed to remove it would show 0644 or the like here.
  EXPECT_EQ(Mode("locked/ro.txt"), 0444u);
  chmod(tree.Path("locked").c_str(), 0755);
}

// Nothing that writes follows a link at the last component: a write open and a create over
// a link are refused, and the file the link points to keeps its data and its mode.
TEST_F(DosFilesTest, NoWriteGoesThroughALink) {
  Put("target.txt", "keep");
  // The target is writable, so the refusals below can only come from the link.
  chmod(tree.Path("target.txt").c_str(), 0644);
  ASSERT_EQ(symlink("target.txt", tree.Path("link.txt").c_str()), 0);
  auto dos = Dos();
  int h = -1;
  EXPECT_EQ(dos->Open("LINK.TXT", kOpenWrite, &h), kDosAccessDenied);
  EXPECT_EQ(dos->Open("LINK.TXT", kOpenReadWrite, &h), kDosAccessDenied);
  EXPECT_EQ(dos->Create("LINK.TXT", 0, &h), kDosAccessDenied);
  ASSERT_EQ(dos->Open("LINK.TXT", kOpenRead, &h), kDosOk);  // read the usual way
  dos->Close(h);
  // Accepted but without effect on the target, whose mode is still 0644 at the end.
  EXPECT_EQ(dos->SetAttributes("LINK.TXT", kAttrReadOnly), kDosOk);
  EXPECT_EQ(Content("target.txt"), "keep");
  EXPECT_EQ(Mode("target.txt"), 0644u);
}

// A copy made beside its destination gets its source's permission bits and the owner's
// read and write bits, narrowed by the umask, and no more than those of a file it replaces.
TEST_F(DosFilesTest, ACopyIsNeverWiderThanItsSource) {
  struct Case {
    mode_t source;
    mode_t umask;
    int replaced;  // the mode of the file replaced, or -1 for a new name
    mode_t copy;
  };
  // The expected mode is the source's permission bits with 0600 added, less the umask, and less
  // what a replaced file did not allow. So 0444 becomes 0644, 0666 under 022 becomes 0644, and
  // 0644 over a 0600 file becomes 0600. Set-user-ID is dropped: 04755 gives 0755.
  const Case cases[] = {
      {0600, 022, -1, 0600}, {0640, 022, -1, 0640}, {0755, 022, -1, 0755}, {0666, 022, -1, 0644},
      {0644, 077, -1, 0600}, {0444, 022, -1, 0644}, {0044, 022, -1, 0644}, {0600, 022, 0644, 0600}, {0644, 022, 0600, 0600},
      {04755, 022, -1, 0755},
  };
  // The unfinished file may be held without a name or under a temporary one, and both ways must
  // give the same modes.
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.replaced) + (unnamed ? " unnamed" : " named"));
      // What the previous case left would otherwise count as a file to be replaced and narrow the
      // mode.
      std::filesystem::remove(tree.Path("DST.TXT"));
      Put("SRC.TXT", "data");
      chmod(tree.Path("SRC.TXT").c_str(), c.source);
      if (c.replaced >= 0) {
        Put("DST.TXT", "old");
        chmod(tree.Path("DST.TXT").c_str(), static_cast<mode_t>(c.replaced));
      }
      auto dos = Dos();
      dos->Handles().SetUnnamedFilesAllowed(unnamed);
      // The umask belongs to the whole process. It is set after the source and the old file have
      // their modes, and put back as soon as the copy is in place.
      mode_t before = umask(c.umask);
      int from = -1, to = -1;
      ASSERT_EQ(dos->Open("SRC.TXT", kOpenRead, &from), kDosOk);
      // The source handle is passed along so that the new file can take its mode from it; without
      // it there would be nothing to copy the permissions from.
      ASSERT_EQ(dos->CreateBeside("DST.TXT", &to, from), kDosOk);
      std::uint64_t done = 0;
      // Asks for more than the four bytes there are: the copy ends with the source and still
      // reports success.
      ASSERT_EQ(dos->CopyBytes(from, to, 100, &done), kDosOk);
      EXPECT_EQ(dos->PutInPlace(to, c.replaced >= 0), kDosOk);
      dos->Close(from);
      umask(before);
      EXPECT_EQ(Content("DST.TXT"), "data");
      EXPECT_EQ(Mode("DST.TXT"), c.copy);
    }
  }
}

// A file made beside its destination has no name until it is complete; discarded, it leaves
// nothing; put in place it takes a free name, or replaces the old file in one step.
TEST_F(DosFilesTest, AFileBesideItsDestinationTakesItsPlaceOnlyWhenComplete) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    std::filesystem::remove_all(tree.Path("dir"));
    // Clears what the first round left. In that round the files do not exist yet, and neither call
    // does anything.
    for (const char* f : {"old.txt", "ro.txt", "NEW.TXT"}) {
      chmod(tree.Path(f).c_str(), 0644);
      std::filesystem::remove(tree.Path(f));
    }
    Put("old.txt", "old data");
    chmod(tree.Path("old.txt").c_str(), 0640);
    Put("ro.txt", "read-only");
    chmod(tree.Path("ro.txt").c_str(), 0444);
    tree.Folder("dir");
    auto dos = Dos();
    dos->Handles().SetUnnamedFilesAllowed(unnamed);
    // The mask includes hidden and system entries and folders, so a temporary file in the folder
    // could not escape the comparison.
    const Names before = List(*dos, "*.*", 0x16);
    std::uint32_t done = 0;

    // Discarded: nothing is left, not even a hidden file.
    int h = -1;
    ASSERT_EQ(dos->CreateBeside("NEW.TXT", &h), kDosOk);
    ASSERT_EQ(dos->Write(h, "partial", 7, &done), kDosOk);
    // Closing a file that was not put in place is what discards it.
    EXPECT_EQ(dos->Close(h), kDosOk);
    EXPECT_EQ(List(*dos, "*.*", 0x16), before);

    // A free name is taken.
    ASSERT_EQ(dos->CreateBeside("NEW.TXT", &h), kDosOk);
    ASSERT_EQ(dos->Write(h, "new", 3, &done), kDosOk);
    // Asked of the host and not of the services: the name must not exist while the data is still
    // being written.
    EXPECT_FALSE(Exists("NEW.TXT"));
    EXPECT_EQ(dos->PutInPlace(h, false), kDosOk);
    EXPECT_EQ(Content("NEW.TXT"), "new");
    // PutInPlace has already given up the handle, so the caller must not use or close it again.
    EXPECT_EQ(dos->Close(h), kDosInvalidHandle);

    // An existing file is replaced only when asked for, and stays whole until then.
    ASSERT_EQ(dos->CreateBeside("OLD.TXT", &h), kDosOk);
    ASSERT_EQ(dos->Write(h, "replacement", 11, &done), kDosOk);
    EXPECT_EQ(Content("old.txt"), "old data");
    // A refusal ends this file as well: no Close follows, and the next attempt starts over with
    // CreateBeside. The count of host entries at the end shows that nothing of the refused file
    // stayed behind.
    EXPECT_EQ(dos->PutInPlace(h, false), kDosFileExists);
    EXPECT_EQ(Content("old.txt"), "old data");
    ASSERT_EQ(dos->CreateBeside("OLD.TXT", &h), kDosOk);
    ASSERT_EQ(dos->Write(h, "replacement", 11, &done), kDosOk);
    EXPECT_EQ(dos->PutInPlace(h, true), kDosOk);
    EXPECT_EQ(Content("old.txt"), "replacement");  // under its own host spelling
    // No source handle was given, and the new file has the 0640 of the one it replaced.
    EXPECT_EQ(Mode("old.txt"), 0640u);

    // A read-only file and a folder are never replaced.
    for (const char* name : {"RO.TXT", "DIR"}) {
      SCOPED_TRACE(name);
      // Creating beside them succeeds, as nothing is replaced yet. The refusal comes from
      // PutInPlace, even when replacing is asked for.
      ASSERT_EQ(dos->CreateBeside(name, &h), kDosOk);
      ASSERT_EQ(dos->Write(h, "x", 1, &done), kDosOk);
      EXPECT_EQ(dos->PutInPlace(h, true), kDosAccessDenied);
    }
    EXPECT_EQ(Content("ro.txt"), "read-only");
    EXPECT_EQ(List(*dos, "*.*", 0x16), (Names{"DIR", "NEW.TXT", "OLD.TXT", "RO.TXT"}));
    EXPECT_EQ(dos->CreateBeside("NOPE\\X.TXT", &h), kDosPathNotFound);
    // Nothing temporary is left on the host either.
    std::size_t hostEntries = 0;
    // Counted by the host itself, so that no rule of the DOS listing can hide a leftover. The four
    // are dir, NEW.TXT, old.txt and ro.txt.
    for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) hostEntries += entry.exists() ? 1 : 0;
    EXPECT_EQ(hostEntries, 4u);
  }
}

// A link in the destination's place is replaced by the new file; what it pointed to stays.
TEST_F(DosFilesTest, ALinkInTheDestinationsPlaceIsReplacedNotWrittenThrough) {
  Put("target.txt", "elsewhere");
  ASSERT_EQ(symlink("target.txt", tree.Path("link.txt").c_str()), 0);
  auto dos = Dos();
  int h = -1;
  std::uint32_t done = 0;
  // Create refuses a link in this place. Here it is allowed, because the data goes to a new file
  // and the link merely loses its name to it.
  ASSERT_EQ(dos->CreateBeside("LINK.TXT", &h), kDosOk);
  ASSERT_EQ(dos->Write(h, "copy", 4, &done), kDosOk);
  EXPECT_EQ(dos->PutInPlace(h, true), kDosOk);
  struct stat st;
  // lstat, as stat would follow a link that was still there and report a regular file either way.
  ASSERT_EQ(lstat(tree.Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Content("link.txt"), "copy");
  EXPECT_EQ(Content("target.txt"), "elsewhere");
}

TEST_F(DosFilesTest, SameFileSeesThroughDrivesAliasesCaseAndLinks) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  Put("Long file name.txt", "l");
  ASSERT_EQ(link(tree.Path("a.txt").c_str(), tree.Path("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("b.txt", tree.Path("soft.txt").c_str()), 0);
  // Both drives show the same folder, so one host file has two DOS paths. Comparing the paths as
  // text would take them for different files.
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kSasi, tree.Root()}}, tree.Root());
  EXPECT_TRUE(dos.SameFile("A:\\A.TXT", "B:\\A.TXT"));
  EXPECT_TRUE(dos.SameFile("A:\\A.TXT", "a:\\a.txt"));
  // Two names for one file on the host: neither name is a link to the other, so the files
  // themselves have to be compared.
  EXPECT_TRUE(dos.SameFile("A:\\A.TXT", "A:\\HARD.TXT"));
  EXPECT_TRUE(dos.SameFile("A:\\B.TXT", "B:\\SOFT.TXT"));
  EXPECT_TRUE(dos.SameFile("A:\\LONGFI~1.TXT", "B:\\LONGFI~1.TXT"));
  EXPECT_FALSE(dos.SameFile("A:\\A.TXT", "A:\\B.TXT"));
  EXPECT_FALSE(dos.SameFile("A:\\A.TXT", "A:\\MISSING.TXT"));
}

TEST_F(DosFilesTest, TrueSizesAndTheCopyOfBytes) {
  // Three blocks of 1 MiB and seven bytes over, so that the end of the file falls on no round
  // boundary.
  const std::string data(3 * 1024 * 1024 + 7, 'd');
  Put("src.bin", data);
  // A file larger than 4 GiB, sparse, keeps its true length.
  {
    int fd = open(tree.Path("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data. 5 GiB is 5368709120, more than the 4294967295 that 32
    // bits can count, so a size cut to 32 bits would be noticed.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
  }
  auto dos = Dos();
  int big = -1;
  ASSERT_EQ(dos->Open("BIG.BIN", kOpenRead, &big), kDosOk);
  std::uint64_t size = 0;
  EXPECT_EQ(dos->GetFileSize(big, &size), kDosOk);
  EXPECT_EQ(size, 5ULL << 30);
  dos->Close(big);

  std::uint64_t free = 0;
  EXPECT_EQ(dos->GetFreeBytes(0, &free), kDosOk);
  DiskFree capped{};
  ASSERT_EQ(dos->GetFreeSpace(0, &capped), kDosOk);
  // At least, not equal: the DOS figures are capped and in whole clusters. The cast comes first so
  // that the product is worked out in 64 bits.
  EXPECT_GE(free, std::uint64_t{capped.freeClusters} * capped.sectorsPerCluster * capped.bytesPerSector);
  EXPECT_EQ(dos->GetFreeBytes(5, &free), kDosInvalidDrive);

  int in = -1, out = -1;
  ASSERT_EQ(dos->Open("SRC.BIN", kOpenRead, &in), kDosOk);
  ASSERT_EQ(dos->Create("DST.BIN", 0, &out), kDosOk);
  std::uint64_t done = 0;
  // Each copy goes on from where the last left both files: first 1048576 bytes, then the remaining
  // 2097159 although far more is asked for, then none. Reaching the end of the source is no error.
  EXPECT_EQ(dos->CopyBytes(in, out, 1024 * 1024, &done), kDosOk);
  EXPECT_EQ(done, 1024u * 1024u);
  EXPECT_EQ(dos->CopyBytes(in, out, 1ULL << 40, &done), kDosOk);
  EXPECT_EQ(done, data.size() - 1024 * 1024);
  EXPECT_EQ(dos->CopyBytes(in, out, 10, &done), kDosOk);
  EXPECT_EQ(done, 0u);
  dos->Close(in);
  dos->Close(out);
  EXPECT_EQ(Content("DST.BIN"), data);
}

TEST_F(DosFilesTest, AFullDiskStopsTheCopyOfBytes) {
  tree.Folder("small");
  SmallFileSystem small(tree.Path("small"), 256 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  // Four times what the small file system holds, so the copy has to run out of room partway.
  Put("src.bin", std::string(1024 * 1024, 's'));
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kSasi, tree.Path("small")}}, tree.Root());
  int in = -1, out = -1;
  ASSERT_EQ(dos.Open("A:\\SRC.BIN", kOpenRead, &in), kDosOk);
  ASSERT_EQ(dos.CreateBeside("B:\\DST.BIN", &out), kDosOk);
  std::uint64_t done = 0;
  EXPECT_EQ(dos.CopyBytes(in, out, 1ULL << 30, &done), kDosDiskFull);
  // The count tells how far the copy came before the disk was full.
  EXPECT_LT(done, 1024u * 1024u);
  // Closed without being put in place, so the partial copy is discarded and the small disk is
  // empty again.
  dos.Close(out);
  dos.Close(in);
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("small")));
}

// The details of an entry are read once: the walk and the report may both ask.
TEST_F(DosFilesTest, DetailsOfAnEntryAreReadOnce) {
  Put("a.txt", "12345");
  Put("b.txt", "1");
  auto dos = Dos();
  FindRecord r{};
  ASSERT_EQ(dos->FindFirst("*.TXT", 0, r), kDosOk);
  dos->LoadDetails(r);
  EXPECT_EQ(r.size, 5u);
  // The host file grows to ten bytes, but the record keeps the five it read first.
  Put("a.txt", "1234567890");
  dos->LoadDetails(r);
  EXPECT_EQ(r.size, 5u) << "a second ask reads the host again";
  // The next entry in the same record must be read afresh; that the details are loaded belongs to
  // the entry, not to the record.
  ASSERT_EQ(dos->FindNext(r), kDosOk);
  EXPECT_STREQ(r.name, "B.TXT");
  dos->LoadDetails(r);
  EXPECT_EQ(r.size, 1u);
}

TEST_F(DosFilesTest, ReadOnlyIsTheAbsenceOfWriteBits) {
  Put("ro.txt", "r");
  Put("rw.txt", "w");
  chmod(tree.Path("ro.txt").c_str(), 0444);
  chmod(tree.Path("rw.txt").c_str(), 0640);
  auto dos = Dos();
  std::uint8_t a = 0;
  ASSERT_EQ(dos->GetAttributes("RO.TXT", &a), kDosOk);
  EXPECT_EQ(a, kAttrReadOnly | kAttrArchive);
  int h = -1;
  EXPECT_EQ(dos->Open("RO.TXT", kOpenWrite, &h), kDosAccessDenied);  // even for root
  EXPECT_EQ(dos->Create("RO.TXT", 0, &h), kDosAccessDenied);
  FindRecord r{};
  ASSERT_EQ(dos->FindFirst("RO.TXT", 0, r), kDosOk);
  // A find fills in just what the folder listing gives. The read-only state needs a look at the
  // file's mode, which waits for LoadDetails.
  EXPECT_EQ(r.attribute, kAttrArchive);  // until the details are asked for
  dos->LoadDetails(r);
  EXPECT_EQ(r.attribute, kAttrReadOnly | kAttrArchive);

  EXPECT_EQ(dos->SetAttributes("RO.TXT", kAttrArchive), kDosOk);
  // 0444 with the owner's 0200 added gives 0644.
  EXPECT_EQ(Mode("ro.txt"), 0644u);  // the owner's write bit back, no one else's
  EXPECT_EQ(dos->SetAttributes("RW.TXT", kAttrReadOnly | kAttrHidden | kAttrSystem), kDosOk);
  // All write bits go, 0640 to 0440. Clearing read-only afterwards gives back 0640, which shows
  // that the group gains no write access on the way.
  EXPECT_EQ(Mode("rw.txt"), 0440u);
  ASSERT_EQ(dos->GetAttributes("RW.TXT", &a), kDosOk);
  EXPECT_EQ(a, kAttrReadOnly | kAttrArchive);  // hidden and system cannot be kept
  EXPECT_EQ(dos->SetAttributes("RW.TXT", 0), kDosOk);
  EXPECT_EQ(Mode("rw.txt"), 0640u);
  EXPECT_EQ(dos->SetAttributes("RW.TXT", 0), kDosOk);  // clearing again adds nothing
  EXPECT_EQ(Mode("rw.txt"), 0640u);
  // The directory bit cannot be given to a file, so the request is refused and not ignored.
  EXPECT_EQ(dos->SetAttributes("RW.TXT", kAttrDirectory), kDosAccessDenied);
  EXPECT_EQ(dos->SetAttributes("NONE", 0), kDosFileNotFound);
}

TEST_F(DosFilesTest, SystemBitGivenByTheScriptMachine) {
  Put("io.sys", "x");
  Put("plain.txt", "y");
  ScriptDosFiles dos({{0, DriveKind::kSasi, tree.Root()}}, tree.Root());
  // The host has no system bit, so it is given here for one path. Mask 0x21 lacks 0x04 and passes
  // the file over, 0x27 includes it.
  dos.OverrideAttributes("A:\\IO.SYS", kAttrSystem);
  EXPECT_EQ(List(dos, "*.*", 0x21), Names{"PLAIN.TXT"});
  EXPECT_EQ(List(dos, "*.*", 0x27), (Names{"IO.SYS", "PLAIN.TXT"}));
  std::uint8_t a = 0;
  ASSERT_EQ(dos.GetAttributes("IO.SYS", &a), kDosOk);
  EXPECT_EQ(a, kAttrSystem | kAttrArchive);
  // Zero takes the bit away, and the next find shows the file again without ForgetListings.
  dos.OverrideAttributes("A:\\IO.SYS", 0);
  EXPECT_EQ(List(dos, "*.*", 0x21), (Names{"IO.SYS", "PLAIN.TXT"}));
}

TEST_F(DosFilesTest, TimesAreLocalPackedAndClamped) {
  struct Case {
    std::time_t host;
    std::uint16_t time;
    std::uint16_t date;
  };
  // Time is hour, minute and seconds halved; date is years since 1980, month and day. 13:45:31
  // thus packs as 13, 45, 15, and the odd second is lost. The year 2200 is past the seven bits for
  // years, so it becomes the last moment that fits: 31 December 2107, 23:59:58.
  const Case cases[] = {
      {UtcTime(2020, 5, 17, 13, 45, 31), 13 << 11 | 45 << 5 | 15, 40 << 9 | 5 << 5 | 17},
      {UtcTime(1980, 1, 1), 0, 1 << 5 | 1},
      {UtcTime(1975, 6, 1), 0, 1 << 5 | 1},  // before 1980: the first day, never wrapped
      {UtcTime(2200, 1, 1), 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) tree.File("t" + std::to_string(i), 1, cases[i].host);
  auto dos = Dos();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::string name = "T" + std::to_string(i);
    FindRecord r{};
    ASSERT_EQ(dos->FindFirst(name.c_str(), 0, r), kDosOk);
    EXPECT_EQ(r.time, 0);
    dos->LoadDetails(r);
    EXPECT_EQ(r.time, cases[i].time);
    EXPECT_EQ(r.date, cases[i].date);
    EXPECT_EQ(r.size, 1u);
    int h = -1;
    ASSERT_EQ(dos->Open(name.c_str(), kOpenRead, &h), kDosOk);
    std::uint16_t time = 0, date = 0;
    // The time read through an open handle must agree with the one from the folder entry.
    EXPECT_EQ(dos->GetFileTime(h, &time, &date), kDosOk);
    EXPECT_EQ(time, cases[i].time);
    EXPECT_EQ(date, cases[i].date);
    dos->Close(h);
  }
  int h = -1;
  ASSERT_EQ(dos->Open("T0", kOpenWrite, &h), kDosOk);
  // The same packing the other way: year 1980 + 11, and 5 counts of two seconds make the 10
  // seconds expected on the host.
  EXPECT_EQ(dos->SetFileTime(h, 8 << 11 | 30 << 5 | 5, 11 << 9 | 3 << 5 | 4), kDosOk);
  dos->Close(h);
  struct stat st;
  // Looked at after Close, so the time set must also survive the closing of a file opened for
  // writing.
  stat(tree.Path("t0").c_str(), &st);
  EXPECT_EQ(st.st_mtime, UtcTime(1991, 3, 4, 8, 30, 10));
}

TEST_F(DosFilesTest, DirectoriesAndACurrentDirectoryPerDrive) {
  tree.Folder("a");
  tree.Folder("b");
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Path("a")}, {1, DriveKind::kFdd, tree.Path("b")}}, tree.Path("a"));
  EXPECT_EQ(dos.CurrentDrive(), 0);
  EXPECT_EQ(dos.MakeDirectory("Work"), kDosOk);
  // WORK is the existing Work: names differing in case alone are one name.
  EXPECT_EQ(dos.MakeDirectory("WORK"), kDosAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("WORK\\Deep"), kDosOk);
  EXPECT_EQ(dos.MakeDirectory("B:\\FLOPPY"), kDosOk);
  EXPECT_TRUE(Exists("a/Work/Deep"));
  EXPECT_TRUE(Exists("b/FLOPPY"));
  char cwd[64];
  EXPECT_EQ(dos.ChangeDirectory("work\\deep"), kDosOk);
  // A path with a drive letter changes that drive's folder and leaves the current drive alone, as
  // the separate answers for drives 0 and 1 show. They carry neither drive letter nor leading
  // backslash.
  EXPECT_EQ(dos.ChangeDirectory("B:FLOPPY"), kDosOk);
  ASSERT_EQ(dos.GetCurrentDirectory(0, cwd), kDosOk);
  EXPECT_STREQ(cwd, "WORK\\DEEP");
  ASSERT_EQ(dos.GetCurrentDirectory(1, cwd), kDosOk);
  EXPECT_STREQ(cwd, "FLOPPY");
  EXPECT_EQ(dos.GetCurrentDirectory(2, cwd), kDosInvalidDrive);
  // WORK is not current itself, but it holds the current folder WORK\DEEP, which is enough to
  // refuse it.
  EXPECT_EQ(dos.RemoveDirectory("A:\\WORK"), kDosCurrentDirectory);
  EXPECT_EQ(dos.RemoveDirectory("."), kDosCurrentDirectory);
  EXPECT_EQ(dos.ChangeDirectory("..\\.."), kDosOk);
  EXPECT_EQ(dos.RemoveDirectory("A:\\WORK"), kDosAccessDenied);  // not empty
  EXPECT_EQ(dos.RemoveDirectory("WORK\\DEEP"), kDosOk);
  EXPECT_EQ(dos.RemoveDirectory("WORK"), kDosOk);
  EXPECT_FALSE(Exists("a/Work"));
  EXPECT_EQ(dos.ChangeDirectory("WORK"), kDosPathNotFound);
  // At the root there is no folder to go up to, which is an error and not a step that is ignored.
  EXPECT_EQ(dos.ChangeDirectory(".."), kDosPathNotFound);
  dos.SelectDrive(1);
  EXPECT_EQ(dos.CurrentDrive(), 1);
  EXPECT_EQ(List(dos, "*.*", 0x10), (Names{".", "..", }));  // in B:\FLOPPY
  // An unknown drive is ignored and the current one stays.
  dos.SelectDrive(5);
  EXPECT_EQ(dos.CurrentDrive(), 1);
}

// A path is followed folder by folder as DOS follows it: ".." leaves only a folder that was
// there to enter.
TEST_F(DosFilesTest, DotDotLeavesOnlyAFolderThatExists) {
  Put("a.txt", "a");
  Put("sub/b.txt", "b");
  auto dos = Dos();
  FindRecord r{};
  // Shortening the path as text would cancel NOSUCH against ".." and list the root. The folder has
  // to be looked up before it is left, and A.TXT fails below because it is a file.
  EXPECT_EQ(dos->FindFirst("NOSUCH\\..\\*.*", 0x27, r), kDosPathNotFound);
  EXPECT_EQ(dos->FindFirst("A:\\NOSUCH\\..\\*.*", 0x27, r), kDosPathNotFound);
  EXPECT_EQ(dos->FindFirst("A.TXT\\..\\*.*", 0x27, r), kDosPathNotFound);
  EXPECT_EQ(dos->ChangeDirectory("NOSUCH\\.."), kDosPathNotFound);
  // HostPath has no status to return; an empty string means that the path leads nowhere.
  EXPECT_EQ(dos->HostPath("NOSUCH\\..\\A.TXT"), "");
  EXPECT_EQ(List(*dos, "SUB\\..\\*.*", 0x27), Names{"A.TXT"});
  EXPECT_EQ(List(*dos, "A:\\SUB\\.\\..\\SUB\\*.*", 0x27), Names{"B.TXT"});
}

TEST_F(DosFilesTest, CurrentDriveIsTheDeepestRootHoldingTheWorkingFolder) {
  tree.Folder("outer/inner/long folder name/x");
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Path("outer")},
                                    {2, DriveKind::kSasi, tree.Path("outer/inner")}};
  PosixDosFiles inside(drives, tree.Path("outer/inner/long folder name/x"));
  // Both roots hold the working folder; drive 2 is the nearer one.
  EXPECT_EQ(inside.CurrentDrive(), 2);
  char cwd[64];
  ASSERT_EQ(inside.GetCurrentDirectory(2, cwd), kDosOk);
  // Folders on the way are given by their aliases. Drive 0 starts at its own root although the
  // working folder lies below it too.
  EXPECT_STREQ(cwd, "LONGFO~1\\X");
  ASSERT_EQ(inside.GetCurrentDirectory(0, cwd), kDosOk);
  EXPECT_STREQ(cwd, "");
  PosixDosFiles outside(drives, "/");
  // The working folder lies outside both roots, so the choice falls back to the first drive.
  EXPECT_EQ(outside.CurrentDrive(), 0);
}

TEST_F(DosFilesTest, AliasesStayWhenTheFolderChanges) {
  Put("f/longname-b.txt", "b");
  Put("f/longname-c.txt", "c");
  auto dos = Dos();
  EXPECT_EQ(List(*dos, "F\\*.*", 0), (Names{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
  Put("f/longname-a.txt", "a");  // sorts first, but arrives later
  int h = -1;
  ASSERT_EQ(dos->Create("F\\OTHER", 0, &h), kDosOk);  // the program changes the folder
  dos->Close(h);
  // The folder is read again because of the Create, and the file that arrived late takes the next
  // free number. Numbering afresh in sorted order would have given it ~1, and a name the program
  // already held would then open a different file.
  EXPECT_EQ(List(*dos, "F\\*.*", 0), (Names{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT", "OTHER"}));
  EXPECT_EQ(dos->HostPath("F\\LONGNA~1.TXT"), tree.Path("f/longname-b.txt"));
  EXPECT_EQ(dos->HostPath("F\\LONGNA~3.TXT"), tree.Path("f/longname-a.txt"));
}

TEST_F(DosFilesTest, FreeSpaceStaysWithinWhatDosCanCount) {
  auto dos = Dos();
  DiskFree f{};
  ASSERT_EQ(dos->GetFreeSpace(0, &f), kDosOk);
  EXPECT_EQ(f.bytesPerSector, 512);
  EXPECT_LE(f.sectorsPerCluster, 64);
  // A power of two has a single bit set, so taking one away leaves no bit in common: 64 & 63 is 0.
  EXPECT_EQ(f.sectorsPerCluster & (f.sectorsPerCluster - 1), 0);
  EXPECT_LE(f.freeClusters, f.totalClusters);
  // The limit is 65535 clusters of 64 sectors of 512 bytes, 2147450880 in all, which stays below 2
  // GiB.
  EXPECT_LE(std::uint64_t{f.totalClusters} * f.sectorsPerCluster * f.bytesPerSector, 0x7FFF8000u);
  EXPECT_EQ(dos->GetFreeSpace(3, &f), kDosInvalidDrive);
}

TEST_F(DosFilesTest, DiskStatesFollowTheRoot) {
  tree.Folder("ready");
  tree.Folder("locked");
  tree.Folder("protected");
  Put("file", "x");
  chmod(tree.Path("locked").c_str(), 0);
  chmod(tree.Path("protected").c_str(), 0555);
  ScriptDosFiles dos({{0, DriveKind::kSasi, tree.Path("ready")},
                     {1, DriveKind::kFdd, tree.Path("gone")},
                     {2, DriveKind::kSasi, tree.Path("file")},
                     {3, DriveKind::kSasi, tree.Path("locked")},
                     {4, DriveKind::kRam, tree.Path("protected")}},
                    tree.Root());
  // In order: a readable root, a root that does not exist, a file where a folder should be, a
  // folder with no permissions, and one without write bits. The same is expected when run by root,
  // whom the mode bits do not stop.
  const DiskState expected[] = {DiskState::kReady, DiskState::kNotReady, DiskState::kUnformatted,
                                DiskState::kUnformatted, DiskState::kWriteProtected};
  for (int d = 0; d < 5; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(dos.SenseDisk(d), expected[d]);
  }
  EXPECT_EQ(dos.SenseDisk(9), DiskState::kNotReady);
  EXPECT_EQ(dos.DeviceAddress(1), 0x90);
  EXPECT_EQ(dos.DeviceAddress(2), 0x81);
  EXPECT_EQ(dos.DeviceAddress(4), 0xE0);
  EXPECT_EQ(dos.DeviceAddress(9), 0xFF);
  EXPECT_EQ(dos.Kind(1), DriveKind::kFdd);
  // Missing, a file, an unreadable root: a failed find, no crash.
  for (const char* pattern : {"B:\\*.*", "C:\\*.*", "D:\\*.*"}) {
    SCOPED_TRACE(pattern);
    FindRecord r{};
    EXPECT_EQ(dos.FindFirst(pattern, 0x37, r), kDosPathNotFound);
  }
  dos.OverrideDiskState(0, DiskState::kWriteProtected);
  EXPECT_EQ(dos.SenseDisk(0), DiskState::kWriteProtected);
  // An empty value takes the override away, and the state comes from the folder again.
  dos.OverrideDiskState(0, std::nullopt);
  EXPECT_EQ(dos.SenseDisk(0), DiskState::kReady);
  // A medium put in later is read fresh.
  Put("gone/disk.txt", "d");
  // B: failed a find earlier, when its root did not exist. That failure must not be remembered, or
  // the new file would stay out of sight.
  EXPECT_EQ(dos.SenseDisk(1), DiskState::kReady);
  EXPECT_EQ(List(dos, "B:\\*.*", 0), Names{"DISK.TXT"});
}

TEST_F(DosFilesTest, UnreadableFolderGivesAFailedFindForAnOrdinaryUser) {
  Put("open/y.c", "y");
  Put("locked/x.c", "x");
  chmod(tree.Root().c_str(), 0755);
  chmod(tree.Path("open").c_str(), 0755);
  chmod(tree.Path("locked").c_str(), 0);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Root reads every folder; the kernel refuses only another user, so the check runs as one.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    PosixDosFiles dos({{0, DriveKind::kSasi, tree.Root()}}, tree.Root());
    FindRecord r{};
    // A locked folder is reported as denied, not as missing, and the next check shows that its
    // parent still lists it.
    if (dos.FindFirst("LOCKED\\*.*", 0x37, r) != kDosAccessDenied) _exit(11);
    if (List(dos, "*.*", 0x10) != Names{"LOCKED", "OPEN"}) _exit(12);
    if (List(dos, "OPEN\\*.*", 0) != Names{"Y.C"}) _exit(13);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosFilesTest, SearchSlotsAreBoundedAndStaleRecordsEnd) {
  for (int i = 0; i < 3; ++i) Put("f" + std::to_string(i), "x");
  auto dos = Dos();
  // One record more than there are slots, so the last FindFirst has to push out a search.
  std::vector<FindRecord> records(PosixDosFiles::kSearchSlots + 1);
  for (FindRecord& r : records) ASSERT_EQ(dos->FindFirst("*.*", 0, r), kDosOk);
  // The first search was dropped for the last one; the others go on.
  EXPECT_EQ(dos->FindNext(records[0]), kDosNoMoreFiles);
  EXPECT_EQ(dos->FindNext(records[1]), kDosOk);
  EXPECT_STREQ(records[1].name, "F1");
  EXPECT_EQ(dos->FindNext(records.back()), kDosOk);
  // A record never given to find-first, or garbage in it, reads as the end.
  FindRecord blank{};
  EXPECT_EQ(dos->FindNext(blank), kDosNoMoreFiles);
  FindRecord garbage;
  // DOS programs own this memory, so a record may hold anything; it must be recognised as
  // belonging to no search.
  std::memset(&garbage, 0x5A, sizeof garbage);
  EXPECT_EQ(dos->FindNext(garbage), kDosNoMoreFiles);
  dos->LoadDetails(garbage);
  // Starting again in one record takes one slot (the least recently used one), not more.
  FindRecord reused{};
  // The thousand searches share one slot. It is taken from records[2], the longest unused after
  // records[1] and the last record were advanced above, and records[3] keeps its own.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(dos->FindFirst("*.*", 0, reused), kDosOk);
  EXPECT_EQ(dos->FindNext(records[2]), kDosNoMoreFiles);
  EXPECT_EQ(dos->FindNext(records[3]), kDosOk);
  // A search that reached its end frees its slot and stays ended.
  while (dos->FindNext(records[3]) == kDosOk) {
  }
  EXPECT_EQ(dos->FindNext(records[3]), kDosNoMoreFiles);
  FindRecord fresh{};
  EXPECT_EQ(dos->FindFirst("*.*", 0, fresh), kDosOk);
  // With no free slot the new search would have pushed out records[4], by now the longest unused.
  EXPECT_EQ(dos->FindNext(records[4]), kDosOk);  // the freed slot served the new search
}

TEST_F(DosFilesTest, OverlongPathsAreRefusedWithoutOverrun) {
  // 60 bytes of folders: D234567\ ... the current directory may hold 63 bytes.
  std::string host, dos8;
  // Seven names of eight letters and the six backslashes between them make 62 characters, which
  // fit the buffer below with the final zero.
  for (int i = 0; i < 7; ++i) {
    host += "/d234567" + std::to_string(i);
    dos8 += (i ? "\\" : "") + std::string("D234567") + std::to_string(i);
  }
  tree.Folder(host.substr(1));
  // A backslash and five letters more would bring the current folder to 68 characters, so this
  // existing folder cannot be entered.
  tree.Folder(host.substr(1) + "/ninth");
  auto dos = Dos();
  ASSERT_EQ(dos->ChangeDirectory(("\\" + dos8).c_str()), kDosOk);
  char cwd[64];
  ASSERT_EQ(dos->GetCurrentDirectory(0, cwd), kDosOk);
  EXPECT_EQ(std::string(cwd), dos8);
  EXPECT_EQ(dos->ChangeDirectory("NINTH"), kDosPathNotFound);  // 69 bytes: too long
  std::string longPath(127, 'A');
  EXPECT_EQ(dos->ChangeDirectory(longPath.c_str()), kDosPathNotFound);
  // 264 characters. The find, the create and the host path must each refuse it instead of cutting
  // it short, which could lead to a different file.
  std::string tooLong = "\\" + dos8 + "\\" + std::string(200, 'X');
  FindRecord r{};
  EXPECT_EQ(dos->FindFirst(tooLong.c_str(), 0x10, r), kDosPathNotFound);
  int h = -1;
  EXPECT_EQ(dos->Create(tooLong.c_str(), 0, &h), kDosPathNotFound);
  EXPECT_EQ(dos->HostPath(tooLong.c_str()), "");
}

TEST_F(DosFilesTest, OnlyFilesAndFoldersAreListed) {
  Put("real.txt", "content");
  tree.Folder("folder");
  symlink("real.txt", tree.Path("link.txt").c_str());
  symlink("folder", tree.Path("dirlink").c_str());
  // A link whose target is missing is left out of the listing, and so is the link to a folder; a
  // link to a file is shown.
  symlink("nowhere", tree.Path("dangling").c_str());
  mkfifo(tree.Path("fifo").c_str(), 0644);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = tree.Path("sock");
  // The address field is short and the temporary path may not fit with its final zero. There is
  // then no socket, and the expected listing is the same.
  if (socketPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Closing the socket does not remove its name, so the entry is still there to be passed over.
  close(s);
  auto dos = Dos();
  EXPECT_EQ(List(*dos, "*.*", 0x37), (Names{"FOLDER", "LINK.TXT", "REAL.TXT"}));
  int h = -1;
  ASSERT_EQ(dos->Open("LINK.TXT", kOpenRead, &h), kDosOk);
  char buffer[16];
  std::uint32_t got = 0;
  dos->Read(h, buffer, sizeof buffer, &got);
  dos->Close(h);
  EXPECT_EQ(std::string(buffer, got), "content");
  FindRecord r{};
  ASSERT_EQ(dos->FindFirst("LINK.TXT", 0, r), kDosOk);
  dos->LoadDetails(r);
  // "content" has seven bytes; the link's own size would be the eight of "real.txt".
  EXPECT_EQ(r.size, 7u);  // the file's size, not the link's
  EXPECT_EQ(dos->ChangeDirectory("DIRLINK"), kDosPathNotFound);
  // Refused at once as no file, where a plain open for reading would wait for a writer.
  EXPECT_EQ(dos->Open("FIFO", kOpenRead, &h), kDosFileNotFound);
}

TEST_F(DosFilesTest, AFolderOnAnotherFileSystemIsShownEmpty) {
  Put("mnt/usb/file.txt", "x");
  Put("home/me/work/file.txt", "y");
  // The mount points are handed in as a list, so nothing has to be mounted and the test needs no
  // special rights.
  std::vector<std::string> mounts = {"/", tree.Path("mnt/usb"), tree.Path("home")};
  // The working folder lies below the mount point "home": that one stays reachable.
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Root()}}, tree.Path("home/me/work"), DefaultReadAheadThreads(), mounts);
  EXPECT_EQ(List(dos, "A:\\MNT\\*.*", 0x10), (Names{".", "..", "USB"}));
  // The folder does hold file.txt on the host; its being a mount point is what makes it appear
  // empty, while its parent still shows it.
  EXPECT_EQ(List(dos, "A:\\MNT\\USB\\*.*", 0x37), (Names{".", ".."}));
  EXPECT_EQ(List(dos, "*.*", 0), Names{"FILE.TXT"});
  char cwd[64];
  ASSERT_EQ(dos.GetCurrentDirectory(0, cwd), kDosOk);
  // "home" is in the list as well, but it lies on the way to the working folder, so the path
  // through it stays open.
  EXPECT_STREQ(cwd, "HOME\\ME\\WORK");
}

}  // namespace
}  // namespace venko
