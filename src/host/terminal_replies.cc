/*
 * Splits terminal input into answers and ordinary bytes. QueryTerminal sends a query, then feeds
 * each chunk it reads to ScanReplies, which cuts the stream at ESC sequences and offers whole CSI
 * and OSC ones to the two Take functions. What they accept updates the TerminalReplies; what they
 * refuse goes to its `other` in arrival order. The `partial` string carries an unfinished sequence
 * from one chunk to the next, so one string has to accompany a stream from start to end.
 */
#include "host/terminal_replies.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal_session.h"

namespace venko {
namespace {

// Longest unfinished sequence, counted from its ESC, that is held back for more input.
constexpr std::size_t kMaxReply = 256;

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One whole CSI sequence (ESC [ ... final): true when it is an answer, which is taken.
bool TakeCsiReply(std::string_view sequence, TerminalReplies& replies) {
  std::string_view body = sequence.substr(2);  // after ESC [
  // A sequence broken off right after ESC [ arrives here with an empty body, so the size is
  // checked before front() and back().
  if (body.size() < 2 || body.front() != '?') return false;
  const char final = body.back();
  std::string_view parameters = body.substr(1, body.size() - 2);
  if (final == 'u' && (parameters.empty() || IsDigits(parameters))) {
    replies.keyboardProtocol = true;
    return true;
  }
  if (final == 'c') {
    replies.deviceAttributes = true;
    return true;
  }
  // For "?2026;2$y" the parameters are "2026;2$"; without the "$" they split into mode 2026 and
  // state 2. States other than 1, 2 and 3 leave the mode unsupported, and an answer about another
  // mode is taken without effect.
  if (final == 'y' && parameters.size() >= 2 && parameters.back() == '$') {
    parameters.remove_suffix(1);
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return false;
    if (parameters.substr(0, semicolon) == "2026") {
      std::string_view state = parameters.substr(semicolon + 1);
      replies.synchronizedOutput = state == "1" || state == "2" || state == "3";
    }
    return true;
  }
  return false;
}

// One whole OSC string (ESC ] ... BEL or ESC \), without its terminator.
bool TakeOscReply(std::string_view body, TerminalReplies& replies) {
  if (body.substr(0, 3) != "11;") return false;
  std::optional<Rgb16> colour = ParseColourText(body.substr(3));
  // A colour that does not parse leaves the background as it was, but the answer is still taken so
  // that it is not read as typing.
  if (colour) replies.background = colour;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Scales by the largest value the digit count can hold, so "f" and "ffff" both give 65535 and "80"
// gives 128 * 65535 / 255 = 32896. Refusing empty text also keeps that divisor from being 0.
std::optional<int> ParseChannel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    value = value * 16 + v;
  }
  const long long maximum = (1LL << (4 * digits.size())) - 1;
  return static_cast<int>(value * 65535 / maximum);
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

std::optional<Rgb16> ParseColourText(std::string_view text) {
  if (text.substr(0, 4) != "rgb:") return std::nullopt;
  text.remove_prefix(4);
  std::optional<int> channels[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = text.find('/');
    // The first two channels must be followed by a slash and the third must not, so both "rgb:1/2"
    // and "rgb:1/2/3/4" are refused.
    if ((i < 2) != (slash != std::string_view::npos)) return std::nullopt;
    channels[i] = ParseChannel(text.substr(0, slash));
    if (!channels[i]) return std::nullopt;
    text = i < 2 ? text.substr(slash + 1) : std::string_view{};
  }
  return Rgb16{*channels[0], *channels[1], *channels[2]};
}

void ScanReplies(std::string_view bytes, std::string& partial, TerminalReplies& replies) {
  std::string input = partial + std::string(bytes);
  partial.clear();
  std::size_t i = 0;
  while (i < input.size()) {
    if (input[i] != '\x1b' || i + 1 >= input.size()) {
      if (input[i] == '\x1b') {  // a lone ESC at the end: it may begin an answer
        partial = input.substr(i);
        return;
      }
      replies.other.push_back(input[i++]);
      continue;
    }
    const char kind = input[i + 1];
    std::size_t end = std::string::npos;  // one past the sequence
    std::size_t terminator = 0;
    if (kind == '[') {
      for (std::size_t j = i + 2; j < input.size(); ++j) {
        const unsigned char c = static_cast<unsigned char>(input[j]);
        if (c >= 0x40 && c <= 0x7E) {
          end = j + 1;
          break;
        }
        if (c < 0x20 || c > 0x7E) {  // no CSI byte: the sequence is broken off here
          // The offending byte stays outside the sequence and is scanned next, since it may be an
          // ESC that starts an answer.
          end = j;
          break;
        }
      }
      if (end != std::string::npos && TakeCsiReply(std::string_view(input).substr(i, end - i), replies)) {
        i = end;
        continue;
      }
    } else if (kind == ']') {
      for (std::size_t j = i + 2; j < input.size(); ++j) {
        if (input[j] == '\a') {
          end = j + 1;
          terminator = 1;
          break;
        }
        if (input[j] == '\x1b' && j + 1 < input.size() && input[j + 1] == '\\') {
          end = j + 2;
          terminator = 2;
          break;
        }
        // This ESC may be the first half of ESC \, so the string counts as unfinished.
        if (input[j] == '\x1b' && j + 1 == input.size()) break;
      }
      if (end != std::string::npos &&
          TakeOscReply(std::string_view(input).substr(i + 2, end - terminator - i - 2), replies)) {
        i = end;
        continue;
      }
    } else {
      // Only the ESC is passed on; the byte after it is scanned afresh, as it may be another ESC.
      end = i + 1;  // ESC and something else: for the key decoder
    }
    if (end == std::string::npos) {
      // Past the limit, the held bytes are released to `other`, so a sequence that never ends
      // cannot swallow typing forever.
      if (input.size() - i <= kMaxReply) {
        partial = input.substr(i);
        return;
      }
      end = input.size();
    }
    replies.other.append(input, i, end - i);
    i = end;
  }
}

TerminalReplies QueryTerminal(int inputFd, std::string_view query, int timeoutMs) {
  TerminalReplies replies;
  TerminalSession::WriteControl(query);
  std::string partial;
  const long long deadline = NowMs() + timeoutMs;
  while (!replies.deviceAttributes) {
    // The remaining time is worked out anew on each turn, so interruptions and unrelated keys do
    // not extend the wait.
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd input{inputFd, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(inputFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ScanReplies(std::string_view(buffer, static_cast<std::size_t>(n)), partial, replies);
  }
  // An unfinished sequence may be a typed Escape key, so it is handed over rather than lost.
  replies.other += partial;
  return replies;
}

}  // namespace venko
