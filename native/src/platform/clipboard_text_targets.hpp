// The text of an X selection read from its raw bytes: which of the owner's targets to ask for, and
// those bytes as UTF-8. Read here rather than by the toolkit, whose text conversion rewrites line
// ends; nothing here changes a character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimel::platform {

// The target to ask the owner for, from the names it lists; nothing when none carries text read
// here (text/plain in a charset this system cannot convert counts as none).
std::optional<std::string> choose_text_target(const std::vector<std::string>& targets);

// The owner's bytes for `target` as UTF-8: UTF8_STRING, text/plain without a charset and with a
// UTF-8 one as they are; another charset converted; STRING as ISO-8859-1. Nothing for bytes that
// do not decode, an unknown charset or a target that is no text. The text ends at a NUL, as
// owners written in C may count their terminator.
std::optional<std::string> decode_text_target(std::string_view target, std::string_view bytes);

}  // namespace brimel::platform
