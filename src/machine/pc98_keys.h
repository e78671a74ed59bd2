// The PC-98 keyboard as the programs see it: the key codes of the BIOS key status table (key
// code k is bit k mod 8 of byte k div 8), the keyboard's character layout, and the key numbers
// of the key-assignment service. The host machine fills the table from the terminal's keys and
// the script machine from its script; the programs read it.
#pragma once

#include <cstdint>

namespace venko {

// Row 00h-0Fh: ESC, the digits, - ^ yen, BS, TAB.
inline constexpr int kKeyEsc = 0x00;
inline constexpr int kKey1 = 0x01;  // the digits 1..9 are 01h..09h
inline constexpr int kKey0 = 0x0A;
inline constexpr int kKeyMinus = 0x0B;
inline constexpr int kKeyCaret = 0x0C;
inline constexpr int kKeyYen = 0x0D;
inline constexpr int kKeyBackspace = 0x0E;
inline constexpr int kKeyTab = 0x0F;
// Row 10h-1Fh: Q..P, @ [, RETURN, A S D.
inline constexpr int kKeyQ = 0x10;
inline constexpr int kKeyW = 0x11;
inline constexpr int kKeyE = 0x12;
inline constexpr int kKeyR = 0x13;
inline constexpr int kKeyT = 0x14;
inline constexpr int kKeyY = 0x15;
inline constexpr int kKeyU = 0x16;
inline constexpr int kKeyI = 0x17;
inline constexpr int kKeyO = 0x18;
inline constexpr int kKeyP = 0x19;
inline constexpr int kKeyAt = 0x1A;
inline constexpr int kKeyLeftBracket = 0x1B;
inline constexpr int kKeyReturn = 0x1C;
inline constexpr int kKeyA = 0x1D;
inline constexpr int kKeyS = 0x1E;
inline constexpr int kKeyD = 0x1F;
// Row 20h-2Fh: F..L, ; : ], Z..M.
inline constexpr int kKeyF = 0x20;
inline constexpr int kKeyG = 0x21;
inline constexpr int kKeyH = 0x22;
inline constexpr int kKeyJ = 0x23;
inline constexpr int kKeyK = 0x24;
inline constexpr int kKeyL = 0x25;
inline constexpr int kKeySemicolon = 0x26;
inline constexpr int kKeyColon = 0x27;
inline constexpr int kKeyRightBracket = 0x28;
inline constexpr int kKeyZ = 0x29;
inline constexpr int kKeyX = 0x2A;
inline constexpr int kKeyC = 0x2B;
inline constexpr int kKeyV = 0x2C;
inline constexpr int kKeyB = 0x2D;
inline constexpr int kKeyN = 0x2E;
inline constexpr int kKeyM = 0x2F;
// Row 30h-3Fh: , . / _, space, XFER, the editing and cursor keys, HELP.
inline constexpr int kKeyComma = 0x30;
inline constexpr int kKeyPeriod = 0x31;
inline constexpr int kKeySlash = 0x32;
inline constexpr int kKeyUnderscore = 0x33;
inline constexpr int kKeySpace = 0x34;
inline constexpr int kKeyXfer = 0x35;
inline constexpr int kKeyRollUp = 0x36;
inline constexpr int kKeyRollDown = 0x37;
inline constexpr int kKeyIns = 0x38;
inline constexpr int kKeyDel = 0x39;
inline constexpr int kKeyUp = 0x3A;
inline constexpr int kKeyLeft = 0x3B;
inline constexpr int kKeyRight = 0x3C;
inline constexpr int kKeyDown = 0x3D;
inline constexpr int kKeyHomeClr = 0x3E;
inline constexpr int kKeyHelp = 0x3F;
// Row 40h-50h: the numeric keypad.
inline constexpr int kKeyPadMinus = 0x40;
inline constexpr int kKeyPadSlash = 0x41;
inline constexpr int kKeyPad7 = 0x42;
inline constexpr int kKeyPad8 = 0x43;
inline constexpr int kKeyPad9 = 0x44;
inline constexpr int kKeyPadAsterisk = 0x45;
inline constexpr int kKeyPad4 = 0x46;
inline constexpr int kKeyPad5 = 0x47;
inline constexpr int kKeyPad6 = 0x48;
inline constexpr int kKeyPadPlus = 0x49;
inline constexpr int kKeyPad1 = 0x4A;
inline constexpr int kKeyPad2 = 0x4B;
inline constexpr int kKeyPad3 = 0x4C;
inline constexpr int kKeyPadEquals = 0x4D;
inline constexpr int kKeyPad0 = 0x4E;
inline constexpr int kKeyPadComma = 0x4F;
inline constexpr int kKeyPadPeriod = 0x50;
// NFER, the extra function keys vf1..vf5 (52h..56h).
inline constexpr int kKeyNfer = 0x51;
inline constexpr int kKeyVf1 = 0x52;
// Row 60h-6Bh: STOP, COPY, the function keys f1..f10 (62h..6Bh).
inline constexpr int kKeyStop = 0x60;
inline constexpr int kKeyCopy = 0x61;
inline constexpr int kKeyF1 = 0x62;
// Row 70h-74h: the shift keys. AnyKeyDown over the first 14 bytes leaves them out.
inline constexpr int kKeyShift = 0x70;
inline constexpr int kKeyCaps = 0x71;
inline constexpr int kKeyKana = 0x72;
inline constexpr int kKeyGrph = 0x73;
inline constexpr int kKeyCtrl = 0x74;

// True for a code that is a key of the keyboard (the table's gaps 57h-5Fh, 6Ch-6Fh and from
// 75h on hold no key).
bool IsPc98Key(int code);

// The key that types a character on the PC-98 keyboard (ASCII, with the yen key for the
// backslash), and whether SHIFT is needed for it. code is -1 for a character no key types.
struct Pc98Stroke {
  int code = -1;
  bool shift = false;
};
Pc98Stroke Pc98StrokeFor(char32_t character);

// The keys a byte of scripted input stands for (both machines read scripted keys so): the key
// that types it, with SHIFT for a shifted character and CTRL for a control byte (01h..1Ah but
// BS 08h, TAB 09h and RETURN 0Dh, which are keys of their own; ESC is ESC). code is -1 for a
// byte no key types.
struct ByteKeys {
  int code = -1;
  bool shift = false;
  bool ctrl = false;
};
ByteKeys KeysOfByte(unsigned char byte);

// The key numbers of the key-assignment service (which code an editing key produces).
inline constexpr int kKeyNumberRollUp = 0x15;
inline constexpr int kKeyNumberRollDown = 0x16;
inline constexpr int kKeyNumberIns = 0x17;
inline constexpr int kKeyNumberDel = 0x18;
inline constexpr int kKeyNumberUp = 0x19;
inline constexpr int kKeyNumberLeft = 0x1A;
inline constexpr int kKeyNumberRight = 0x1B;
inline constexpr int kKeyNumberDown = 0x1C;
inline constexpr int kKeyNumberHomeClr = 0x1D;
inline constexpr int kKeyNumberHelp = 0x1E;

}  // namespace venko
