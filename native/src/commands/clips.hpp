// Command bodies over clips: listing, search, editing one clip, deletion and history trimming.
// Each takes the DbState lock only for its own database work and answers the encoded JSON text or
// the error text.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

inline constexpr const char* kEmptyContentText = "Content cannot be empty";

// get_clips answers 100 clips without a limit and never more than 500 for a non-negative one.
inline constexpr int32_t kDefaultClipListLimit = 100;
inline constexpr int32_t kMaxClipListLimit = 500;

Result<std::string> get_clips(AppHandle& app, const CommandArgs& args);
Result<std::string> search_clips(AppHandle& app, const CommandArgs& args);
Result<std::string> update_clip(AppHandle& app, const CommandArgs& args);
Result<std::string> update_clip_tags(AppHandle& app, const CommandArgs& args);
Result<std::string> star_clip(AppHandle& app, const CommandArgs& args);
Result<std::string> assign_clip_to_project(AppHandle& app, const CommandArgs& args);
Result<std::string> mark_clip_as_safe(AppHandle& app, const CommandArgs& args);
Result<std::string> set_clip_ttl(AppHandle& app, const CommandArgs& args);

Result<std::string> delete_clip(AppHandle& app, const CommandArgs& args);
Result<std::string> wipe_all_clips(AppHandle& app, const CommandArgs& args);
Result<std::string> auto_cleanup_history(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
