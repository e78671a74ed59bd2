#include "machine/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/sjis.h"

namespace venko {
namespace {

constexpr Cell kBlank{};

constexpr bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// A blank row, copied whole where a row is blanked (a copy the compiler does in wide moves).
constexpr ScreenRow kBlankRow = [] {
  ScreenRow row{};
  for (Cell& cell : row) cell = kBlank;
  return row;
}();

// A double-byte code the PC-98 draws in one cell: all of row 85h and 8640h-869Eh.
bool IsOneCellCode(std::uint16_t code) {
  const unsigned lead = code >> 8;
  const unsigned trail = code & 0xFF;
  return lead == 0x85 || (lead == 0x86 && trail <= 0x9E);
}

// ANSI colour number 0-7 (bit 0 red, bit 1 green, bit 2 blue) as attribute colour bits
// (bit 5 blue, bit 6 red, bit 7 green).
std::uint8_t ColourBitsOfAnsi(int ansi) {
  unsigned bits = 0;
  if (ansi & 1) bits |= 0x40;
  if (ansi & 2) bits |= 0x80;
  if (ansi & 4) bits |= 0x20;
  return static_cast<std::uint8_t>(bits);
}

}  // namespace

TextScreen::TextScreen() { rows_.fill(kBlankRow); }

ScreenRow& TextScreen::MutableRow(int row) { return rows_[(top_ + row) % kRows]; }

const ScreenRow& TextScreen::Row(int row) const {
  row = std::clamp(row, 0, kRows - 1);
  return rows_[(top_ + row) % kRows];
}

const RowFlow& TextScreen::Flow(int row) const {
  row = std::clamp(row, 0, kRows - 1);
  return flows_[(top_ + row) % kRows];
}

void TextScreen::MarkRecordEnd() {
  if (column_ == 0) {
    if (row_ > 0) MutableFlow(row_ - 1).wrapsAfter = 0;
  } else {
    MutableFlow(row_).recordEndsAfter = static_cast<std::uint8_t>(column_);
  }
}

// The wrap: the row holds textColumns columns of the output, which goes on in the next row.
void TextScreen::WrapToNextRow(int textColumns) {
  MutableFlow(row_).wrapsAfter = static_cast<std::uint8_t>(textColumns);
  column_ = 0;
  LineFeed();
}

const Cell& TextScreen::At(int column, int row) const {
  return Row(row)[std::clamp(column, 0, kColumns - 1)];
}

void TextScreen::SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
std::uint8_t TextScreen::Attribute() const { return attribute_; }
int TextScreen::CursorColumn() const { return column_; }
int TextScreen::CursorRow() const { return row_; }

void TextScreen::MoveCursor(int column, int row) {
  column_ = std::clamp(column, 0, kColumns - 1);
  row_ = std::clamp(row, 0, kRows - 1);
}

void TextScreen::SetObserver(ScreenObserver* observer) { observer_ = observer; }

void TextScreen::WriteConsole(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of printable ASCII, the bulk of what the finder writes, go straight into cells.
    if (escape_ == Escape::kNone && pendingLead_ == 0 && IsPrintableAscii(bytes[i])) {
      const std::size_t room = static_cast<std::size_t>(kColumns - column_);
      i += PutAsciiRun(bytes.substr(i, std::min(room, bytes.size() - i)));
      continue;
    }
    Feed(static_cast<unsigned char>(bytes[i++]));
  }
  TellChanges();
}

void TextScreen::WriteCharacters(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape_ == Escape::kNone && (byte < 0x20 || byte == 0x7F)) {
      if (pendingLead_ != 0) {
        const unsigned char lead = pendingLead_;
        pendingLead_ = 0;
        PutSingle(lead);
      }
      PutSingle(byte);
    } else {
      Feed(byte);
    }
  }
  TellChanges();
}

void TextScreen::WriteStandardOutput(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') Feed('\r');
    Feed(static_cast<unsigned char>(c));
  }
  TellChanges();
}

void TextScreen::Feed(unsigned char byte) {
  if (escape_ != Escape::kNone) {
    FeedEscape(byte);
    return;
  }
  if (pendingLead_ != 0) {
    const unsigned char lead = pendingLead_;
    pendingLead_ = 0;
    if (sjis::IsTrailByte(byte)) {
      PutDouble(static_cast<std::uint16_t>(lead << 8 | byte));
      return;
    }
    // A lead byte without its trail byte stays a one-cell byte of its own.
    PutSingle(lead);
  }
  switch (byte) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case 0x07:
      TellChanges();
      if (observer_ != nullptr) observer_->Bell();
      return;
    case 0x08:
      if (column_ > 0) --column_;
      return;
    case '\t':
      // As the DOS console does: blanks up to the next multiple of eight columns.
      do {
        PutSingle(' ');
      } while (column_ % 8 != 0);
      return;
    case 0x1B:
      escape_ = Escape::kStart;
      return;
    default:
      break;
  }
  if (sjis::IsLeadByte(byte)) {
    pendingLead_ = byte;
    return;
  }
  PutSingle(byte);
}

// Escape sequences: ESC [ parameters final, ESC = row column, ESC *, and any other ESC x
// (swallowed). A byte that cannot belong to a sequence ends it and is taken as usual, so
// nothing written can leave the interpreter stuck or reach the user as a control.
void TextScreen::FeedEscape(unsigned char byte) {
  switch (escape_) {
    case Escape::kStart:
      if (byte < 0x20) {
        escape_ = Escape::kNone;
        Feed(byte);
      } else if (byte == '[') {
        escape_ = Escape::kControl;
        escapeIgnored_ = false;
        parameterCount_ = 0;
        parameters_.fill(0);
      } else if (byte == '=') {
        escape_ = Escape::kPositionRow;
      } else {
        escape_ = Escape::kNone;
        if (byte == '*') {
          for (int row = 0; row < kRows; ++row) EraseCells(row, 0, kColumns);
          MoveCursor(0, 0);
        }
      }
      return;
    case Escape::kControl:
      if (byte >= '0' && byte <= '9') {
        if (parameterCount_ == 0) parameterCount_ = 1;
        if (parameterCount_ <= kMaxParameters) {
          int& value = parameters_[parameterCount_ - 1];
          value = std::min(value * 10 + (byte - '0'), 9999);
        }
      } else if (byte == ';') {
        if (parameterCount_ == 0) parameterCount_ = 1;
        if (parameterCount_ < kMaxParameters) {
          ++parameterCount_;
        } else {
          escapeIgnored_ = true;
        }
      } else if (byte >= 0x20 && byte <= 0x3F) {
        escapeIgnored_ = true;  // a private marker or an intermediate byte
      } else if (byte >= 0x40 && byte <= 0x7E) {
        escape_ = Escape::kNone;
        if (!escapeIgnored_) RunControlSequence(byte);
      } else {
        escape_ = Escape::kNone;
        Feed(byte);
      }
      return;
    case Escape::kPositionRow:
      if (byte < 0x20) {
        escape_ = Escape::kNone;
        Feed(byte);
      } else {
        positionRow_ = byte - 0x20;
        escape_ = Escape::kPositionColumn;
      }
      return;
    case Escape::kPositionColumn:
      escape_ = Escape::kNone;
      if (byte < 0x20) {
        Feed(byte);
      } else {
        MoveCursor(byte - 0x20, positionRow_);
      }
      return;
    case Escape::kNone:
      return;
  }
}

void TextScreen::RunControlSequence(unsigned char final) {
  const int first = parameters_[0];
  const int count = std::max(first, 1);  // a missing or zero count moves by one
  switch (final) {
    case 'm':
      SelectGraphicRendition();
      break;
    case 'K':
      if (first == 0) EraseCells(row_, column_, kColumns);
      if (first == 1) EraseCells(row_, 0, column_ + 1);
      if (first == 2) EraseCells(row_, 0, kColumns);
      break;
    case 'J':
      if (first == 0) {
        EraseCells(row_, column_, kColumns);
        for (int row = row_ + 1; row < kRows; ++row) EraseCells(row, 0, kColumns);
      } else if (first == 1) {
        for (int row = 0; row < row_; ++row) EraseCells(row, 0, kColumns);
        EraseCells(row_, 0, column_ + 1);
      } else if (first == 2) {
        for (int row = 0; row < kRows; ++row) EraseCells(row, 0, kColumns);
        MoveCursor(0, 0);
      }
      break;
    case 'H':
    case 'f':
      MoveCursor(std::max(parameters_[1], 1) - 1, std::max(first, 1) - 1);
      break;
    case 'A':
      MoveCursor(column_, row_ - count);
      break;
    case 'B':
      MoveCursor(column_, row_ + count);
      break;
    case 'C':
      MoveCursor(column_ + count, row_);
      break;
    case 'D':
      MoveCursor(column_ - count, row_);
      break;
    case 's':
      savedColumn_ = column_;
      savedRow_ = row_;
      break;
    case 'u':
      MoveCursor(savedColumn_, savedRow_);
      break;
    default:
      break;
  }
}

// ESC[..m with the PC-98 meanings: colours keep the other attribute bits, 40-47 are the
// colours with reverse, 8 hides the text.
void TextScreen::SelectGraphicRendition() {
  const int count = std::max(parameterCount_, 1);
  for (int i = 0; i < count; ++i) {
    const int value = parameters_[i];
    if (value == 0) {
      attribute_ = kAttrByteWhite;
    } else if (value == 4) {
      attribute_ |= kAttrByteUnderline;
    } else if (value == 5) {
      attribute_ |= kAttrByteBlink;
    } else if (value == 7) {
      attribute_ |= kAttrByteReverse;
    } else if (value == 8) {
      attribute_ &= static_cast<std::uint8_t>(~kAttrByteVisible);
    } else if (value >= 30 && value <= 37) {
      attribute_ = static_cast<std::uint8_t>((attribute_ & 0x1F) | ColourBitsOfAnsi(value - 30));
    } else if (value >= 40 && value <= 47) {
      attribute_ = static_cast<std::uint8_t>((attribute_ & 0x1F) | ColourBitsOfAnsi(value - 40) |
                                             kAttrByteReverse);
    }
  }
}

namespace {

// Puts the printable ASCII that text begins with into cells[0..] as one-cell characters of the
// attribute; returns how many bytes that was. Sixteen bytes (eight in a shorter text) are
// tested and widened into cells at a time where a cell is laid out as a 32-bit number (code,
// attribute, part from the low byte up): the code's bytes interleaved with the attribute and a
// kSingle part. The last few bytes go in a step that ends with the text and so covers some
// bytes again, rather than one by one.
std::size_t CopyAsciiIntoCells(std::string_view text, std::uint8_t attribute, Cell* cells) {
  std::size_t at = 0;
#if defined(__SSE2__)
  if constexpr (kCellIsPackedWord) {
    const __m128i belowPlain = _mm_set1_epi8(0x1F);
    const __m128i abovePlain = _mm_set1_epi8(0x7F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i attributeAndPart = _mm_set1_epi16(attribute);
    // Sixteen bytes from text[from] into cells[from..]; false, writing nothing, unless all
    // are printable.
    auto sixteen = [&](std::size_t from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      // Signed bytes: 80h-FFh are below 20h, so one pair of comparisons takes the printable.
      const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowPlain), _mm_cmplt_epi8(bytes, abovePlain));
      if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      const __m128i high = _mm_unpackhi_epi8(bytes, zero);
      __m128i* out = reinterpret_cast<__m128i*>(cells + from);
      _mm_storeu_si128(out, _mm_unpacklo_epi16(low, attributeAndPart));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, attributeAndPart));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, attributeAndPart));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, attributeAndPart));
      return true;
    };
    // Eight the same way, from a 64-bit load (the high half of the register is zero).
    auto eight = [&](std::size_t from) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + from));
      const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowPlain), _mm_cmplt_epi8(bytes, abovePlain));
      if ((_mm_movemask_epi8(plain) & 0xFF) != 0xFF) return false;
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      __m128i* out = reinterpret_cast<__m128i*>(cells + from);
      _mm_storeu_si128(out, _mm_unpacklo_epi16(low, attributeAndPart));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, attributeAndPart));
      return true;
    };
    const std::size_t size = text.size();
    const std::size_t step = size >= 16 ? 16 : 8;
    auto stepFrom = [&](std::size_t from) { return step == 16 ? sixteen(from) : eight(from); };
    while (at + step <= size && stepFrom(at)) at += step;
    // The rest in one step that ends with the text, over bytes already found printable.
    if (at + step > size && at < size && size >= step && stepFrom(size - step)) at = size;
  }
#endif
  for (; at < text.size() && IsPrintableAscii(text[at]); ++at) {
    cells[at] = Cell{static_cast<unsigned char>(text[at]), attribute, CellPart::kSingle};
  }
  return at;
}

}  // namespace

// The same as PutSingle for each byte of the printable ASCII that `text` (which fits in the
// row from the cursor) begins with; returns how many there were. A two-cell character cut at
// either end of the run loses its other half: at the end that is a right half left behind,
// since every row holds whole characters.
std::size_t TextScreen::PutAsciiRun(std::string_view text) {
  ScreenRow& row = MutableRow(row_);
  const int start = column_;
  if (row[start].part == CellPart::kRightHalf && start > 0) {
    row[start - 1] = Cell{' ', row[start - 1].attribute, CellPart::kSingle};
  }
  const std::size_t length = CopyAsciiIntoCells(text, attribute_, &row[start]);
  const int end = start + static_cast<int>(length);
  if (end < kColumns && row[end].part == CellPart::kRightHalf) {
    row[end] = Cell{' ', row[end].attribute, CellPart::kSingle};
  }
  MarkChanged(row_);
  column_ = end;
  if (column_ == kColumns) WrapToNextRow(kColumns);
  return length;
}

void TextScreen::PutSingle(std::uint16_t code) {
  PutCell(column_, code, CellPart::kSingle);
  AdvanceOneCell();
}

void TextScreen::PutDouble(std::uint16_t code) {
  if (IsOneCellCode(code)) {
    PutSingle(code);
    return;
  }
  // A two-cell character does not fit in the last column: it goes to the next row.
  if (column_ == kColumns - 1) WrapToNextRow(kColumns - 1);
  PutCell(column_, code, CellPart::kLeftHalf);
  ++column_;
  PutCell(column_, code, CellPart::kRightHalf);
  AdvanceOneCell();
}

// Writes one cell. A character partly overwritten loses its other half too (it becomes a
// blank), so every row always holds whole characters.
void TextScreen::PutCell(int column, std::uint16_t code, CellPart part) {
  ScreenRow& row = MutableRow(row_);
  Cell& cell = row[column];
  if (cell.part == CellPart::kLeftHalf && part != CellPart::kLeftHalf && column + 1 < kColumns) {
    row[column + 1] = Cell{' ', row[column + 1].attribute, CellPart::kSingle};
  }
  if (cell.part == CellPart::kRightHalf && part != CellPart::kRightHalf && column > 0) {
    row[column - 1] = Cell{' ', row[column - 1].attribute, CellPart::kSingle};
  }
  cell = Cell{code, attribute_, part};
  MarkChanged(row_);
}

// Writing in the last column moves the cursor to column 1 of the next row at once.
void TextScreen::AdvanceOneCell() {
  if (++column_ == kColumns) WrapToNextRow(kColumns);
}

void TextScreen::LineFeed() {
  if (row_ == kRows - 1) {
    ScrollUp();
  } else {
    ++row_;
  }
}

void TextScreen::ScrollUp() {
  TellChanges();
  if (observer_ != nullptr) observer_->RowScrolledOut(Row(0));
  // The slot of the old top row becomes the new bottom row.
  rows_[top_] = kBlankRow;
  flows_[top_] = RowFlow{};
  top_ = (top_ + 1) % kRows;
  MarkChanged(kRows - 1);
}

// Blanks cells [from, to) of a row in the current attribute.
void TextScreen::EraseCells(int row, int from, int to) {
  from = std::clamp(from, 0, kColumns);
  to = std::clamp(to, 0, kColumns);
  if (from >= to) return;
  ScreenRow& cells = MutableRow(row);
  // A character cut by the edge of the erased span loses its other half as well.
  if (cells[from].part == CellPart::kRightHalf && from > 0) {
    cells[from - 1] = Cell{' ', cells[from - 1].attribute, CellPart::kSingle};
  }
  if (cells[to - 1].part == CellPart::kLeftHalf && to < kColumns) {
    cells[to] = Cell{' ', cells[to].attribute, CellPart::kSingle};
  }
  for (int column = from; column < to; ++column) cells[column] = Cell{' ', attribute_, CellPart::kSingle};
  // A row erased whole holds no text that could go on anywhere.
  if (from == 0 && to == kColumns) MutableFlow(row) = RowFlow{};
  MarkChanged(row);
}

void TextScreen::TellChanges() {
  const std::uint32_t changed = changedRows_;
  changedRows_ = 0;
  if (observer_ == nullptr) return;
  // The changed rows from the top down, one bit each: most writes change one row.
  for (std::uint32_t rows = changed; rows != 0; rows &= rows - 1) observer_->RowChanged(std::countr_zero(rows));
}

std::string TextScreen::RowText(int row) const { return RowText(Row(row)); }

std::string TextScreen::RowText(const ScreenRow& row) {
  std::string text;
  text.reserve(kColumns * 2);
  for (const Cell& cell : row) {
    if (cell.part == CellPart::kRightHalf) continue;
    if (cell.code > 0xFF) text.push_back(static_cast<char>(cell.code >> 8));
    text.push_back(static_cast<char>(cell.code & 0xFF));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

ScreenSnapshot TextScreen::Save() const {
  ScreenSnapshot snapshot;
  for (int row = 0; row < kRows; ++row) {
    snapshot.rows[row] = Row(row);
    snapshot.flows[row] = Flow(row);
  }
  snapshot.column = column_;
  snapshot.row = row_;
  snapshot.attribute = attribute_;
  return snapshot;
}

void TextScreen::Restore(const ScreenSnapshot& snapshot) {
  rows_ = snapshot.rows;
  flows_ = snapshot.flows;
  top_ = 0;
  MoveCursor(snapshot.column, snapshot.row);
  attribute_ = snapshot.attribute;
  pendingLead_ = 0;
  escape_ = Escape::kNone;
  changedRows_ = 0;
  if (observer_ != nullptr) observer_->ScreenReplaced();
}

void TextScreen::Clear() {
  rows_.fill(kBlankRow);
  flows_.fill(RowFlow{});
  top_ = 0;
  MoveCursor(0, 0);
  pendingLead_ = 0;
  escape_ = Escape::kNone;
  changedRows_ = 0;
  if (observer_ != nullptr) observer_->ScreenReplaced();
}

}  // namespace venko
