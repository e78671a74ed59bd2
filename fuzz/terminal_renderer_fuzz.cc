// The terminal renderer following a screen model fed with console bytes from data (file and
// member names, child output), on terminals of every size, with resizes, full redraws and
// the alternate screen's layout switch: it must never loop, never fault, and never let a
// control byte of the data out (only the CR, LF, BEL and escape sequences it makes itself).
#include <cstdint>
#include <string>
#include <string_view>

#include "host/output_sink.h"
#include "host/terminal_renderer.h"
#include "machine/text_screen.h"

namespace {

class CheckedSink final : public venko::OutputSink {
 public:
  bool Write(std::string_view bytes) override {
    for (char c : bytes) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b < 0x20 && b != '\r' && b != '\n' && b != '\a' && b != 0x1B) __builtin_trap();
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  venko::TextScreen screen;
  CheckedSink sink;
  venko::TerminalRenderer renderer(screen, sink, venko::GlyphCodeSet::kUtf8);
  screen.SetObserver(&renderer);
  renderer.SetTerminalSize(1 + data[0] % 100, 1 + data[1] % 30);
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  // FFh ends a chunk; the byte after it says what the terminal does next.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\xff');
    screen.WriteConsole(bytes.substr(0, end));
    if (end == std::string_view::npos || end + 1 >= bytes.size()) break;
    const unsigned char action = static_cast<unsigned char>(bytes[end + 1]);
    switch (action % 5) {
      case 0: renderer.Flush(); break;
      case 1: renderer.Resized(1 + action % 97, 1 + action % 29); break;
      case 2: renderer.RequestFullRedraw(); break;
      case 3: {
        const venko::TerminalRenderer::Layout layout = renderer.SaveLayout();
        renderer.RequestFullRedraw();
        renderer.Flush();
        renderer.RestoreLayout(layout);
        break;
      }
      default: (void)renderer.TailBytes(); break;
    }
    bytes.remove_prefix(end + 2);
  }
  renderer.Finish();
  return 0;
}
