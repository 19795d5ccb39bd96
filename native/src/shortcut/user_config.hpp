// The per-user configuration file `~/.brimel/config.json`, which keeps the accelerator of the
// quick-paste shortcut outside the database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace brimel::shortcut {

inline constexpr const char* kDefaultGlobalShortcut = "Control+Shift+Space";

// The home folder joined with ".brimel/config.json"; the relative ".brimel/config.json" when the
// home folder is unknown.
std::filesystem::path user_config_path(const std::optional<std::filesystem::path>& home);

// The file's `shortcut` text, unchanged (even empty); the default for a missing, unreadable or
// malformed file. Never writes anything.
std::string load_global_shortcut(const std::optional<std::filesystem::path>& home);

// Replaces the whole file with {"shortcut":"…"} (other members are dropped), mode 0600, in its
// folder made 0700.
Status save_global_shortcut(const std::optional<std::filesystem::path>& home, const std::string& accelerator);

}  // namespace brimel::shortcut
