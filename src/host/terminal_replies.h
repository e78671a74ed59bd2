// The terminal's answers to the program's queries, picked out of what the input brings: the
// kitty keyboard protocol's flags (CSI ? flags u), a private mode's state (CSI ? mode ; state
// $ y), the background colour (OSC 11 ; rgb:r/g/b, ended by BEL or ST) and the primary
// device attributes (CSI ? ... c), which every terminal answers and which therefore ends a
// query. Every other byte (keys typed meanwhile) is kept, in order, for the key decoder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace venko {

struct Rgb16 {
  int red = 0, green = 0, blue = 0;  // 0..65535
  bool operator==(const Rgb16&) const = default;
};

struct TerminalReplies {
  bool keyboardProtocol = false;  // a kitty keyboard protocol answer came
  bool synchronizedOutput = false;  // mode 2026 is known to the terminal
  std::optional<Rgb16> background;
  bool deviceAttributes = false;  // the DA1 answer came: nothing more will
  std::string other;              // bytes that were no answer
};

// Scans input bytes; a reply cut at the end of the bytes is kept in `partial` for the next
// call (pass the same string back).
void ScanReplies(std::string_view bytes, std::string& partial, TerminalReplies& replies);

// Parses "rgb:R/G/B" with 1 to 4 hex digits per channel, scaled to 16 bits.
std::optional<Rgb16> ParseColourText(std::string_view text);

// How long the terminal is given to answer a query (the device attributes end it sooner).
inline constexpr int kQueryTimeoutMs = 500;

// Writes the query to the terminal and reads its answers from inputFd until the device
// attributes come or timeoutMs has passed. Bytes that are no answer end up in
// replies.other.
TerminalReplies QueryTerminal(int inputFd, std::string_view query, int timeoutMs);

}  // namespace venko
