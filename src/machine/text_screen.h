// The PC-98 text screen as the program sees it: 80 x 25 cells of character code and
// attribute, the cursor, and the console byte interpreter (CR, LF, BEL, wrap after column 80,
// scrolling, ESC[..m and ESC[2K). Direct console output and standard output both end here;
// a machine shows the model to the user through a ScreenObserver.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace venko {

// PC-98 text attribute byte: bit 0 visible, 1 blink, 2 reverse, 3 underline, 4 vertical
// line, bits 5-7 blue, red, green.
inline constexpr std::uint8_t kAttrByteVisible = 0x01;
inline constexpr std::uint8_t kAttrByteBlink = 0x02;
inline constexpr std::uint8_t kAttrByteReverse = 0x04;
inline constexpr std::uint8_t kAttrByteUnderline = 0x08;
inline constexpr std::uint8_t kAttrByteVerticalLine = 0x10;
inline constexpr std::uint8_t kAttrByteWhite = 0xE1;  // visible, blue + red + green

// What a cell holds of a character.
enum class CellPart : std::uint8_t {
  kSingle,     // a one-cell character (a single byte, or a one-cell code of rows 85h/86h)
  kLeftHalf,   // first cell of a two-cell double-byte character
  kRightHalf,  // second cell of it (same code)
};

struct Cell {
  std::uint16_t code = ' ';  // a single byte, or lead << 8 | trail
  std::uint8_t attribute = kAttrByteWhite;
  CellPart part = CellPart::kSingle;
  bool operator==(const Cell&) const = default;
};

// A cell lies in memory as one little-endian 32-bit number: the code in the low two bytes, then
// the attribute, then the part (kSingle is 0). The paths that test and copy many cells at a
// time rely on it, and take the cells one by one where it does not hold.
inline constexpr bool kCellIsPackedWord = std::endian::native == std::endian::little && sizeof(Cell) == 4 &&
                                          offsetof(Cell, attribute) == 2 && offsetof(Cell, part) == 3 &&
                                          static_cast<unsigned>(CellPart::kSingle) == 0;

using ScreenRow = std::array<Cell, 80>;

// How a row's text goes on, for output that is read as lines rather than seen on a screen.
// The screen itself never looks at it.
struct RowFlow {
  // Columns of text after which the screen's wrap took the output on to the next row (80, or
  // 79 when a two-cell character did not fit); 0 when the row ends its line.
  std::uint8_t wrapsAfter = 0;
  // Columns after which a record of the program ended in this row (a found-file line ends
  // where it ends, not at a line end); 0 when none did.
  std::uint8_t recordEndsAfter = 0;
  bool operator==(const RowFlow&) const = default;
};

// Told of every change of the model, so a renderer can follow it.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // The top row leaves the screen when it scrolls; it is passed before it is dropped.
  // Changes made before the scroll have been told already. Afterwards every row has moved
  // up by one and the new, blank bottom row is told as changed.
  virtual void RowScrolledOut(const ScreenRow& row) = 0;
  // A row on the screen changed (0-based). Told once per row at the end of each write,
  // and before a scroll, so a renderer can keep a mask of rows to redraw.
  virtual void RowChanged(int row) = 0;
  // The whole screen was replaced (restore of a saved screen, clear).
  virtual void ScreenReplaced() = 0;
  // BEL was written.
  virtual void Bell() = 0;
};

struct ScreenSnapshot {
  std::array<ScreenRow, 25> rows;
  std::array<RowFlow, 25> flows;
  int column = 0;
  int row = 0;
  std::uint8_t attribute = kAttrByteWhite;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen();

  // Direct console output, raw: LF moves one row down keeping the column, CR goes to
  // column 1, BEL rings, ESC sequences are interpreted, other bytes are characters.
  void WriteConsole(std::string_view bytes);
  // Text from data (names read from files): like WriteConsole, but a control byte (00h-1Fh,
  // 7Fh) is a character of its own cell, never a control, so data cannot move the cursor,
  // start an escape sequence or ring.
  void WriteCharacters(std::string_view bytes);
  // Standard output in text mode: like WriteConsole, but each LF goes out as CR LF.
  void WriteStandardOutput(std::string_view bytes);

  void SetAttribute(std::uint8_t attribute);
  std::uint8_t Attribute() const;

  int CursorColumn() const;  // 0-based
  int CursorRow() const;     // 0-based
  void MoveCursor(int column, int row);

  const Cell& At(int column, int row) const;
  const ScreenRow& Row(int row) const;
  const RowFlow& Flow(int row) const;
  // The program's record (a found-file line) ends at the cursor: a row that the wrap carried
  // on into the cursor's row ends its line there, and what follows in the cursor's row
  // begins a line of its own.
  void MarkRecordEnd();
  // The row's characters as Shift-JIS bytes, trailing blanks trimmed.
  std::string RowText(int row) const;
  static std::string RowText(const ScreenRow& row);

  ScreenSnapshot Save() const;
  void Restore(const ScreenSnapshot& snapshot);
  void Clear();

  void SetObserver(ScreenObserver* observer);

 private:
  // Where the console byte interpreter is: between characters, inside an escape
  // sequence, or inside ESC = (cursor position as two bytes, row and column + 20h).
  enum class Escape : std::uint8_t { kNone, kStart, kControl, kPositionRow, kPositionColumn };
  static constexpr int kMaxParameters = 8;

  ScreenRow& MutableRow(int row);
  void Feed(unsigned char byte);
  void FeedEscape(unsigned char byte);
  void RunControlSequence(unsigned char final);
  std::size_t PutAsciiRun(std::string_view text);
  void PutSingle(std::uint16_t code);
  void PutDouble(std::uint16_t code);
  void PutCell(int column, std::uint16_t code, CellPart part);
  void AdvanceOneCell();
  void LineFeed();
  void ScrollUp();
  void EraseCells(int row, int from, int to);
  void SelectGraphicRendition();
  void MarkChanged(int row) { changedRows_ |= 1u << row; }
  void TellChanges();

  RowFlow& MutableFlow(int row) { return flows_[(top_ + row) % kRows]; }
  void WrapToNextRow(int textColumns);

  // The rows are kept in a ring so that scrolling moves no cells.
  std::array<ScreenRow, kRows> rows_;
  std::array<RowFlow, kRows> flows_{};
  int top_ = 0;  // index in rows_ of screen row 0
  int column_ = 0;
  int row_ = 0;
  int savedColumn_ = 0;  // ESC[s / ESC[u
  int savedRow_ = 0;
  std::uint8_t attribute_ = kAttrByteWhite;
  std::uint8_t pendingLead_ = 0;  // a lead byte waiting for its trail byte

  Escape escape_ = Escape::kNone;
  bool escapeIgnored_ = false;  // private marker, intermediate byte or too many parameters
  int parameterCount_ = 0;      // parameters begun so far
  std::array<int, kMaxParameters> parameters_{};
  int positionRow_ = 0;         // the row byte of ESC =

  std::uint32_t changedRows_ = 0;  // rows changed and not yet told to the observer
  ScreenObserver* observer_ = nullptr;
};

}  // namespace venko
