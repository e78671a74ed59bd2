// Terminal bytes at random moments through the key decoder and the held keys, in both modes:
// no crash, bounded memory, well-formed events, the same keys whatever the read boundaries,
// and a key status table holding only keys of the keyboard.
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/held_keys.h"
#include "host/key_decoder.h"
#include "machine/pc98_keys.h"

namespace {

using venko::HostKey;
using venko::KeyEvent;
using venko::KeyEventType;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckEvent(const KeyEvent& e, venko::KeyboardMode mode) {
  Check(e.type <= KeyEventType::kFocusOut && e.key <= HostKey::kCapsLock);
  Check((e.type == KeyEventType::kFocusOut) == (e.key == HostKey::kNone));
  if (mode == venko::KeyboardMode::kLegacy) Check(e.type == KeyEventType::kTyped || e.type == KeyEventType::kFocusOut);
  Check(e.modifiers <= (venko::kModShift | venko::kModAlt | venko::kModCtrl));
  if (e.key == HostKey::kCharacter) {
    for (char32_t c : {e.base, e.text}) {
      Check(c >= 0x20 && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000) && c != 0x7F);
    }
  } else {
    Check(e.base == 0 && e.text == 0);
  }
}

void CheckMatrix(const venko::KeyMatrix& matrix) {
  for (int code = 0; code < 0x80; ++code) {
    if ((matrix[code >> 3] >> (code & 7)) & 1) Check(venko::IsPc98Key(code));
  }
}

// The steps between reads, around the decoder's and the held keys' time limits.
constexpr long long kSteps[16] = {0, 1, 5, 20, 40, 99, 100, 101, 119, 120, 499, 500, 699, 700, 2000, 60000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto mode = (data[0] & 1) ? venko::KeyboardMode::kKitty : venko::KeyboardMode::kLegacy;
  venko::KeyDecoder decoder(mode), byByte(mode);
  venko::HeldKeys held;
  std::vector<KeyEvent> events, byteEvents;
  long long now = 0;
  // Each chunk: one byte with the time step (high nibble) and the length (low nibble; 0 is a
  // Tick alone), then that many bytes read at once.
  std::size_t i = 1;
  while (i < size) {
    now += kSteps[data[i] >> 4];
    std::size_t length = data[i] & 15;
    ++i;
    if (length > size - i) length = size - i;
    std::string_view chunk(reinterpret_cast<const char*>(data + i), length);
    i += length;
    events.clear();
    byteEvents.clear();
    if (length == 0) {
      decoder.Tick(now, events);
      byByte.Tick(now, byteEvents);
    } else {
      decoder.Feed(chunk, now, events);
      for (char c : chunk) byByte.Feed(std::string_view(&c, 1), now, byteEvents);
    }
    Check(events == byteEvents);
    Check(decoder.HeldBytes() <= venko::KeyDecoder::kMaxSequence);
    Check(decoder.Deadline() == -1 || decoder.Deadline() > now);
    for (const KeyEvent& e : events) {
      CheckEvent(e, mode);
      held.Take(e, now);
    }
    CheckMatrix(held.Matrix(now));
    CheckMatrix(held.Matrix(now + 50));
  }
  events.clear();
  decoder.Tick(now + 60000, events);
  Check(decoder.Deadline() == -1 && decoder.HeldBytes() == 0);
  return 0;
}
