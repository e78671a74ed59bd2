// End-to-end runs of the built customizer on a copy of the built finder in a temporary
// folder: the copy behaves as configured afterwards, and as delivered after «ventun -i»;
// refusals, bad input, a running finder and a crash in the middle of the write leave a
// complete finder.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/custom_block.h"
#include "customizer/config_parser.h"
#include "machine/charset.h"
#include "support/process.h"
#include "support/venko_run.h"
#include "support/pty_process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A literal with its NULs, without the final one.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text)) {
    if (l == line) return true;
  }
  return false;
}

std::vector<std::string> PathLinesOf(const std::string& text) {
  std::vector<std::string> paths;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("A:\\")) paths.push_back(line);
  }
  return paths;
}

struct timespec ModificationTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

// A folder with a copy of the built finder as `venko`, dated 2024-05-06 07:08:09 UTC, and
// a data folder that the copy searches as drive A.
class FinderCopy {
 public:
  FinderCopy() {
    tree.Folder("data");
    fs::copy_file(VENKO_BINARY, Finder());
    chmod(Finder().c_str(), 0751);
    SetTime(Finder(), UtcTime(2024, 5, 6, 7, 8, 9));
    delivered = ReadBytes(Finder());
  }
  std::string Finder() const { return tree.Path(name); }
  static void SetTime(const std::string& path, std::time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  ProcessResult Ventun(std::vector<std::string> arguments, std::vector<std::string> environment = {}) const {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    for (auto& e : environment) options.environment.push_back(std::move(e));
    options.workingFolder = tree.Root();
    return RunProcess(VENTUN_BINARY, options);
  }
  ProcessResult Venko(std::vector<std::string> arguments, const std::string& drives = "",
                      const std::string& keys = "") const {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.input = keys;
    options.environment.push_back("PATH=/usr/bin:/bin");
    options.environment.push_back("VENKO_DRIVES=" + (drives.empty() ? "A=" + tree.Path("data") : drives));
    options.workingFolder = tree.Path("data");
    return RunProcess(Finder(), options);
  }
  // The block inside the finder's file.
  std::string Block() const {
    std::string bytes = ReadBytes(Finder());
    std::size_t at = bytes.find(std::string(kBlockSignature, kBlockSignatureSize), bytes.size() / 2);
    return at == std::string::npos ? std::string() : bytes.substr(at, kBlockSize);
  }

  TempTree tree;
  std::string name = "venko";
  std::string delivered;
};

// Whether the finder, run on a terminal that answers its colour query, writes OSC 11 (the
// query and the steps of the background tint).
bool WritesOsc11(const FinderCopy& copy) {
  PtyOptions options;
  options.environment.push_back("VENKO_DRIVES=A=" + copy.tree.Path("data"));
  options.workingFolder = copy.tree.Path("data");
  options.arguments = {"*.TXT"};
  options.answerBackground = "rgb:1234/5678/9abc";
  PtyProcess run(copy.Finder(), options);
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  return run.Output().find("\x1b]11") != std::string::npos;
}

const char kConfig[] =
    "; a customization of the finder\r\n"
    "set {\r\n"
    "  notchar = !\r\n"
    "  editor  = myedit\r\n"
    "  graph   = off\r\n"
    "  flist   = found.lst\r\n"
    "}\r\n"
    "command [rp] {\r\n"
    "  *.TXT, *.DOC = cat $f\r\n"
    "}\r\n"
    "command [b] {\r\n"
    "  *.* = lha a $b $f\r\n"
    "}\r\n"
    "option [src] {\r\n"
    "  -O %1\r\n"
    "}\r\n"
    "option [ls dir] {\r\n"
    "  -N\r\n"
    "}\r\n";

TEST(VentunProgram, TheCustomizedFinderBehavesAsConfiguredAndInitialiseGivesTheDeliveredOneBack) {
  FinderCopy copy;
  copy.tree.File("data/A.TXT", 10);
  copy.tree.File("data/B.BAK", 20);
  WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);

  ProcessResult run = copy.Ventun({});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(HasLine(run.out, "              Completed.")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "         登録コマンド     2個"));
  EXPECT_TRUE(HasLine(run.out, "         登録オプション   2個"));
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);  // escape sequences vanish in plain output

  // Length, mode and every byte outside the rewritten part of the block are as before; the
  // block holds exactly what the configuration gives.
  std::string after = ReadBytes(copy.Finder());
  ASSERT_EQ(after.size(), copy.delivered.size());
  std::size_t at = copy.delivered.find(std::string(kBlockSignature, kBlockSignatureSize), copy.delivered.size() / 2);
  ASSERT_NE(at, std::string::npos);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= at + 0x18 && i < at + 0xC67) continue;
    ASSERT_EQ(after[i], copy.delivered[i]) << "byte " << i;
  }
  ConfigState expected;
  ConfigLines lines(kConfig);
  ASSERT_TRUE(ParseConfigFile(lines, expected, {}).Ok());
  EXPECT_EQ(after.substr(at + 0x18, 0xC67 - 0x18),
            std::string(reinterpret_cast<const char*>(&expected.block) + 0x18, 0xC67 - 0x18));
  struct stat st {};
  stat(copy.Finder().c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // The time stamp keeps its date, hour and minute; its seconds become 2.
  EXPECT_EQ(st.st_mtim.tv_sec, UtcTime(2024, 5, 6, 7, 8, 2));

  // «!» is the NOT character now.
  ProcessResult notBak = copy.Venko({"-O", "*.*", "!*.BAK"});
  EXPECT_EQ(notBak.status, 0);
  EXPECT_TRUE(HasLine(notBak.out, "A:\\A.TXT")) << notBak.out;
  EXPECT_FALSE(HasLine(notBak.out, "A:\\B.BAK"));
  // The list file's name is the configured one.
  ProcessResult list = copy.Venko({"-F", "*.TXT"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(fs::exists(copy.tree.Path("data/found.lst"))) << list.out;
  // A registered option with its reference, and the banner with the rewritten words.
  ProcessResult option = copy.Venko({"--src", "*.TXT"});
  EXPECT_EQ(option.status, 0);
  EXPECT_TRUE(HasLine(option.out, "( Unpack > Venko -O *.TXT )")) << option.out;
  EXPECT_TRUE(HasLine(option.out, "A:\\A.TXT"));
  // The listings in their formats.
  ProcessResult options = copy.Venko({"--?"});
  EXPECT_EQ(options.status, 1);
  EXPECT_TRUE(HasLine(options.out, " 【登録オプション】")) << options.out;
  EXPECT_TRUE(HasLine(options.out, " SRC         : -O %1"));
  EXPECT_TRUE(HasLine(options.out, " LS DIR      : -N"));
  ProcessResult commands = copy.Venko({"--+"});
  EXPECT_EQ(commands.status, 1);
  EXPECT_TRUE(HasLine(commands.out, " 【登録コマンド】"));
  EXPECT_TRUE(HasLine(commands.out, " *.TXT *.DOC                                     : cat $f")) << commands.out;
  EXPECT_TRUE(HasLine(commands.out, " *.*                                             : lha a $b $f"));
  ProcessResult undefined = copy.Venko({"--xyz"});
  EXPECT_EQ(undefined.status, 1);
  EXPECT_TRUE(HasLine(undefined.out, "      未定義オプション ( XYZ )"));
  // Drive-kind words select the drives of that kind.
  std::string drives = "A=" + copy.tree.Path("data") + ";B=fdd:" + copy.tree.Path("data");
  ProcessResult floppies = copy.Venko({":FDD", "*.TXT"}, drives);
  EXPECT_TRUE(HasLine(floppies.out, " B ドライブの検索を始めます.")) << floppies.out;
  EXPECT_FALSE(HasLine(floppies.out, " A ドライブの検索を始めます."));
  ProcessResult disks = copy.Venko({":SASI", "*.TXT"}, drives);
  EXPECT_TRUE(HasLine(disks.out, " A ドライブの検索を始めます."));
  EXPECT_FALSE(HasLine(disks.out, " B ドライブの検索を始めます."));

  // graph=off: on a terminal the customized finder leaves the background colour alone.
  EXPECT_FALSE(WritesOsc11(copy));

  // «ventun -i»: the delivered finder byte for byte, with seconds 0, behaving as delivered.
  ProcessResult initialise = copy.Ventun({"-i"});
  EXPECT_EQ(initialise.status, 0);
  EXPECT_TRUE(HasLine(initialise.out, "      Venko Initialize ... Success!!")) << initialise.out;
  EXPECT_EQ(ReadBytes(copy.Finder()), copy.delivered);
  EXPECT_EQ(ModificationTime(copy.Finder()).tv_sec, UtcTime(2024, 5, 6, 7, 8, 0));
  ProcessResult delivered = copy.Venko({"-O", "*.*", "!*.BAK"});
  EXPECT_TRUE(HasLine(delivered.out, "A:\\B.BAK"));
  EXPECT_EQ(copy.Venko({"--src", "*.TXT"}).status, 1);
  EXPECT_TRUE(WritesOsc11(copy));
}

TEST(VentunProgram, ThePerFileMenuRunsTheRegisteredCommandForReturn) {
  FinderCopy copy;
  copy.tree.File("data/A.TXT", 5);
  copy.tree.File("data/B.DOC", 7);
  WriteBytes(copy.tree.Path("Venko2.cfg"), "command [r] {\n*.TXT = cp $f COPY.OUT\n}\n");
  ASSERT_EQ(copy.Ventun({}).status, 0);
  // Return on A.TXT, then Q: the command ran in the file's folder. (The second Q answers the
  // key wait after the delivered finder's beep below.)
  ProcessResult run = copy.Venko({"-K", "*.*"}, "", "\rqq");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(ReadBytes(copy.tree.Path("data/COPY.OUT")), std::string(5, 'x'));
  // The delivered finder has no command for Return.
  fs::remove(copy.tree.Path("data/COPY.OUT"));
  ASSERT_EQ(copy.Ventun({"-i"}).status, 0);
  EXPECT_EQ(copy.Venko({"-K", "*.*"}, "", "\rqq").status, 1);
  EXPECT_FALSE(fs::exists(copy.tree.Path("data/COPY.OUT")));
}

// A configuration file from a Linux editor (UTF-8) gives the block that the same text in
// Shift-JIS gives; a registered option with a katakana name is found by that name.
TEST(VentunProgram, Utf8AndShiftJisConfigurationFilesGiveTheSameBlock) {
  const std::string text = "set {\n editor = エディタ\n}\noption [jp] {\n -L日本*\n}\noption [ファ] {\n -O\n}\n";
  std::string shiftJisText;
  ASSERT_TRUE(Utf8ToSjis(text, shiftJisText));
  std::string block;
  for (const std::string& config : {text, shiftJisText}) {
    FinderCopy copy;
    copy.tree.File("data/ファ.TXT");
    copy.tree.File("data/サ.TXT");
    WriteBytes(copy.tree.Path("Venko2.cfg"), config);
    ProcessResult run = copy.Ventun({});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    if (block.empty()) block = copy.Block();
    EXPECT_EQ(copy.Block(), block);
    ProcessResult options = copy.Venko({"--?"});
    EXPECT_TRUE(HasLine(options.out, " JP          : -L日本*")) << options.out;
    EXPECT_TRUE(HasLine(copy.Venko({"-K", "*.NONE"}).out, "( Editor>エディタ, Pager>miel, PATH>A:\\ )"));
    ProcessResult katakana = copy.Venko({"--ファ", "フ*.TXT"});
    EXPECT_EQ(katakana.status, 0);
    EXPECT_EQ(PathLinesOf(katakana.out), std::vector<std::string>{"A:\\ファ.TXT"}) << katakana.out;
  }
}

TEST(VentunProgram, TheFinderIsFoundAsDosWouldSeeIt) {
  FinderCopy copy;
  fs::rename(copy.Finder(), copy.tree.Path("VENKO.EXE"));
  WriteBytes(copy.tree.Path("venko"), "not the finder");
  WriteBytes(copy.tree.Path("VENKO2.CFG"), kConfig);
  ProcessResult run = copy.Ventun({});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(ReadBytes(copy.tree.Path("VENKO.EXE")), copy.delivered);
  EXPECT_EQ(ReadBytes(copy.tree.Path("venko")), "not the finder");

  FinderCopy none;
  fs::remove(none.Finder());
  ProcessResult missing = none.Ventun({"-i"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_TRUE(HasLine(missing.out, "        Venko.exe がありません.")) << missing.out;
}

TEST(VentunProgram, UnsupportedFindersAreLeftAsTheyWere) {
  FinderCopy otherVersion;
  std::string bytes = otherVersion.delivered;
  std::size_t at = bytes.find(std::string(kBlockSignature, kBlockSignatureSize), bytes.size() / 2);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 22] = '5';  // "VENTUN.EXE version 1.15"
  FinderCopy firstHalf;
  const CustomBlock block = MakeDefaultBlock();
  std::string early = std::string(reinterpret_cast<const char*>(&block), kBlockSize) + std::string(20000, '\0');
  for (auto& [copy, contents] : {std::pair<FinderCopy*, std::string>{&otherVersion, bytes}, {&firstHalf, early}}) {
    WriteBytes(copy->Finder(), contents);
    FinderCopy::SetTime(copy->Finder(), UtcTime(2024, 5, 6, 7, 8, 9));
    WriteBytes(copy->tree.Path("Venko2.cfg"), kConfig);
    ProcessResult run = copy->Ventun({});
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(HasLine(run.out, "   この Venko.exe には対応してません.")) << run.out;
    EXPECT_EQ(ReadBytes(copy->Finder()), contents);
    EXPECT_EQ(ModificationTime(copy->Finder()).tv_sec, UtcTime(2024, 5, 6, 7, 8, 9));
  }
}

TEST(VentunProgram, BadConfigurationsGiveWarningsOrErrorsAndNeverACrash) {
  struct Case {
    const char* what;
    std::string config;
    int status;
    bool changed;  // the finder's bytes differ from the delivered ones afterwards
  } cases[] = {
      {"empty", "", 0, false},  // the delivered contents: nothing configured
      {"binary", Bytes("\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0\0\0") + std::string(3000, '\xff'), 0, false},
      {"NUL bytes", Bytes("set {\n\0\0editor=vi\n}\ncommand {\n*.C=\0x\n}\n"), 0, true},
      {"long lines", "set {\n" + std::string(100000, 'e') + "\n}\ncommand {\n*.A=" + std::string(100000, 'x') + "\n", 255, false},
      {"CR line ends", "set {\reditor=vi\r}\rcommand {\r*.C=vz\r}\r", 0, false},  // one line: a set header
      // Long lines with CR alone: one line of 200,000 bytes, read in parts, each a warning.
      {"long CR-only lines", "set {\r" + std::string(100000, 'e') + "\rcommand {\r*.A=" + std::string(100000, 'x') + "\r", 0,
       false},
      {"invalid Shift-JIS", "command {\n\x81\x81\xff\xfe=\x80\x81\n}\noption [\xff\x81\x40] {\n\x81\n}\n", 0, true},
      {"a trail byte 5Dh", "option [\x82] {\n-O\n}\n", 255, false},  // 82h 5Dh is one character: no "]"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), c.config);
    ProcessResult run = copy.Ventun({});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(ReadBytes(copy.Finder()) != copy.delivered, c.changed);
    // The finder still runs.
    EXPECT_EQ(copy.Venko({"-O", "*.*"}).status, 0);
  }
  FinderCopy folder;
  fs::create_directory(folder.tree.Path("Venko2.cfg"));
  ProcessResult run = folder.Ventun({});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(HasLine(run.out, "        Venko2.cfg がありません.")) << run.out;
  EXPECT_EQ(ReadBytes(folder.Finder()), folder.delivered);
}

// Starts a program in the background with its output discarded; gives its process id.
// Standard input is `input` when given, else /dev/null; the other ends are /dev/null.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
            const std::vector<std::string>& environment, int input = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(input >= 0 ? input : null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecProgram(program, arguments, environment);
  }
  return pid;
}

bool WaitFor(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The names in the finder's folder, to see that nothing is left behind.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VentunProgram, ARunningFinderKeepsItsImage) {
  FinderCopy copy;
  WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
  // Floppy repeat on a drive with no disk waits until it is stopped; its keys come from a
  // pipe that stays open (their end would end the wait).
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  pid_t finder = Start(copy.Finder(), {"-R", "*.*"}, copy.tree.Path("data"),
                       {"LC_ALL=C.UTF-8", "VENKO_DRIVES=A=fdd:" + copy.tree.Path("no-disk")}, keys[0]);
  close(keys[0]);
  ASSERT_GT(finder, 0);
  std::string image = "/proc/" + std::to_string(finder) + "/exe";
  for (int i = 0; i < 200 && fs::read_symlink(image).string().find(copy.Finder()) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ProcessResult run = copy.Ventun({});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(ReadBytes(copy.Finder()), copy.delivered);
  // The running process still executes the delivered bytes.
  EXPECT_EQ(ReadBytes(image), copy.delivered);
  kill(finder, SIGKILL);
  waitpid(finder, nullptr, 0);
  close(keys[1]);
}

TEST(VentunProgram, AFullFileSystemLeavesTheFinderUntouched) {
  FinderCopy copy;
  WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
  std::vector<std::string> before = Entries(copy.tree.Root());
  ProcessResult run = copy.Ventun({}, {"LD_PRELOAD=" WRITE_FAULT_LIBRARY, "VENTUN_FAULT=full",
                                       "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(HasLine(run.out, "    Venko.exe の更新に失敗しました.")) << run.out;
  EXPECT_EQ(run.err, "ventun: venko: No space left on device\n");
  EXPECT_EQ(ReadBytes(copy.Finder()), copy.delivered);
  EXPECT_EQ(ModificationTime(copy.Finder()).tv_sec, UtcTime(2024, 5, 6, 7, 8, 9));
  EXPECT_EQ(Entries(copy.tree.Root()), before);
}

TEST(VentunProgram, WithoutNamelessFilesTheTemporaryFileIsNamedAndNeverLeftBehind) {
  for (const char* fault : {"none", "full"}) {
    SCOPED_TRACE(fault);
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
    std::vector<std::string> before = Entries(copy.tree.Root());
    ProcessResult run = copy.Ventun({}, {"LD_PRELOAD=" WRITE_FAULT_LIBRARY, std::string("VENTUN_FAULT=") + fault,
                                         "VENTUN_NO_TMPFILE=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
    bool full = std::strcmp(fault, "full") == 0;
    EXPECT_EQ(run.status, full ? 255 : 0) << run.out;
    EXPECT_EQ(ReadBytes(copy.Finder()) == copy.delivered, full);
    EXPECT_EQ(Entries(copy.tree.Root()), before);
  }
}

// Temporary files in the finder's folder.
std::vector<std::string> TempFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Entries(folder)) {
    if (name.starts_with(".ventun-")) names.push_back(name);
  }
  return names;
}

// The environment of a run with the fault library, with or without nameless files.
std::vector<std::string> FaultEnvironment(const std::string& fault, bool nameless) {
  std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "LD_PRELOAD=" WRITE_FAULT_LIBRARY,
                                          "VENTUN_FAULT=" + fault, "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (!nameless) environment.push_back("VENTUN_NO_TMPFILE=1");
  return environment;
}

TEST(VentunProgram, TemporaryFilesOfDeadRunsAreRemovedByTheNextOnEveryFileSystem) {
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "with nameless files" : "without nameless files");
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
    std::vector<std::string> before = Entries(copy.tree.Root());
    // A process id that is surely gone: a child that has ended.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale = ".ventun-" + std::to_string(gone) + "-0.tmp";
    // A dead run's file whose process id is in use again, by this process.
    std::string reused = ".ventun-" + std::to_string(getpid()) + "-0.tmp";
    // A run that is still going holds the lock of its file.
    std::string alive = ".ventun-" + std::to_string(getpid()) + "-1.tmp";
    WriteBytes(copy.tree.Path(stale), "half an image");
    WriteBytes(copy.tree.Path(reused), "half an image");
    WriteBytes(copy.tree.Path(alive), "a run still going");
    int lock = open(copy.tree.Path(alive).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ProcessResult run = copy.Ventun({}, FaultEnvironment("none", nameless));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(TempFiles(copy.tree.Root()), std::vector<std::string>{alive});
    close(lock);
    fs::remove(copy.tree.Path(alive));
    EXPECT_EQ(Entries(copy.tree.Root()), before);
  }
}

// At its rename the new finder is complete and no longer open for writing, so that it can be
// started (a file open for writing cannot: "Text file busy"); a run killed there leaves its
// named file, which the next run removes.
TEST(VentunProgram, TheNewFinderIsClosedBeforeItTakesTheNameAndAKilledRunsFileGoesWithTheNext) {
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "with nameless files" : "without nameless files");
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
    std::vector<std::string> before = Entries(copy.tree.Root());
    TempTree marks;
    std::string mark = marks.Path("renaming");
    pid_t ventun = Start(VENTUN_BINARY, {}, copy.tree.Root(), FaultEnvironment("stall-rename:" + mark, nameless));
    ASSERT_TRUE(WaitFor(mark));
    std::vector<std::string> named = TempFiles(copy.tree.Root());
    ASSERT_EQ(named.size(), 1u);
    // The run holds its file's lock, so that no other run takes the file for a dead run's.
    int lock = open(copy.tree.Path(named[0]).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(flock(lock, LOCK_EX | LOCK_NB), 0);
    close(lock);
    ProcessOptions options;
    options.arguments = {"--?"};
    ProcessResult started = RunProcess(copy.tree.Path(named[0]), options);
    EXPECT_EQ(started.status, 1) << started.err;
    EXPECT_TRUE(HasLine(started.out, " SRC         : -O %1")) << started.out;
    kill(ventun, SIGKILL);
    waitpid(ventun, nullptr, 0);
    EXPECT_EQ(ReadBytes(copy.Finder()), copy.delivered);

    ProcessResult next = copy.Ventun({});
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(Entries(copy.tree.Root()), before);
    EXPECT_TRUE(HasLine(copy.Venko({"--?"}).out, " SRC         : -O %1"));
  }
}

// Failures to write name the file and the reason on standard error beside the run's own
// message; a finder without write permission is refused even where its folder would let a
// new file take its name.
TEST(VentunProgram, FailuresToWriteNameTheFileAndTheReason) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t finderMode;
  } cases[] = {
      {"a read-only finder", 0755, 0444},
      {"a read-only folder", 0555, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
    // The user's own folder and finder: as root, nobody's, and the run is nobody's.
    if (root) {
      for (const std::string& path : {copy.tree.Root(), copy.Finder(), copy.tree.Path("Venko2.cfg")}) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
    }
    ASSERT_EQ(chmod(copy.Finder().c_str(), c.finderMode), 0);
    ASSERT_EQ(chmod(copy.tree.Root().c_str(), c.folderMode), 0);
    std::vector<std::string> before = Entries(copy.tree.Root());
    ProcessOptions options;
    options.workingFolder = copy.tree.Root();
    options.userId = 65534;
    ProcessResult run = RunProcess(VENTUN_BINARY, options);
    chmod(copy.tree.Root().c_str(), 0755);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(HasLine(run.out, "    Venko.exe の更新に失敗しました.")) << run.out;
    EXPECT_EQ(run.err, "ventun: venko: Permission denied\n");
    EXPECT_EQ(ReadBytes(copy.Finder()), copy.delivered);
    EXPECT_EQ(ModificationTime(copy.Finder()).tv_sec, UtcTime(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(Entries(copy.tree.Root()), before);
  }
}

TEST(VentunProgram, FailuresToReadNameTheFileAndTheReason) {
  FinderCopy copy;
  fs::create_directory(copy.tree.Path("Venko2.cfg"));
  WriteBytes(copy.tree.Path("b.cfg"), kConfig);
  ProcessResult run = copy.Ventun({"+a.cfg", "+b.cfg"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "ventun: Venko2.cfg: Is a directory\nventun: a.cfg: No such file or directory\n");
  fs::remove(copy.Finder());
  ProcessResult missing = copy.Ventun({});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, "ventun: venko: No such file or directory\n");
}

TEST(VentunProgram, AFailedWriteOfStandardOutputFailsTheRun) {
  FinderCopy copy;
  WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
  // Standard error into the shell's output, standard output onto a full device.
  std::string output = ShellOutput("cd " + copy.tree.Root() + " && env LC_ALL=C.UTF-8 " VENTUN_BINARY
                                   " 2>&1 >/dev/full; echo status=$?");
  EXPECT_EQ(output, "ventun: standard output: No space left on device\nstatus=255\n");
}

TEST(VentunProgram, KilledAtAnyPointOfTheWriteLeavesACompleteFinder) {
  struct Case {
    const char* fault;
    bool customized;
  } cases[] = {{"stall:", false}, {"stall-late:", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    FinderCopy copy;
    WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
    TempTree marks;
    std::string mark = marks.Path("stalled");
    std::vector<std::string> before = Entries(copy.tree.Root());
    pid_t ventun = Start(VENTUN_BINARY, {}, copy.tree.Root(),
                         {"LC_ALL=C.UTF-8", "LD_PRELOAD=" WRITE_FAULT_LIBRARY, std::string("VENTUN_FAULT=") + c.fault + mark,
                          "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(WaitFor(mark));
    kill(ventun, SIGKILL);
    waitpid(ventun, nullptr, 0);
    std::string now = ReadBytes(copy.Finder());
    ASSERT_EQ(now.size(), copy.delivered.size());
    EXPECT_EQ(now == copy.delivered, !c.customized);
    EXPECT_EQ(Entries(copy.tree.Root()), before);
    // Complete and runnable, old or new.
    ProcessResult options = copy.Venko({"--?"});
    EXPECT_EQ(options.status, 1);
    EXPECT_EQ(HasLine(options.out, " SRC         : -O %1"), c.customized) << options.out;
  }
}

TEST(VentunProgram, OnATerminalTheEscapesBecomeColours) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  FinderCopy copy;
  WriteBytes(copy.tree.Path("Venko2.cfg"), kConfig);
  std::string tmux = "tmux -L ventun-test-" + std::to_string(getpid()) + " -f /dev/null ";
  ShellOutput(tmux + "new-session -d -x 80 -y 25 -s s 'cd " + copy.tree.Root() + " && env LC_ALL=C.UTF-8 TERM=xterm-256color " +
        VENTUN_BINARY + "; echo DONE-$?; sleep 30'");
  std::string screen;
  for (int i = 0; i < 200 && screen.find("DONE-") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = ShellOutput(tmux + "capture-pane -p -e -t s");
  }
  ShellOutput(tmux + "kill-server 2>/dev/null");
  EXPECT_NE(screen.find("DONE-0"), std::string::npos) << screen;
  // "Completed." in red, the counts in cyan, the usage in yellow.
  EXPECT_NE(screen.find("\x1b[31m              Completed."), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[36m         登録コマンド     2個"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[33m         使用量"), std::string::npos) << screen;
  EXPECT_NE(ReadBytes(copy.Finder()), copy.delivered);
}

}  // namespace
}  // namespace venko::testing
