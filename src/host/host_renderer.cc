/*
 * Puts the screen model on standard output, either drawn with escape sequences or written as plain
 * lines, as the style asks. Each variant wraps a renderer that it registers as the screen's
 * observer, so changes reach the renderer directly and Flush pushes them out. After a flush the
 * session is handed the tail, the bytes that end the output should a signal come before Finish.
 * The terminal variant also keeps the main screen's layout while the model is on the alternate
 * screen.
 */
#include "host/host_renderer.h"

#include <optional>
#include <string>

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
  // Plain output leaves in large blocks; only a wait, a key read or the end pushes it out.
  // The rows still on the screen go out at the end, also when a signal ends the program.
  void Flush() override {
    renderer_.Flush();
    TerminalSession::SetTail(renderer_.TailBytes(), true);
  }
  void Finish() override {
    renderer_.Finish();
    // The remaining rows are out by now; a tail left in place could write them a second time.
    TerminalSession::SetTail({});
  }
  void SetCursorVisible(bool) override {}
  void Bell() override {}
  void WriteShown() override {
    renderer_.WriteShownRows();
    TerminalSession::SetTail(renderer_.TailBytes(), true);
  }
  void ScreenSaved() override { renderer_.ScreenSaved(); }
  void ScreenRestored() override { renderer_.ScreenRestored(); }

 private:
  PlainRenderer renderer_;
};

class TerminalOutput final : public HostRenderer {
 public:
  TerminalOutput(TextScreen& screen, OutputSink& sink, const RendererStyle& style)
      : renderer_(screen, sink, style.shiftJisLocale ? GlyphCodeSet::kShiftJis : GlyphCodeSet::kUtf8) {
    int columns = 0;
    int rows = 0;
    if (TerminalSession::TerminalSize(1, columns, rows)) renderer_.SetTerminalSize(columns, rows);
    renderer_.SetColours(style.colours);
    renderer_.SetSynchronizedOutput(style.synchronizedOutput);
    renderer_.SetRewrapsOnResize(style.rewrapsOnResize);
    // Kept because BeginAlternateScreen turns rewrapping off in the renderer and
    // EndAlternateScreen needs the terminal's real behaviour back.
    rewrapsOnResize_ = style.rewrapsOnResize;
    screen.SetObserver(&renderer_);
  }
  void Flush() override {
    // Changes made while hidden stay in the model, and the session's tail is left as it was.
    if (hidden_) return;
    renderer_.Flush();
    // On the alternate screen the way out is the main screen's, set when it was left.
    if (!mainLayout_) TerminalSession::SetTail(renderer_.TailBytes());
  }
  void Finish() override {
    renderer_.Finish();
    TerminalSession::SetTail({});
  }
  void SetCursorVisible(bool visible) override { renderer_.SetCursorVisible(visible); }
  void Bell() override { renderer_.Bell(); }
  void RequestFullRedraw() override { renderer_.RequestFullRedraw(); }
  void RedrawAfterDrop() override { renderer_.RedrawAfterDrop(); }
  void SetSynchronizedOutput(bool on) override { renderer_.SetSynchronizedOutput(on); }
  void Resized() override {
    int columns = 0;
    int rows = 0;
    if (TerminalSession::TerminalSize(1, columns, rows)) renderer_.Resized(columns, rows);
  }
  void BeginAlternateScreen() override {
    // A filled mainLayout_ marks the alternate screen, so a repeated call keeps the first
    // snapshot. The session's tail is emptied because HostMachine puts MainScreenTail into its
    // leave sequence, after the switch back to the main screen.
    if (!mainLayout_) {
      mainLayout_ = renderer_.SaveLayout();
      mainTail_ = renderer_.TailBytes();
      TerminalSession::SetTail({});
    }
    // Terminals rewrap the main screen's lines only, never the alternate screen's.
    renderer_.SetRewrapsOnResize(false);
    renderer_.RequestFullRedraw();
  }
  std::string MainScreenTail() const override { return mainLayout_ ? mainTail_ : std::string(); }
  void EndAlternateScreen() override {
    if (!mainLayout_) return;
    renderer_.SetRewrapsOnResize(rewrapsOnResize_);
    // The layout comes back before TailBytes is read, so that the tail fits the main screen;
    // clearing mainLayout_ lets Flush update the tail again.
    renderer_.RestoreLayout(*mainLayout_);
    mainLayout_.reset();
    TerminalSession::SetTail(renderer_.TailBytes());
  }
  // Draws nothing itself: after showing the text again the caller has to flush.
  void SetHidden(bool hidden) override { hidden_ = hidden; }

 private:
  TerminalRenderer renderer_;
  std::optional<TerminalRenderer::Layout> mainLayout_;
  std::string mainTail_;
  bool hidden_ = false;
  bool rewrapsOnResize_ = true;
};

}  // namespace

std::unique_ptr<HostRenderer> MakeHostRenderer(TextScreen& screen, OutputSink& sink, const RendererStyle& style) {
  if (style.terminal) return std::make_unique<TerminalOutput>(screen, sink, style);
  GlyphCodeSet codeSet = style.shiftJisLocale ? GlyphCodeSet::kShiftJis : GlyphCodeSet::kUtf8;
  return std::make_unique<PlainOutput>(screen, sink, codeSet);
}

}  // namespace venko
