// The usage screen and the refusal messages, as Shift-JIS bytes. Each line is followed by
// its text in a comment.
#include "finder/command_line.h"

namespace venko {

// The blanks after the words of lines 5, 9 and 10 include full-width blanks (8140h);
// the dots of lines 15, 18 and 20 and the katakana of line 21 are half-width (A1h-DFh).
const char kUsageText[] =
    "         *-*     Usage     *-*" "\r\n"  //          *-*     Usage     *-*
    "" "\r\n"  // (empty)
    " Venko [-option] [drive:] [path]filetype" "\r\n"  //  Venko [-option] [drive:] [path]filetype
    "  -------------------------------------" "\r\n"  //   -------------------------------------
    "     \x91S\x83h\x83\x89\x83" "C\x83u\x81@           M" "\r\n"  //      全ドライブ　           M
    "     \x82" "e\x82" "c\x82" "c\x83\x8A\x83s\x81[\x83g         R[N]" "\r\n"  //      ＦＤＤリピート         R[N]
    "     \x93\xFA  \x95t           Dx/x/x[+|-...]" "\r\n"  //      日  付           Dx/x/x[+|-...]
    "     \x83T\x83" "C\x83Y           Sxxxxx[+|-...]" "\r\n"  //      サイズ           Sxxxxx[+|-...]
    "     \x8E\x9E\x81@\x8A\xD4           Tx:x:x[+|-...]" "\r\n"  //      時　間           Tx:x:x[+|-...]
    "     \x8F\x91\x8C\xC9\x93\xE0\x8C\x9F\x8D\xF5\x81@     L[filetype]" "\r\n"  //      書庫内検索　     L[filetype]
    "     \x8A\xC2\x8B\xAB\x95\xCF\x90\x94\x8C\x9F\x8D\xF5     P[\x8A\xC2\x8B\xAB\x95\xCF\x90\x94\x96\xBC]" "\r\n"  //      環境変数検索     P[環境変数名]
    "     \x83t\x83@\x83" "C\x83\x8B\x83\x8A\x83X\x83g   F[drive:path]" "\r\n"  //      ファイルリスト   F[drive:path]
    "     \x83t\x83@\x83" "C\x83\x8B\x8A\xC7\x97\x9D     K[drive:path]" "\r\n"  //      ファイル管理     K[drive:path]
    "     \x98" "A\x91\xB1\x8E\xC0\x8Ds         X[S|M|R][n]" "\r\n"  //      連続実行         X[S|M|R][n]
    "    - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 -" "\r\n"  //     - ･ - ･ - ･ - ･ - ･ - ･ - ･ - ･ -
    "     \x8C\x9F\x8D\xF5\x83h\x83\x89\x83" "C\x83u      drive:[...]" "\r\n"  //      検索ドライブ      drive:[...]
    "     \x8C\x9F\x8D\xF5\x83t\x83@\x83" "C\x83\x8B     [path]filetype" "\r\n"  //      検索ファイル     [path]filetype
    "    - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 - \xA5 -" "\r\n"  //     - ･ - ･ - ･ - ･ - ･ - ･ - ･ - ･ -
    "     C|O,G,N,X[DEL|COPYku|Bfilename]" "\r\n"  //      C|O,G,N,X[DEL|COPYku|Bfilename]
    "                    \xA5" "\r\n"  //                     ･
    "           --\xB5\xCC\xDF\xBC\xAE\xDD\x96\xBC,--?,--+" "\r\n"  //            --ｵﾌﾟｼｮﾝ名,--?,--+
    "  -----------------------------------" "\r\n";  //   -----------------------------------

namespace {
//    [-XM|-XR] で NOT検索はできません.
constexpr char kNotWithMemoryOrRandom[] = "   [-XM|-XR] \x82\xC5 NOT\x8C\x9F\x8D\xF5\x82\xCD\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
//        filetype を指定して下さい.
constexpr char kNoFileType[] = "       filetype \x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.";
//  [-K|-X] と [-F|-C] は併用できません.
constexpr char kManagementWithListOrCount[] = " [-K|-X] \x82\xC6 [-F|-C] \x82\xCD\x95\xB9\x97p\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
//        環境変数が見つかりません.
constexpr char kVariableMissing[] = "       \x8A\xC2\x8B\xAB\x95\xCF\x90\x94\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
//    連続実行の指定が矛盾しています.
constexpr char kContinuousConflict[] = "   \x98" "A\x91\xB1\x8E\xC0\x8Ds\x82\xCC\x8Ew\x92\xE8\x82\xAA\x96\xB5\x8F\x82\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7.";
}  // namespace

const char* RefusalMessage(int errorCode) {
  switch (errorCode) {
    case 2:
      return kNotWithMemoryOrRandom;
    case 3:
      return kNoFileType;
    case 5:
      return kManagementWithListOrCount;
    case 6:
      return kVariableMissing;
    case 7:
      return kContinuousConflict;
    default:
      return nullptr;
  }
}

// Code 7 also stands for option P without a usable value under floppy repeat. That case
// says what is wrong, as code 6 does without R: the variable is missing, nothing conflicts.
const char* RefusalMessage(const SearchSettings& settings, const ParseResult& result) {
  if (result.errorCode == 7 && settings.HasRun(kEnvSearch) && !EnvValueUsable(result)) return kVariableMissing;
  return RefusalMessage(result.errorCode);
}

}  // namespace venko
