#include "host/host_renderer.h"

#include "host/plain_renderer.h"
#include "host/terminal_renderer.h"
#include "host/terminal_session.h"

namespace venko {

namespace {

class PlainOutput final : public HostRenderer {
 public:
  PlainOutput(TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet) : renderer_(screen, sink, codeSet) {
    screen.SetObserver(&renderer_);
  }
  // Plain output leaves in large blocks; only the end (or a wait for a key) pushes it out.
  void Flush() override { renderer_.Flush(); }
  void Finish() override { renderer_.Finish(); }
  void SetCursorVisible(bool) override {}
  void Bell() override {}

 private:
  PlainRenderer renderer_;
};

class TerminalOutput final : public HostRenderer {
 public:
  TerminalOutput(TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet) : renderer_(screen, sink, codeSet) {
    int columns = 0;
    int rows = 0;
    if (TerminalSession::TerminalSize(1, columns, rows)) renderer_.SetTerminalSize(columns, rows);
    screen.SetObserver(&renderer_);
  }
  void Flush() override { renderer_.Flush(); }
  void Finish() override { renderer_.Finish(); }
  void SetCursorVisible(bool visible) override { renderer_.SetCursorVisible(visible); }
  void Bell() override { renderer_.Bell(); }
  void RequestFullRedraw() override { renderer_.RequestFullRedraw(); }

 private:
  TerminalRenderer renderer_;
};

}  // namespace

std::unique_ptr<HostRenderer> MakeHostRenderer(TextScreen& screen, OutputSink& sink, bool terminal,
                                               bool shiftJisLocale) {
  GlyphCodeSet codeSet = shiftJisLocale ? GlyphCodeSet::kShiftJis : GlyphCodeSet::kUtf8;
  if (terminal) return std::make_unique<TerminalOutput>(screen, sink, codeSet);
  return std::make_unique<PlainOutput>(screen, sink, codeSet);
}

}  // namespace venko
