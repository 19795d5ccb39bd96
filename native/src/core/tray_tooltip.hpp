// The tray icon's tooltip: "Brimel" until the first new clip of the run, then the number of clips,
// refreshed by a listener of `clip-added`. The tray itself is the shell's; it is reached through
// the setter given to the listener.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "handle/app_handle.hpp"

namespace brimel {

inline constexpr const char* kTrayTooltipAtStart = "Brimel";

// "Brimel — {count} clips" (an em dash; "clips" for every count).
std::string tray_tooltip_text(int64_t count);

// Every clip counts (secret, starred, image); any database error, a poisoned lock included, is 0.
int64_t count_clips_for_tooltip(AppHandle& app);

// Registers the `clip-added` listener; it runs on the emitting thread, holds the database lock
// for the count only and then calls `set_tooltip` (which must be safe to call from any thread).
void listen_tray_tooltip(AppHandle& app, std::function<void(const std::string& text)> set_tooltip);

}  // namespace brimel
