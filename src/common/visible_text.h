// Outside text (an environment value, a path) made safe to quote in a message: a terminal
// must never take part of it for a control sequence, and a huge value must not flood the
// message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace venko {

// The text with every control byte made visible in caret form (ESC as "^[", DEL as "^?"),
// C1 controls and bytes that are no well-formed UTF-8 as "\xNN", and cut after
// maxCharacters characters with "..." when it is longer.
std::string VisibleText(std::string_view text, std::size_t maxCharacters = 64);

}  // namespace venko
