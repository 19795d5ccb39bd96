// The short display name of the application in front ("Chrome", "VS Code", else the program's
// file name), cached for the last process so that repeated captures do not query it again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foreground_app.hpp"

namespace brimel::clipboard {

inline constexpr const char* kOwnAppDisplayName = "Brimel";

// None when no application is in front or it cannot be named. Never fails.
std::optional<std::string> foreground_app_name(platform::ForegroundApp& platform);

// The display name of a program file name or path (not empty).
std::string app_display_name(std::string_view file_name_or_path);

// True for the program itself ("Brimel" in any ASCII letter case).
bool is_own_app(const std::optional<std::string>& display_name);

}  // namespace brimel::clipboard
