// The terminal's key bytes decoded into key events. Feed it the bytes as they are read, with
// the time they were read; call Tick between reads so that a lone ESC becomes the Esc key.
//
// Both modes read what a legacy terminal sends (characters in UTF-8, Ctrl-letters as control
// bytes, Alt as an ESC prefix, the CSI and SS3 sequences of xterm, tmux, GNU screen and the
// Linux console, CSI 1;2A style modifiers, CSI Z, tmux's CSI 13;2u, modifyOtherKeys'
// CSI 27;2;13~) and the kitty keyboard protocol's CSI ... u and functional forms. In kitty mode
// the sequences give press, repeat and release events; in legacy mode, where no release
// comes, every key is kTyped and a reported release is dropped. Bytes that are not part of
// a sequence (a plain character, a control byte) are kTyped in both modes: that is what
// arrives from a terminal that does not speak the protocol (tmux forwards it to us unchanged).
//
// A text pasted with the terminal's bracketed paste (CSI 200~ ... CSI 201~) gives its
// characters marked as pasted; its line ends, tabs and other control bytes are dropped, so a
// paste never presses Return.
//
// A sequence that is not a key (a terminal's reply, an unknown or malformed sequence, one
// with over-long parameters, one cut off by a control byte or by the half-sequence timeout)
// is dropped whole: none of its bytes becomes a key. Invalid UTF-8 is dropped too (no
// replacement character: a key that was not typed is worse than a key lost). Memory is
// bounded: at most kMaxSequence bytes of a sequence are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "host/key_event.h"

namespace venko {

// What the program pushes onto the kitty keyboard protocol's stack: disambiguate (1), event
// types (2), every key as an escape code (8) and the text it types (16). Without the text a
// shifted key says only which key it is, not which character it types on the user's layout
// (SHIFT+\ on a US keyboard is "|", the bar key, not the yen key).
inline constexpr char kKittyPush[] = "\x1b[>27u";
inline constexpr char kKittyPop[] = "\x1b[<u";

enum class KeyboardMode : std::uint8_t { kKitty, kLegacy };

class KeyDecoder {
 public:
  // A lone ESC is the Esc key when no byte follows within this time.
  static constexpr long long kLoneEscapeMs = 100;
  // A sequence that has received no byte for this long is dropped.
  static constexpr long long kHalfSequenceMs = 500;
  // Parameter bytes kept of one sequence; a longer one is read to its end and dropped.
  static constexpr std::size_t kMaxSequence = 64;

  explicit KeyDecoder(KeyboardMode mode) : mode_(mode) {}

  KeyboardMode Mode() const { return mode_; }
  // Decodes bytes read at nowMs (milliseconds of a monotonic clock) and appends the events.
  void Feed(std::string_view bytes, long long nowMs, std::vector<KeyEvent>& events);
  // Lets time pass: a lone ESC older than kLoneEscapeMs becomes the Esc key, a half sequence
  // older than kHalfSequenceMs is dropped.
  void Tick(long long nowMs, std::vector<KeyEvent>& events);
  // When Tick next has something to do, or -1: a caller waiting for input can wait until then.
  long long Deadline() const;
  // Bytes of an unfinished sequence held now (at most kMaxSequence).
  std::size_t HeldBytes() const { return sequence_.size(); }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,        // after ESC
    kCsi,           // after ESC [
    kSs3,           // after ESC O
    kLinuxF,        // after ESC [ [ (the Linux console's F1..F5)
    kString,        // an OSC, DCS, APC, PM or SOS string, up to BEL or ESC backslash
    kStringEscape,  // ESC inside a string
    kUtf8,          // inside a multi-byte character
  };

  long long SequenceDeadline() const;
  void Take(std::uint8_t byte, long long now, std::vector<KeyEvent>& events);
  void TakeGround(std::uint8_t byte, long long now, std::vector<KeyEvent>& events);
  void TakeEscape(std::uint8_t byte, long long now, std::vector<KeyEvent>& events);
  void TakeSequence(std::uint8_t byte, long long now, std::vector<KeyEvent>& events);
  void TakeUtf8(std::uint8_t byte, long long now, std::vector<KeyEvent>& events);
  void Dispatch(std::uint8_t final, std::vector<KeyEvent>& events);
  void Begin(State state, long long now);
  void Reset();
  // Appends a key: a legacy byte (typed), or a sequence's event in this mode.
  void Emit(KeyEvent event, std::vector<KeyEvent>& events);

  KeyboardMode mode_;
  State state_ = State::kGround;
  long long since_ = 0;  // when the lone ESC or the last byte of the sequence arrived
  bool alt_ = false;     // an ESC came before this key: Alt was held
  BoundedText<kMaxSequence + 1> sequence_;  // the parameter and intermediate bytes
  bool overlong_ = false;
  // Between the bracketed paste's CSI 200~ and CSI 201~ (or a pause of kHalfSequenceMs, so
  // that a lost end marker cannot keep the keys out): only characters count, as text.
  bool pasting_ = false;
  long long pasteByte_ = 0;  // when the last byte of the paste arrived
  char32_t utf8Value_ = 0;
  char32_t utf8Least_ = 0;  // the least code point its length may encode (shorter is overlong)
  int utf8Missing_ = 0;
};

}  // namespace venko
