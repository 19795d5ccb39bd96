// Command bodies that bring a clip back out of the history: its text or its picture onto the
// clipboard, or its image file's bytes as Base64 for the page. None of them writes to the database.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

// The answer for a clip content that is not a relative path inside the folder `brimel`.
inline constexpr const char* kNotAnImageFileText =
    "The clip's content is not the path of a file inside the image folder";
// A clipboard write that fails for any reason but a held clipboard answers this prefix and the
// backend's description.
inline constexpr const char* kClipboardErrorPrefix = "Unknown error while interacting with the clipboard: ";

Result<std::string> copy_to_clipboard(AppHandle& app, const CommandArgs& args);
Result<std::string> copy_image_to_clipboard(AppHandle& app, const CommandArgs& args);
Result<std::string> get_image_data(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
