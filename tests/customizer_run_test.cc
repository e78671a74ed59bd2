// Whole runs of the customizer in-process: the arguments, the configuration files in order,
// the block written into the finder's image, the messages, the summary and the statuses.
#include "customizer/customizer_run.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/custom_block.h"
#include "machine/charset.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"
#include "support/sjis.h"

namespace venko {
namespace {

using testing::Sjis;

// Drives RunCustomizer from start to end with a scripted machine and files held in memory, then
// compares the finder's image, the transcript and the status. Customize holds one run: a test
// fills files.configs and files.finder, calls Run, and reads back what ReplaceFinder stored.
// MemoryFiles also counts replacements and records the names opened, so a test can show that a
// refused run wrote nothing. The block sits at a fixed offset in the image, which lets the tests
// find it without searching.
constexpr std::size_t kBlockAt = 6000;

// A finder's image: code before the block, the delivered block, more data after it.
std::vector<std::uint8_t> FinderImage(const CustomBlock& block = MakeDefaultBlock()) {
  // The bytes before the block are 90h and those after it CCh, so a write that strays over either
  // edge shows up when whole images are compared.
  std::vector<std::uint8_t> image(kBlockAt + kBlockSize + 1000, 0xCC);
  std::fill(image.begin(), image.begin() + kBlockAt, 0x90);
  std::memcpy(image.data() + kBlockAt, &block, kBlockSize);
  return image;
}

// The files in memory, with every read and the replacement recorded.
class MemoryFiles : public CustomizerFiles {
 public:
  FinderRead ReadFinder(std::vector<std::uint8_t>& image) override {
    if (!finderPresent) return FinderRead::kMissing;
    // Hands out a copy, so the stored finder changes only through ReplaceFinder or by a test's own
    // assignment.
    image = finder;
    return FinderRead::kOk;
  }
  bool ReadConfig(std::string_view name, std::string& bytes) override {
    // Recorded before the lookup, so a name that is missing from configs still appears in opened.
    // The lookup itself is exact, including the case of letters.
    opened.emplace_back(name);
    auto it = configs.find(std::string(name));
    if (it == configs.end()) return false;
    bytes = it->second;
    return true;
  }
  bool ReplaceFinder(const std::vector<std::uint8_t>& image, int stampSeconds) override {
    // Counts attempts, not successes: with failReplace set the count still rises while finder and
    // stamp keep their old values.
    ++replacements;
    if (failReplace) return false;
    finder = image;
    stamp = stampSeconds;
    return true;
  }

  std::vector<std::uint8_t> finder = FinderImage();
  bool finderPresent = true;
  bool failReplace = false;
  std::map<std::string, std::string> configs;
  std::vector<std::string> opened;
  int replacements = 0;
  // Stays -1 until a replacement succeeds, which keeps it apart from the 0 that an initialising
  // run passes.
  int stamp = -1;
};

struct Customize {
  explicit Customize(std::vector<std::string> arguments) : machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), std::move(arguments)) {}
  int Run() { return RunCustomizer(machine, files, &transcript); }
  // Looks at the block in place inside files.finder, so the reference must not be kept across a
  // Run, which may assign a new image to that vector.
  const CustomBlock& Block() const { return *reinterpret_cast<const CustomBlock*>(files.finder.data() + kBlockAt); }
  // Joins the rows as they stand at the end, after carriage returns and erases have taken effect;
  // the transcript keeps the overwritten text as well.
  std::string Screen() const {
    std::string all;
    for (const std::string& line : machine.Utf8Lines()) all += line + "\n";
    return all;
  }
  // Must come before machine, whose initializer already uses the tree's root.
  testing::TempTree tree;
  ScriptMachine machine;
  MemoryFiles files;
  std::string transcript;
};

const char kConfig[] =
    "set {\n"
    "editor = vi\n"
    "}\n"
    "command [rp] {\n"
    "*.C = vi $f\n"
    "}\n"
    "option [ls] {\n"
    "-O\n"
    "}\n";

TEST(CustomizerRun, RebuildsTheBlockFromVenko2Cfg) {
  Customize run({});
  run.files.configs["Venko2.cfg"] = kConfig;
  std::vector<std::uint8_t> before = run.files.finder;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.files.stamp, 2);
  EXPECT_EQ(BlockText(run.Block().editor), "vi");
  EXPECT_EQ(run.Block().records[0], 0x04);
  // Only the block after its signature changed.
  ASSERT_EQ(run.files.finder.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Offsets 18h to C66h of the block may differ, that is image bytes 6024 to 9174. The 24 bytes
    // of the signature before them are compared like the surrounding code.
    if (i >= kBlockAt + 0x18 && i < kBlockAt + 0xC67) continue;
    ASSERT_EQ(run.files.finder[i], before[i]) << i;
  }
  // Each progress line ends in a carriage return without a line feed, so the next one is written
  // over it. The erase sequence then clears the last one before the summary starts on the same
  // row.
  EXPECT_EQ(run.transcript,
            Sjis("===== Ｖｅｎｔｕｎ ･version 1.14･ =====\n    PC-98 ファイル検索 Venko のカスタマイザ Linux 版\n\n"
                 "\x1b[31m           Venko.exe 解析中...\x1b[m\r"
                 "\x1b[31m           Venko2.cfg 解析中...\x1b[m\r"
                 "\x1b[2K\r"
                 "\x1b[31m              Completed.\n\n"
                 "\x1b[36m         登録コマンド     1個\n"
                 "\x1b[36m         登録オプション   1個\n\n"
                 "\x1b[33m         使用量           0％\n\n\x1b[m"));
  // The screen shows the summary on clean rows.
  EXPECT_NE(run.Screen().find("              Completed.\n\n         登録コマンド     1個\n"), std::string::npos);
  EXPECT_EQ(run.Screen().find("解析中"), std::string::npos);
}

TEST(CustomizerRun, InitialiseWritesTheDeliveredBlockBack) {
  CustomBlock customized = MakeDefaultBlock();
  std::memcpy(customized.editor, "vi", 3);
  // Together with the editor this makes the image differ from the delivered one, so the comparison
  // after the run cannot pass unless the block was really written back.
  customized.records[2] = 9;
  for (const char* option : {"-i", "/I"}) {
    SCOPED_TRACE(option);
    Customize run({option});
    run.files.finder = FinderImage(customized);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.files.finder, FinderImage());
    EXPECT_EQ(run.files.stamp, 0);
    EXPECT_TRUE(run.files.opened.empty());  // no configuration file is looked at
    // Starts at the first red sequence to leave the title out of the comparison.
    EXPECT_EQ(run.transcript.substr(run.transcript.find("\x1b[31m")),
              "\x1b[31m      Venko Initialize ... \x1b[m\r\x1b[2K\r"
              "\x1b[31m      Venko Initialize ... \x1b[33mSuccess!!\n\n\x1b[m");
  }
}

TEST(CustomizerRun, TheInstructionBoxEndsTheRun) {
  for (const char* option : {"-?", "-h", "/H", "/?"}) {
    Customize run({"-i", option});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.files.replacements, 0);
    EXPECT_NE(run.transcript.find(Sjis("┌\x1b[31m       Ｖｅｎｋｏ カスタマイズ       \x1b[m┐\n")), std::string::npos);
    EXPECT_NE(run.transcript.find(Sjis("  同じﾃﾞｨﾚｸﾄﾘに置いて Ventun.exe を実行  \n")), std::string::npos);
    // Examined last to first: the box comes before -i is seen.
    EXPECT_EQ(run.transcript.find("Initialize"), std::string::npos);
  }
}

TEST(CustomizerRun, FilesAreReadInTheOrderOfTheArgumentsFromTheLast) {
  // Neither -x nor the bare word adds a file or stops the run; the names with a plus sign are the
  // ones that reach opened.
  Customize run({"+a.cfg", "+b.cfg", "-x", "other"});
  run.files.configs["Venko2.cfg"] = "set {\neditor=v2\n}\n";
  run.files.configs["a.cfg"] = "set {\neditor=ea\n}\ncommand {\n*.A=a\n}\n";
  run.files.configs["b.cfg"] = "set {\neditor=eb\npager=pb\n}\ncommand {\n*.B=b\n}\n";
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.files.opened, (std::vector<std::string>{"Venko2.cfg", "b.cfg", "a.cfg"}));
  // Later files override earlier ones field by field: the editor goes v2, eb, ea, while the pager
  // stays pb because a.cfg does not set it.
  EXPECT_EQ(BlockText(run.Block().editor), "ea");
  EXPECT_EQ(BlockText(run.Block().pager), "pb");
  RecordWalk walk(run.Block());
  // Records are kept in reading order and add up across files, so the one from b.cfg comes first.
  EXPECT_EQ(walk.Next()->firstText, "*.B");
  EXPECT_EQ(walk.Next()->firstText, "*.A");
  EXPECT_FALSE(walk.Next());
}

TEST(CustomizerRun, ANameGivenTwiceWarnsAndIsReadOnce) {
  // VENKO2.CFG matches the default name despite its case, while ab and abc.cfg are two names
  // although one begins with the other.
  Customize run({"+ab", "+abc.cfg", "+VENKO2.CFG"});
  run.files.configs["Venko2.cfg"] = kConfig;
  run.files.configs["ab"] = "";
  run.files.configs["abc.cfg"] = "";
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.files.opened, (std::vector<std::string>{"Venko2.cfg", "abc.cfg", "ab"}));
  EXPECT_NE(run.transcript.find(Sjis("\nWarning:\n  同名ファイルが指定されています( Venko2.cfg ).\n\n")), std::string::npos);
  // Warning 5 leaves the erase of the progress line in place.
  EXPECT_NE(run.transcript.find("\x1b[2K\r"), std::string::npos);
}

TEST(CustomizerRun, EightFilesAtMost) {
  std::vector<std::string> seven = {"+1", "+2", "+3", "+4", "+5", "+6", "+7"};
  Customize accepted(seven);
  accepted.files.configs["Venko2.cfg"] = kConfig;
  EXPECT_EQ(accepted.Run(), 0);
  // Venko2.cfg counts towards the limit: with the seven arguments it makes eight. None of the
  // seven exists in configs, but the attempts to open them are recorded.
  EXPECT_EQ(accepted.files.opened.size(), 8u);

  seven.push_back("+8");
  Customize refused(seven);
  refused.files.configs["Venko2.cfg"] = kConfig;
  std::vector<std::uint8_t> before = refused.files.finder;
  // The ninth name is refused before any file is opened, so the message comes from the arguments
  // alone.
  EXPECT_EQ(refused.Run(), 255);
  EXPECT_NE(refused.transcript.find(Sjis("   指定できるファイル数は最大８つです.\n")), std::string::npos);
  EXPECT_EQ(refused.files.replacements, 0);
  EXPECT_TRUE(refused.files.opened.empty());
}

TEST(CustomizerRun, MissingConfigurationFiles) {
  // One of several missing: its message, and the run goes on.
  Customize some({"+x.cfg"});
  some.files.configs["Venko2.cfg"] = kConfig;
  EXPECT_EQ(some.Run(), 0);
  EXPECT_NE(some.transcript.find("        x.cfg " + Sjis("がありません.\n\n")), std::string::npos);
  EXPECT_EQ(BlockText(some.Block().editor), "vi");

  // Every listed file missing: the defaults, no records, warning 4 after the summary.
  Customize none({"+x.cfg"});
  // The old block carries a changed record byte, so getting the delivered image back shows that
  // the records were reset and not merely left alone.
  none.files.finder = FinderImage([] {
    CustomBlock b = MakeDefaultBlock();
    b.records[2] = 5;
    return b;
  }());
  // Two listed files that are both missing still give status 0 and a replacement, unlike the
  // single missing Venko2.cfg further down, which gives 255.
  EXPECT_EQ(none.Run(), 0);
  EXPECT_EQ(none.files.finder, FinderImage());
  std::string summaryThenWarning = Sjis(
      "\x1b[33m         使用量           0％\n\n\x1b[m\nWarning:\n  登録コマンドが発見できません.\n"
      "  前バージョンまでの Venko.cfg は使用できません.\n\n");
  EXPECT_EQ(none.transcript.substr(none.transcript.size() - summaryThenWarning.size()), summaryThenWarning);

  // Venko2.cfg alone and missing: its message, a BEL, status 255, the finder unchanged.
  Customize alone({});
  EXPECT_EQ(alone.Run(), 255);
  EXPECT_EQ(alone.files.replacements, 0);
  std::string end = "        Venko2.cfg " + Sjis("がありません.\n\n") + "\a";
  EXPECT_EQ(alone.transcript.substr(alone.transcript.size() - end.size()), end);
}

// A UTF-8 file gives the same block as the same text in Shift-JIS; a character Shift-JIS
// cannot hold is an error at its line, and the finder stays as it was.
TEST(CustomizerRun, Utf8ConfigurationFiles) {
  const std::string text = "set {\n editor = エディタ\n}\noption [jp ファ] {\n -L日本*\n}\n";
  Customize shiftJis({});
  shiftJis.files.configs["Venko2.cfg"] = Sjis(text);
  EXPECT_EQ(shiftJis.Run(), 0);
  Customize utf8({});
  utf8.files.configs["Venko2.cfg"] = text;
  EXPECT_EQ(utf8.Run(), 0);
  EXPECT_EQ(BlockText(utf8.Block().editor), Sjis("エディタ"));
  // The whole images are equal, so the option name and its text were converted as well as the
  // editor.
  EXPECT_EQ(utf8.files.finder, shiftJis.files.finder);

  Customize bad({});
  // The character stands inside a comment on the fourth line and still stops the run, so comments
  // are not exempt from the conversion.
  bad.files.configs["Venko2.cfg"] = "set {\n editor = エディタ\n}\n; «a comment»\n";
  EXPECT_EQ(bad.Run(), 255);
  EXPECT_EQ(bad.files.replacements, 0);
  std::string end = Sjis("    Venko.exe の更新に失敗しました.\a\n\nError:\n  Shift-JIS にない文字が含まれています.\n"
                         "  その文字を確認して下さい( 4 行).\n");
  EXPECT_EQ(bad.transcript.substr(bad.transcript.size() - end.size()), end);
}

TEST(CustomizerRun, NamesOfConfigurationFilesDifferInTheirCharacters) {
  // ファ (83h 74h) and サァ (83h 54h 83h 40h): upper-casing the second byte would make them one.
  Customize run({"+" + Sjis("サァ.cfg"), "+" + Sjis("ファ.CFG"), "+" + Sjis("ファ.cfg")});
  run.files.configs["Venko2.cfg"] = kConfig;
  EXPECT_EQ(run.Run(), 0);
  // Read from the last argument: ファ.cfg is taken, ファ.CFG is dropped as the same name in another
  // case, and サァ.cfg remains a file of its own.
  EXPECT_EQ(run.files.opened, (std::vector<std::string>{"Venko2.cfg", Sjis("ファ.cfg"), Sjis("サァ.cfg")}));
  EXPECT_NE(run.transcript.find(Sjis("同名ファイルが指定されています( ファ.cfg )")), std::string::npos);
}

TEST(CustomizerRun, UnsupportedOrMissingFinders) {
  CustomBlock other = MakeDefaultBlock();
  // The text has 23 characters and its terminator, which fills exactly the 24 bytes before offset
  // 18h.
  std::memcpy(other.signature, "VENTUN.EXE version 1.15", 24);
  std::vector<std::uint8_t> firstHalf(20000, 0x90);
  const CustomBlock delivered = MakeDefaultBlock();
  // A complete delivered block, but at offset 100 of a 20000-byte image; the run must refuse it,
  // so a matching signature is not enough by itself.
  std::memcpy(firstHalf.data() + 100, &delivered, kBlockSize);
  std::vector<std::uint8_t> cutOff = FinderImage();
  // Leaves the signature and the first 100 bytes of the block in the image, with the rest of the
  // block missing.
  cutOff.resize(kBlockAt + 100);
  for (const auto& image : {FinderImage(other), firstHalf, cutOff}) {
    Customize run({});
    run.files.configs["Venko2.cfg"] = kConfig;
    run.files.finder = image;
    EXPECT_EQ(run.Run(), 255);
    EXPECT_EQ(run.files.replacements, 0);
    std::string end = Sjis("   この Venko.exe には対応してません.\a\n");
    EXPECT_EQ(run.transcript.substr(run.transcript.size() - end.size()), end);
  }
  Customize missing({});
  missing.files.finderPresent = false;
  EXPECT_EQ(missing.Run(), 255);
  EXPECT_EQ(missing.transcript.substr(missing.transcript.find("        Venko")), Sjis("        Venko.exe がありません.\a\n"));
}

TEST(CustomizerRun, AnErrorLeavesTheFinderAsItWas) {
  Customize run({"+b.cfg"});
  run.files.configs["Venko2.cfg"] = "set {\neditor=vi\n}\n";
  run.files.configs["b.cfg"] = "\ncommand [e]\n";
  EXPECT_EQ(run.Run(), 255);
  EXPECT_EQ(run.files.replacements, 0);
  std::string end = Sjis("    Venko.exe の更新に失敗しました.\a\n\nError:\n  command 行に [],{ が見つかりません.\n"
                         "  登録コマンドのフォーマットを確認して下さい( 2 行).\n");
  EXPECT_EQ(run.transcript.substr(run.transcript.size() - end.size()), end);
}

TEST(CustomizerRun, AFailedReplacementIsReported) {
  Customize run({});
  run.files.configs["Venko2.cfg"] = kConfig;
  run.files.failReplace = true;
  EXPECT_EQ(run.Run(), 255);
  std::string end = Sjis("\r    Venko.exe の更新に失敗しました.\a\n");
  EXPECT_EQ(run.transcript.substr(run.transcript.size() - end.size()), end);
  // Break is restored after a failure too, and the bell sounds while it is still ignored.
  EXPECT_EQ(run.machine.Events(), (std::vector<std::string>{"break ignored", "bell", "break restored"}));
}

TEST(CustomizerRun, UsageAndTheEraseRule) {
  struct Case {
    std::string config;
    int usage;
    bool erased;
  } cases[] = {
      // 11 records of 258 bytes and one of 145: 2983 bytes.
      {"command {\n" + [] {
         // A record takes 5 bytes beyond its two texts: 3 for *.A and 250 for the command give
         // 258, and the last one is 3 + 137 + 5 = 145.
         std::string e;
         for (int i = 0; i < 11; ++i) e += "*.A=" + std::string(250, 'x') + "\n";
         return e + "*.A=" + std::string(137, 'y') + "\n}\n";
       }(),
       99, true},
      // 1500 bytes: 6 records of 250.
      {"command {\n" + [] {
         std::string e;
         // Here 3 + 242 + 5 = 250 bytes for each record.
         for (int i = 0; i < 6; ++i) e += "*.A=" + std::string(242, 'x') + "\n";
         return e + "}\n";
       }(),
       50, true},
      {"command {\n*.A=x ; y\n}\n", 0, false},  // warning 2
      {"set {\ncolor=1\n}\ncommand {\n*.A=x\n}\n", 0, true},  // warning 3 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    Customize run({});
    run.files.configs["Venko2.cfg"] = c.config;
    EXPECT_EQ(run.Run(), 0);
    char usage[64];
    // The number is padded to three columns, so 0 is searched for with two spaces before it and 99
    // with one.
    std::snprintf(usage, sizeof usage, "%3d", c.usage);
    EXPECT_NE(run.transcript.find(Sjis(std::string("使用量         ") + usage + "％")), std::string::npos);
    // Checks both directions: warning 2 must suppress the erase of the progress line, while
    // warning 3 and runs without a warning must keep it.
    EXPECT_EQ(run.transcript.find("\x1b[2K\r") != std::string::npos, c.erased);
  }
}

}  // namespace
}  // namespace venko

namespace venko {
namespace {

TEST(CustomizerRun, EveryFieldNotNamedGoesBackToItsDefault) {
  // Sets the pager, a character, flags, a wait and a record byte away from their defaults. The
  // configuration names the editor alone, so the expected image shows that a rebuild starts from
  // the default block and not from the values already in the finder.
  CustomBlock before = MakeDefaultBlock();
  std::memcpy(before.pager, "lv", 3);
  before.notchar = '!';
  before.flags[0] = kBlockNoGraphics | kBlockNoFormatCheck;
  before.swait[0] = 1;
  before.records[2] = 4;
  Customize run({});
  run.files.finder = FinderImage(before);
  run.files.configs["Venko2.cfg"] = "set {\neditor=vi\n}\n";
  EXPECT_EQ(run.Run(), 0);
  CustomBlock expected = MakeDefaultBlock();
  std::memcpy(expected.editor, "vi", 3);
  EXPECT_EQ(run.files.finder, FinderImage(expected));
}

}  // namespace
}  // namespace venko
