// The way the host shows the screen model: in the terminal when standard output is one,
// as plain lines otherwise.
#pragma once

#include <memory>
#include <string>

#include "host/output_sink.h"
#include "machine/text_screen.h"

namespace venko {

// How standard output is drawn.
struct RendererStyle {
  bool terminal = false;      // a terminal that takes escape sequences
  bool shiftJisLocale = false;
  bool colours = true;        // NO_COLOR unset
  bool synchronizedOutput = false;
  bool rewrapsOnResize = true;  // the terminal rewraps its lines to a new width
};

class HostRenderer {
 public:
  virtual ~HostRenderer() = default;
  // Makes the model's changes visible now, and hands the session what ends the output
  // should the program end before Finish (a signal).
  virtual void Flush() = 0;
  // The end of the program's output.
  virtual void Finish() = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void Bell() = 0;
  // The terminal's content is not known any more (after a suspend): draw everything anew.
  virtual void RequestFullRedraw() {}
  // The terminal's output dropped pieces: the final screen is drawn afresh over the model's lines.
  virtual void RedrawAfterDrop() {}
  virtual void SetSynchronizedOutput(bool) {}
  // The terminal changed its size.
  virtual void Resized() {}
  // The model goes to the alternate screen (cleared, the cursor at its top) until
  // EndAlternateScreen, which puts back what the main screen shows.
  virtual void BeginAlternateScreen() {}
  virtual void EndAlternateScreen() {}
  // While on the alternate screen: the bytes that end the output on the main screen once
  // it is back (a fresh line below it).
  virtual std::string MainScreenTail() const { return {}; }
  // While hidden (the screen saver), nothing of the model is drawn.
  virtual void SetHidden(bool) {}
  // A child program is about to write to the same output: what the model has shown so far
  // goes out first, where the output keeps it as lines.
  virtual void WriteShown() {}
  // The program saved its screen, and put the same rows back.
  virtual void ScreenSaved() {}
  virtual void ScreenRestored() {}
};

// The renderer for standard output (a terminal or not), attached to the screen.
std::unique_ptr<HostRenderer> MakeHostRenderer(TextScreen& screen, OutputSink& sink, const RendererStyle& style);

}  // namespace venko
