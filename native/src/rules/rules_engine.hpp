// The user's rules acting on a new text clip that is not a secret: move it into a project, give
// it an expiry, queue a webhook delivery or post it to Discord.
#pragma once

#include <string>

#include "handle/app_handle.hpp"

namespace brimel::rules {

// One pass over the active rules for the clip; blocks until every action has ended (a Discord
// post waits up to its time-out), so callers start it as a task of its own.
void apply_rules(AppHandle& app, const std::string& clip_id, const std::string& content,
                 const std::string& content_type);

}  // namespace brimel::rules
