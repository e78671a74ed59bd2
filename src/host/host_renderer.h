// The way the host shows the screen model: in the terminal when standard output is one,
// as plain lines otherwise.
#pragma once

#include <memory>

#include "host/output_sink.h"
#include "machine/text_screen.h"

namespace venko {

class HostRenderer {
 public:
  virtual ~HostRenderer() = default;
  // Makes the model's changes visible now.
  virtual void Flush() = 0;
  // The end of the program's output.
  virtual void Finish() = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void Bell() = 0;
  // The terminal's content is not known any more (after a suspend): draw everything anew.
  virtual void RequestFullRedraw() {}
};

// The renderer for standard output (a terminal or not), attached to the screen.
std::unique_ptr<HostRenderer> MakeHostRenderer(TextScreen& screen, OutputSink& sink, bool terminal,
                                               bool shiftJisLocale);

}  // namespace venko
