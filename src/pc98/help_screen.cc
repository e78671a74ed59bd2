#include "pc98/help_screen.h"

#include <algorithm>
#include <string_view>

#include "pc98/console.h"

namespace venko {

namespace {

// Twelve lines joined by CR LF, half-width katakana as single bytes, in Shift-JIS.
constexpr char kHelpText[] =
    "----------------------------------------------------\r\n"  // ----------------------------------------------------
    "    B  :      \x88\xb3\x8fk          S+B:      \x98" "A\x91\xb1\x88\xb3\x8fk\r\n"  //     B  :      圧縮          S+B:      連続圧縮
    "    C  :      \xba \xcb\xdf\xb0         S+C:      \x98" "A\x91\xb1\xba \xcb\xdf\xb0\r\n"  //     C  :      ｺ ﾋﾟｰ         S+C:      連続ｺ ﾋﾟｰ
    "    D  :      \xc3\xde\xd8\xb0\xc4         S+D:      \x98" "A\x91\xb1\xc3\xde\xd8\xb0\xc4\r\n"  //     D  :      ﾃﾞﾘｰﾄ         S+D:      連続ﾃﾞﾘｰﾄ
    "    X  :    \xba\xcf\xdd\xc4\xde\x8e\xc0\x8ds       S+X:    \x98" "A\x91\xb1\xba\xcf\xdd\xc4\xde\x8e\xc0\x8ds\r\n"  //     X  :    ｺﾏﾝﾄﾞ実行       S+X:    連続ｺﾏﾝﾄﾞ実行
    "    P  :     \xcd\xdf-\xbc\xde\xac\xb0        S+P:      \x83p\x83X\x88\xda\x93\xae\r\n"  //     P  :     ﾍﾟ-ｼﾞｬｰ        S+P:      パス移動
    "    E  :      \xb4\xc3\xde\xa8\xc0          U :    \x88\xb3\x8fk\xcc\xa7\xb2\xd9\x93W\x8aJ\r\n"  //     E  :      ｴﾃﾞｨﾀ          U :    圧縮ﾌｧｲﾙ展開
    "    S  :   \xc3\xde\xa8\xda\xb8\xc4\xd8\xbd\xb7\xaf\xcc\xdf      N :      \x8e\x9f\x82\xcc\x8c\x9f\x8d\xf5\r\n"  //     S  :   ﾃﾞｨﾚｸﾄﾘｽｷｯﾌﾟ      N :      次の検索
    "    A  :  optionK \xb7\xac\xdd\xbe\xd9      Q :     Venko \x8fI\x97\xb9\r\n"  //     A  :  optionK ｷｬﾝｾﾙ      Q :     Venko 終了
    "   [R] :  \xcc\xa7\xb2\xd9\x88\xea\x97\x97(LZH) , \xcd\xdf\xb0\xbc\xde\xac\xb0 , \x8ag\x92\xa3\x8eq\x95\xca\x8e\xc0\x8ds\r\n"  //    [R] :  ﾌｧｲﾙ一覧(LZH) , ﾍﾟｰｼﾞｬｰ , 拡張子別実行
    "  S+[R]:  \xcd\xdf\xb0\xbc\xde\xac\xb0 (LZH) ,  \xb4\xc3\xde\xa8\xc0  , \x8ag\x92\xa3\x8eq\x95\xca\x8e\xc0\x8ds\r\n"  //   S+[R]:  ﾍﾟｰｼﾞｬｰ (LZH) ,  ｴﾃﾞｨﾀ  , 拡張子別実行
    "----------------------------------------------------"  // ----------------------------------------------------
    ;

// One tone per line feed, falling; the twelfth is never reached.
constexpr int kHelpTones[] = {10000, 8000, 6000, 4000, 3000, 2000, 1000, 800, 600, 200, 1000, 2000};

constexpr char kMorePrompt[] = "-- more --";

// The help's line n, without its line end.
std::string_view HelpLine(int n) {
  std::string_view text(kHelpText);
  for (; n > 0; --n) text.remove_prefix(text.find("\r\n") + 2);
  return text.substr(0, text.find("\r\n"));
}

}  // namespace

int HelpLinesPerPage(Machine::ViewSize view) {
  // A row wider than the view wraps; a double-width character that does not fit at the end
  // of a line goes on to the next, so a line may hold one column less.
  const int columns = std::max(view.columns, 2);
  const int linesPerRow = columns >= kHelpColumns ? 1 : (kHelpColumns + columns - 2) / (columns - 1);
  if (kHelpLines * linesPerRow <= view.rows) return kHelpLines;
  return std::max(1, (view.rows - 1) / linesPerRow);
}

void ShowHelp(Machine& machine, bool silent, int first, int count) {
  Console console(machine);
  console.SetColour(kYellow);
  // Free lines below the cursor for the whole page, even at the bottom of the screen.
  for (int i = 0; i < count; ++i) console.NewLine();
  console.Write("\r");
  console.MoveTo(1, console.Row() - (count - 1));
  for (int n = first; n < first + count; ++n) {
    console.Write(HelpLine(n));
    if (n + 1 == first + count) break;
    console.NewLine();
    if (!silent) machine.ToneOn(kHelpTones[n]);
  }
  if (first + count >= kHelpLines) console.Beep();
  console.SetColour(kWhite);
}

void ShowHelpMore(Machine& machine) {
  Console console(machine);
  console.NewLine();
  console.SetColour(kYellow);
  console.Write(kMorePrompt);
  console.SetColour(kWhite);
}

void ClearHelpMore(Machine& machine) { Console(machine).ClearLineUp(); }

}  // namespace venko
