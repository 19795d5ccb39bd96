// Command bodies over clips: each takes the DbState lock for its own database work and answers
// the encoded JSON text or the error text.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

Result<std::string> search_clips(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
