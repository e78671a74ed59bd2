// The finder's own texts, in Shift-JIS. Each is shown in UTF-8 beside it.
#pragma once

namespace venko::text {

// The PC-98 half-width brackets that frame the mode titles (one cell each).
inline constexpr char kOpenTitle[] = "\x86\x99";  // »
inline constexpr char kCloseTitle[] = "\x86\x98";  // «

extern const char kBanner[];  // ======= Ｖｅｎｋｏ ･version 2.10･ =======\r\n
extern const char kCreditLine[];  //         PC-98 ファイル検索 Linux 版\r\n
extern const char kStartText[];  //  A ドライブの検索を始めます.\r\n>>>Search>>>filetype ... 
extern const char kNotReadyText[];  //     A drive not ready...\r\n\r\n
extern const char kSearchingText[];  //  --- A ドライブ検索中 --- 
extern const char kWaitingText[];  //  ---  ドライブ待機中  --- 
extern const char kListFileFailed[];  //  %s が作成できません. \r\n\r\n
extern const char kListFileOpened[];  // 検索ファイルを %s に保存します.\r\n\r\n
extern const char kListFileFloppy[];  //  ファイル出力のため %c を交換しないで下さい. \r\n\r\n
extern const char kRegisteredTitle[];  //  登録オプション 
extern const char kRegisteredUnpack[];  // ( Unpack > Venko 
extern const char kExecTitle[];  //  連続コマンド実行機能 
extern const char kExecTimes[];  //  mode , %d times )\r\n\r\n
extern const char kManageTitle[];  //  検索ファイル管理機能 
extern const char kManageDelete[];  // ( 連続削除 )\r\n\r\n
extern const char kManageCopy[];  // ( 連続コピー, PATH>%s )\r\n\r\n
extern const char kManagePack[];  // ( 連続圧縮>%s, PATH>%s )\r\n\r\n
extern const char kManageExternal[];  // ( 外部コマンド>%s )\r\n\r\n
extern const char kManageTools[];  // ( Editor>%s, Pager>%s, PATH>%s )\r\n\r\n
extern const char kEnvTitle[];  //  環境変数 
extern const char kDateLowEcho[];  // %d/%2d/%2d
extern const char kDateHighEcho[];  // ～%d/%2d/%2d
extern const char kTimeEcho[];  //     Time : %02d:%02d:%02d
extern const char kTimeHighEcho[];  // ～%02d:%02d:%02d
extern const char kWaveDash[];  // ～
extern const char kPathHeading[];  //  %s の検索を始めます.\r\n>>>Search>>>filetype ... %s
extern const char kUnitFiles[];  //                   --------------  %4lld files. --------------\r\n
extern const char kUnitArchives[];  //                                  (%4lld files)\r\n
extern const char kNotFound[];  //       Not found files.\r\n\r\n
extern const char kListFileSaved[];  //  検索ファイルを %s に保存しました. \r\n\r\n
extern const char kListFileIncomplete[];  //  検索ファイルを %s に保存できませんでした. \r\n\r\n
extern const char kRunFiles[];  //             %15lld 個のファイルが検索されました.\r\n
extern const char kRunBytes[];  //             %15lld バイトを使用しています.\r\n
extern const char kRunArchives[];  // \r\n                              (該当書庫 %4lld 個)\r\n
extern const char kQuitting[];  // \r\n終了します.\r\n\r\n
extern const char kPauseText[];  //  wait ... 
extern const char kUnformatted[];  //    未フォーマットディスク.\r\n\r\n
extern const char kCantOpen[];  // Can't open %s.\r\n
extern const char kMemberSeparator[];  //  -----------------\r\n
extern const char kOptionsHeading[];  // \e[31m 【登録オプション】\n\n\e[36m
extern const char kCommandsHeading[];  // \e[31m 【登録コマンド】\n\n\e[33m
extern const char kUndefinedOption[];  //       未定義オプション ( %s )\r\n

}  // namespace venko::text
