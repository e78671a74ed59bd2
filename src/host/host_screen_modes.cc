// The host machine's screen modes: the background tint through OSC 11, the alternate screen
// for a saved screen and for the screen saver's dark screen, and the sequences that the
// terminal session writes to enter and to undo them.
#include "host/host_machine.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/host_keyboard.h"
#include "host/host_renderer.h"
#include "host/monotonic_clock.h"
#include "host/terminal_replies.h"
#include "host/terminal_session.h"

namespace venko {

namespace {

// An OSC 11 colour in the terminal's 16 bits per channel, or in 8 from a 0..15 intensity.
std::string ColourSequence(const int (&rgb)[3], bool sixteenBits) {
  char text[64];
  if (sixteenBits) {
    std::snprintf(text, sizeof text, "\x1b]11;rgb:%04x/%04x/%04x\x1b\\", rgb[0], rgb[1], rgb[2]);
  } else {
    std::snprintf(text, sizeof text, "\x1b]11;rgb:%02x/%02x/%02x\x1b\\", rgb[0] * 17, rgb[1] * 17, rgb[2] * 17);
  }
  return text;
}

}  // namespace

// The modes' sequences as the session writes them at a (re-)entry and at every leave. The
// keyboard protocol's flags are kept per screen: pushed after entering the alternate
// screen, popped before leaving it.
void HostMachine::UpdateModeSequences() {
  const bool otherScreen = modes_.alternateScreen || modes_.textHidden;
  std::string modesOn;
  if (modes_.keyboardProtocol) modesOn += kKittyPush;
  if (modes_.focusReports) modesOn += "\x1b[?1004h";
  if (modes_.bracketedPaste) modesOn += "\x1b[?2004h";
  if (modes_.tintOn && modes_.paletteSet && !setUpOwed_) modesOn += TintSequence();
  std::string enter = (otherScreen ? "\x1b[?1049h\x1b[H" : "") + modesOn;
  // After a child the alternate screen is made sure of (a child with its own alternate
  // screen leaves it for the main one), without moving the cursor: what the child wrote
  // stays in view below it.
  std::string enterAfterChild = (otherScreen ? "\x1b[?1049h" : "") + modesOn;
  // A child program writes on the screen the program is on (the alternate one while the
  // screen is saved), so its undoing leaves that screen alone.
  std::string leaveForChild;
  if (modes_.synchronizedOutput) leaveForChild += "\x1b[?2026l";
  if (modes_.focusReports) leaveForChild += "\x1b[?1004l";
  if (modes_.bracketedPaste) leaveForChild += "\x1b[?2004l";
  if (modes_.keyboardProtocol) leaveForChild += kKittyPop;
  std::string leave = leaveForChild;
  if (otherScreen) leave += "\x1b[?1049l" + renderer_->MainScreenTail();
  if (modes_.tintWritten) {
    leave += OriginalBackgroundSequence();
    leaveForChild += OriginalBackgroundSequence();
  }
  TerminalSession::SetModeSequences(enter, leave, leaveForChild, enterAfterChild);
  // A child stopped with the program (Ctrl-Z) gives the shell the main screen, below the
  // program's output, and gets the alternate one back when it goes on.
  if (otherScreen) {
    TerminalSession::SetChildStopSequences("\x1b[?1049l" + renderer_->MainScreenTail(), "\x1b[?1049h");
  } else {
    TerminalSession::SetChildStopSequences(renderer_->MainScreenTail(), {});
  }
}

std::string HostMachine::TintSequence() const { return ColourSequence(modes_.palette, false); }

// The terminal's own background back: exactly the colour it answered, or its default.
std::string HostMachine::OriginalBackgroundSequence() const {
  if (haveBackground_) return ColourSequence(background_, true);
  return "\x1b]111\x1b\\";
}

void HostMachine::WriteModes(std::string_view bytes) {
  Present();
  if (TerminalSession::Entered()) TerminalSession::WriteControl(bytes);
}

// The tint needs the terminal's own colour to give it back: asked once, at the first use,
// so that a run without the tint asks nothing.
void HostMachine::PrepareGraphicPlane() {
  if (!tintShown_ || tintQueried_) return;
  // In the background the question waits for the foreground (SetUpTerminal asks it then).
  if (canQuery_ && (setUpOwed_ || !TerminalSession::Entered())) {
    backgroundWanted_ = true;
    return;
  }
  tintQueried_ = true;
  if (!canQuery_) return;
  TerminalReplies replies = QueryTerminal(0, "\x1b]11;?\a\x1b[c", kQueryTimeoutMs);
  if (!replies.deviceAttributes) OweAnswers();
  keyboard_->Feed(replies.other, MonotonicMs());
  if (replies.background) {
    haveBackground_ = true;
    background_[0] = replies.background->red;
    background_[1] = replies.background->green;
    background_[2] = replies.background->blue;
  }
}

void HostMachine::SetBackground(int red, int green, int blue) {
  if (!tintShown_) return;
  modes_.palette[0] = std::clamp(red, 0, 15);
  modes_.palette[1] = std::clamp(green, 0, 15);
  modes_.palette[2] = std::clamp(blue, 0, 15);
  modes_.paletteSet = true;
  if (!modes_.tintOn) return;
  modes_.tintWritten = true;
  UpdateModeSequences();
  WriteModes(TintSequence());
}

void HostMachine::SetGraphicsVisible(bool visible) {
  if (!tintShown_ || modes_.tintOn == visible) return;
  modes_.tintOn = visible;
  if (visible && modes_.paletteSet) {
    modes_.tintWritten = true;
    UpdateModeSequences();
    WriteModes(TintSequence());
  } else if (!visible && modes_.tintWritten) {
    WriteModes(OriginalBackgroundSequence());
    modes_.tintWritten = false;
    UpdateModeSequences();
  }
}

// The screen saver's dark screen: the alternate screen, empty; the text back is the main
// screen again, as it was. On the alternate screen already, it is cleared and drawn anew.
void HostMachine::SetTextVisible(bool visible) {
  if (!terminal_ || modes_.textHidden == !visible) return;
  Present();
  std::string bytes;
  if (modes_.keyboardProtocol) bytes += kKittyPop;
  if (!visible) {
    bytes += modes_.alternateScreen ? "\x1b[H\x1b[2J" : "\x1b[?1049h\x1b[H";
  } else {
    bytes += modes_.alternateScreen ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
  }
  if (modes_.keyboardProtocol) bytes += kKittyPush;
  if (!visible && !modes_.alternateScreen) renderer_->BeginAlternateScreen();
  modes_.textHidden = !visible;
  renderer_->SetHidden(!visible);
  if (TerminalSession::Entered()) TerminalSession::WriteControl(bytes);
  if (visible) {
    if (modes_.alternateScreen) {
      renderer_->RequestFullRedraw();
    } else {
      renderer_->EndAlternateScreen();
    }
  }
  UpdateModeSequences();
  Present();
}

// The model goes on the alternate screen; the main screen keeps what it shows now, which is
// the snapshot the program has taken.
void HostMachine::ScreenSaved() {
  renderer_->ScreenSaved();
  if (!terminal_ || modes_.alternateScreen) {
    Present();
    return;
  }
  Present();
  std::string bytes;
  if (modes_.keyboardProtocol) bytes += kKittyPop;
  bytes += modes_.textHidden ? "\x1b[H\x1b[2J" : "\x1b[?1049h\x1b[H";
  if (modes_.keyboardProtocol) bytes += kKittyPush;
  if (!modes_.textHidden) renderer_->BeginAlternateScreen();
  modes_.alternateScreen = true;
  if (TerminalSession::Entered()) TerminalSession::WriteControl(bytes);
  UpdateModeSequences();
  Present();
}

void HostMachine::ScreenRestored() {
  renderer_->ScreenRestored();
  if (!terminal_ || !modes_.alternateScreen) {
    Present();
    return;
  }
  std::string bytes;
  if (modes_.keyboardProtocol) bytes += kKittyPop;
  bytes += modes_.textHidden ? "\x1b[H\x1b[2J" : "\x1b[?1049l";
  if (modes_.keyboardProtocol) bytes += kKittyPush;
  modes_.alternateScreen = false;
  if (TerminalSession::Entered()) TerminalSession::WriteControl(bytes);
  if (!modes_.textHidden) renderer_->EndAlternateScreen();
  // The shell wrote below the output while a stopped child waited: drawn again from here.
  if (mainScreenMoved_) renderer_->RequestFullRedraw();
  mainScreenMoved_ = false;
  UpdateModeSequences();
  Present();
}

}  // namespace venko
