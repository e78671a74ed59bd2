/*
 * Holds the Shift-JIS texts and printf formats that the header declares, with bytes outside ASCII
 * written as hex escapes. Including that header gives the arrays external linkage, since a const
 * at namespace scope is otherwise local to its file. No Shift-JIS trail byte equals "%" (25h), so
 * a byte-wise scan of a format finds only the real conversions; their order and types must agree
 * with the arguments passed.
 */
#include "finder/messages.h"

namespace venko::text {

const char kBanner[] = "======= \x82u\x82\x85\x82\x8e\x82\x8b\x82\x8f \xa5version 2.10\xa5 =======\r\n";
// The literal is split after \x83 because a hex escape takes in every hex digit that follows:
// \x83C would be one value, too large for a char. The same split is needed before A, b, B and f,
// while t, n or @ can follow directly.
const char kCreditLine[] = "        PC-98 \x83t\x83@\x83" "C\x83\x8b\x8c\x9f\x8d\xf5 Linux \x94\xc5\r\n";
const char kStartText[] = " A \x83h\x83\x89\x83" "C\x83u\x82\xcc\x8c\x9f\x8d\xf5\x82\xf0\x8en\x82\xdf\x82\xdc\x82\xb7.\r\n>>>Search>>>filetype ... ";
const char kNotReadyText[] = "    A drive not ready...\r\n\r\n";
const char kSearchingText[] = " --- A \x83h\x83\x89\x83" "C\x83u\x8c\x9f\x8d\xf5\x92\x86 --- ";
const char kWaitingText[] = " ---  \x83h\x83\x89\x83" "C\x83u\x91\xd2\x8b@\x92\x86  --- ";
const char kListFileFailed[] = " %s \x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1. \r\n\r\n";
const char kListFileOpened[] = "\x8c\x9f\x8d\xf5\x83t\x83@\x83" "C\x83\x8b\x82\xf0 %s \x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7.\r\n\r\n";
const char kListFileFloppy[] = " \x83t\x83@\x83" "C\x83\x8b\x8fo\x97\xcd\x82\xcc\x82\xbd\x82\xdf %c \x82\xf0\x8c\xf0\x8a\xb7\x82\xb5\x82\xc8\x82\xa2\x82\xc5\x89\xba\x82\xb3\x82\xa2. \r\n\r\n";
const char kRegisteredTitle[] = " \x93o\x98^\x83I\x83v\x83V\x83\x87\x83\x93 ";
const char kRegisteredUnpack[] = "( Unpack > Venko ";
// The character before the closing blank is the pair 94h 5Ch, so its trail byte has to be written
// as an escaped backslash.
const char kExecTitle[] = " \x98" "A\x91\xb1\x83R\x83}\x83\x93\x83h\x8e\xc0\x8ds\x8b@\x94\\ ";
const char kExecTimes[] = " mode , %d times )\r\n\r\n";
const char kManageTitle[] = " \x8c\x9f\x8d\xf5\x83t\x83@\x83" "C\x83\x8b\x8a\xc7\x97\x9d\x8b@\x94\\ ";
const char kManageDelete[] = "( \x98" "A\x91\xb1\x8d\xed\x8f\x9c )\r\n\r\n";
const char kManageCopy[] = "( \x98" "A\x91\xb1\x83R\x83s\x81[, PATH>%s )\r\n\r\n";
const char kManagePack[] = "( \x98" "A\x91\xb1\x88\xb3\x8fk>%s, PATH>%s )\r\n\r\n";
const char kManageExternal[] = "( \x8aO\x95\x94\x83R\x83}\x83\x93\x83h>%s )\r\n\r\n";
const char kManageTools[] = "( Editor>%s, Pager>%s, PATH>%s )\r\n\r\n";
const char kEnvTitle[] = " \x8a\xc2\x8b\xab\x95\xcf\x90\x94 ";
// Month and day are padded with blanks, the time fields below with zeros: 1995, 3 and 7 give
// "1995/ 3/ 7".
const char kDateLowEcho[] = "%d/%2d/%2d";
const char kDateHighEcho[] = "\x81`%d/%2d/%2d";
const char kTimeEcho[] = "    Time : %02d:%02d:%02d";
const char kTimeHighEcho[] = "\x81`%02d:%02d:%02d";
const char kWaveDash[] = "\x81`";
const char kPathHeading[] = " %s \x82\xcc\x8c\x9f\x8d\xf5\x82\xf0\x8en\x82\xdf\x82\xdc\x82\xb7.\r\n>>>Search>>>filetype ... %s";
// Takes a long long. The 4 is a minimum width: 12 gets two blanks before it, 12345 is printed in
// full and moves the rest of the line right by one.
const char kUnitFiles[] = "                  --------------  %4lld files. --------------\r\n";
const char kUnitArchives[] = "                                 (%4lld files)\r\n";
const char kNotFound[] = "      Not found files.\r\n\r\n";
const char kListFileSaved[] = " \x8c\x9f\x8d\xf5\x83t\x83@\x83" "C\x83\x8b\x82\xf0 %s \x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd. \r\n\r\n";
const char kListFileIncomplete[] = " \x8c\x9f\x8d\xf5\x83t\x83@\x83" "C\x83\x8b\x82\xf0 %s \x82\xc9\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd. \r\n\r\n";
const char kRunFiles[] = "            %15lld \x8c\xc2\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8c\x9f\x8d\xf5\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd.\r\n";
const char kRunBytes[] = "            %15lld \x83o\x83" "C\x83g\x82\xf0\x8eg\x97p\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7.\r\n";
const char kRunArchives[] = "\r\n                              (\x8aY\x93\x96\x8f\x91\x8c\xc9 %4lld \x8c\xc2)\r\n";
const char kQuitting[] = "\r\n\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7.\r\n\r\n";
const char kPauseText[] = " wait ... ";
const char kUnformatted[] = "   \x96\xa2\x83t\x83H\x81[\x83}\x83" "b\x83g\x83" "f\x83" "B\x83X\x83N.\r\n\r\n";
const char kCantOpen[] = "Can't open %s.\r\n";
const char kMemberSeparator[] = " -----------------\r\n";
// Red for the heading, then cyan, which stays on for whatever is printed next.
const char kOptionsHeading[] = "\x1b[31m \x81y\x93o\x98^\x83I\x83v\x83V\x83\x87\x83\x93\x81z\n\n\x1b[36m";
const char kCommandsHeading[] = "\x1b[31m \x81y\x93o\x98^\x83R\x83}\x83\x93\x83h\x81z\n\n\x1b[33m";
const char kUndefinedOption[] = "      \x96\xa2\x92\xe8\x8b`\x83I\x83v\x83V\x83\x87\x83\x93 ( %s )\r\n";

}  // namespace venko::text
