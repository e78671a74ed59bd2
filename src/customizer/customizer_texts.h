// The customizer's own texts, in Shift-JIS. Each is shown in UTF-8 beside it.
#pragma once

namespace venko::customizer_text {

extern const char kWarningHeading[];  // \nWarning:\n
extern const char kWarning1[];  //   command 行 [] 中に未定義文字が含まれています.\n  [] の中を確認して下さい( %d 行).
extern const char kWarning2[];  //   登録コマンド中に ; が含まれています.\n  コメントなら削除して下さい( %d 行)
extern const char kWarning3[];  //   set の {} 中に未定義文字列が含まれています.\n  {} の中を確認して下さい( %d 行)
extern const char kWarning4[];  //   登録コマンドが発見できません.\n  前バージョンまでの Venko.cfg は使用できません.
extern const char kWarning5[];  //   同名ファイルが指定されています( %s ).
extern const char kWarning6[];  //   option 中に ; が含まれています.\n  コメントなら削除して下さい( %d 行)
extern const char kCommandNoBrace[];  //   command 行に [],{ が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( %d 行).\n
extern const char kEntryTooLong[];  //   登録コマンドの字数オーバーです.\n  最大255文字です( %d 行).\n
extern const char kAreaFull[];  //   登録コマンド用の容量をオーバーしました.\n  登録コマンドの数を減らして下さい.\n   %d 行までは登録可能です.\n
extern const char kCommandInCommand[];  //   command 行中に command 行があります.\n  { , } の数を確認して下さい( %d 行).\n
extern const char kSetInCommand[];  //   command 行中に set 行があります.\n  { , } の数を確認して下さい( %d 行).\n
extern const char kSetNoBrace[];  //   set 行に { が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( %d 行).\n
extern const char kSetTooLong[];  //   set {} 中に字数オーバーがあります.\n  最大23文字です( %d 行).\n
extern const char kOptionNoBracket[];  //   option 行に [],{ が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( %d 行).\n
extern const char kOptionTooLong[];  //   option の字数オーバーです.\n  最大255文字です( %d 行).\n
extern const char kOptionInCommand[];  //   command 行中に option 行があります.\n  { , } の数を確認して下さい( %d 行).\n
extern const char kOptionInOption[];  //   option 行中に option 行があります.\n  { , } の数を確認して下さい( %d 行).\n
extern const char kNotInShiftJis[];  //   Shift-JIS にない文字が含まれています.\n  その文字を確認して下さい( %d 行).\n
extern const char kBanner[];  // ===== Ｖｅｎｔｕｎ ･version 1.14･ =====\n
extern const char kCreditLine[];  //     PC-98 ファイル検索 Venko のカスタマイザ Linux 版\n
extern const char kInstructionBox[];  // ┌\e[31m       Ｖｅｎｋｏ カスタマイズ       \e[m┐\n\e[33m                                         \n   Venko.exe, Venko2.cfg, Ventun.exe を  \n  同じﾃﾞｨﾚｸﾄﾘに置いて Ventun.exe を実行  \n  して下さい.                            \e[m\n└                                     ┘\n
extern const char kInitialising[];  // \e[31m      Venko Initialize ... \e[m\r
extern const char kTooManyFiles[];  //    指定できるファイル数は最大８つです.\n
extern const char kFinderMissing[];  //         Venko.exe がありません.\a\n
extern const char kFinderReading[];  // \e[31m           Venko.exe 解析中...\e[m\r
extern const char kNoMemory[];  //         メモリが確保できません.\a\n
extern const char kNotSupported[];  //    この Venko.exe には対応してません.\a\n
extern const char kConfigReading[];  // \e[31m           %s 解析中...\e[m\r
extern const char kConfigMissing[];  //         %s がありません.\n\n
extern const char kUpdateFailedError[];  //     Venko.exe の更新に失敗しました.\a\n\nError:\n
extern const char kUpdateFailed[];  // \r    Venko.exe の更新に失敗しました.\a\n
extern const char kEraseLine[];  // \e[2K\r
extern const char kInitialised[];  // \e[31m      Venko Initialize ... \e[33mSuccess!!\n\n\e[m
extern const char kCompleted[];  // \e[31m              Completed.\n\n
extern const char kCommandCount[];  // \e[36m         登録コマンド   %3d個\n
extern const char kOptionCount[];  // \e[36m         登録オプション %3d個\n\n
extern const char kUsage[];  // \e[33m         使用量         %3d％\n\n\e[m

}  // namespace venko::customizer_text
