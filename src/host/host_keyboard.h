// The host machine's keyboard: the key status table and the DOS type-ahead buffer, fed from
// standard input.
//
// From a terminal, the bytes go through the key decoder (kitty protocol or legacy) into the
// held-key table; every key stroke adds its bytes to the type-ahead buffer: characters as
// Shift-JIS (typed in UTF-8), control keys as their codes, and the editing and function keys
// as the key-assignment table in force says (so while file management has the editing keys,
// the arrows give 0Bh, 08h, 0Ch, 0Ah).
//
// From standard input that is no terminal, its bytes are the keys, in order: a byte waiting
// makes a key held (XFER, which nothing polls by name, so the key wait that follows reads it
// while the walk's polls of Q, STOP and SHIFT never see it), the byte read last counts as
// its key held until the next read or the next wait for time to pass (SHIFT too for an
// upper-case letter, CTRL for a control byte, until the program has taken the key), otherwise
// no key is held. After the end of the input a key still counts as waiting and a read gives
// -1.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/held_keys.h"
#include "host/key_decoder.h"
#include "host/terminal_replies.h"
#include "machine/machine.h"
#include "machine/pc98_keys.h"

namespace venko {

enum class KeySource : std::uint8_t {
  kNone,      // no keys at all
  kTerminal,  // a terminal, through the key decoder
  kBytes,     // standard input that is no terminal: its bytes are the keys
};

// The bytes a key stroke of the terminal gives to DOS key input under an assignment table.
void AppendStrokeBytes(const KeyEvent& event, const std::uint8_t (&assignments)[kKeyAssignmentTableSize],
                       std::string& out);

// The key a waiting scripted byte holds.
inline constexpr int kWaitingByteKey = kKeyXfer;

class HostKeyboard {
 public:
  HostKeyboard(int fd, KeySource source, KeyboardMode mode,
               const std::uint8_t (&assignments)[kKeyAssignmentTableSize]);

  KeySource Source() const { return source_; }
  KeyboardMode Mode() const { return decoder_.Mode(); }
  int Fd() const { return fd_; }

  // The terminal types Shift-JIS (the locale's code set) rather than UTF-8.
  void SetShiftJisInput(bool shiftJis) { shiftJisInput_ = shiftJis; }
  // Bytes that came from the terminal already (with the answers to a query).
  void Feed(std::string_view bytes, long long nowMs);
  // Reads what the input holds now, without waiting. For a terminal, only call it while
  // the program is in the foreground.
  void Poll(long long nowMs);
  // Lets the decoder's timeouts pass (a lone ESC becomes the Esc key).
  void Tick(long long nowMs);
  // When Tick next has something to do, or -1.
  long long Deadline() const { return decoder_.Deadline(); }

  // The key status table as of nowMs; MatrixByte gives one byte of it.
  KeyMatrix Matrix(long long nowMs) const;
  // The keys pressed since their byte was last taken (or ClearPressed), up again or not: a
  // short tap read together with its release is still seen by the next look at its byte.
  const KeyMatrix& Pressed() const { return pressedSince_; }
  std::uint8_t TakePressed(int index);
  void ClearPressed() { pressedSince_ = {}; }
  std::uint8_t MatrixByte(int index, long long nowMs) const;
  bool ByteWaiting() const { return !typeAhead_.empty(); }
  // The next byte of the type-ahead buffer; -1 when none is there.
  int TakeByte();
  // The bytes of the key stroke that TakeByte took from that are still in the buffer.
  int StrokeBytesLeft() const;
  // The input has ended (scripted input read to its end, or the terminal gone).
  bool Ended() const { return ended_ && typeAhead_.empty(); }
  // DOS 0Ch: the type-ahead buffer emptied; held keys stay held.
  void Flush();
  // Time has passed (a wait, a child program): the scripted key read last is no longer held.
  void LetGo();
  // The program has taken the key read last: the modifiers inferred from it (typed or
  // scripted) count as held no longer; keys the terminal reports held stay.
  void KeyTaken();
  // A Ctrl-Z typed in the kitty protocol (where it is no signal): true once.
  bool TakeSuspendRequest();

  // Queries whose device attributes did not come in time: their answers may still come, and
  // are then taken out of the input (never read as keys) until that many device attributes
  // have come or StopExpectingAnswers.
  void ExpectAnswers(int queries) { answersOwed_ += queries; }
  bool AnswersOwed() const { return answersOwed_ > 0; }
  void StopExpectingAnswers(long long nowMs);
  // The terminal's background colour when a late answer told it; once.
  std::optional<Rgb16> TakeLateBackground();
  // The terminal speaks this keyboard protocol from now on.
  void SetMode(KeyboardMode mode) { decoder_ = KeyDecoder(mode); }

 private:
  void ReadAvailable(long long nowMs);
  std::string Utf8OfShiftJis(std::string_view bytes);
  void Take(const std::vector<KeyEvent>& events, long long nowMs);

  int fd_;
  KeySource source_;
  KeyDecoder decoder_;
  HeldKeys held_;
  const std::uint8_t (&assignments_)[kKeyAssignmentTableSize];
  std::deque<std::uint8_t> typeAhead_;
  std::deque<std::uint8_t> strokeLeft_;  // for each byte of typeAhead_, the bytes of its stroke after it
  int lastStrokeLeft_ = 0;
  std::deque<std::uint32_t> typeAheadStrokes_;  // from a terminal: the stroke of each byte
  std::uint32_t strokeRead_ = 0;                // the stroke of the byte read last
  ByteKeys lastRead_;  // scripted input: the keys of the byte read last
  bool ended_ = false;
  bool suspend_ = false;
  bool shiftJisInput_ = false;
  char leadByte_ = 0;  // a Shift-JIS lead byte whose trail byte has not come yet
  std::vector<KeyEvent> events_;
  KeyMatrix pressedSince_{};
  int answersOwed_ = 0;
  std::string answerPartial_;  // the start of an answer cut by the end of a read
  std::optional<Rgb16> lateBackground_;
};

}  // namespace venko
