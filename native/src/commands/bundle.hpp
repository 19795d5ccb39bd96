// The page's bundle commands: export the local data as a bundle, and import one under a merge
// strategy. Both hold the database lock for their whole work, key derivation included.
#pragma once

#include "commands/dispatcher.hpp"

namespace brimel::commands {

Result<std::string> export_brimel_bundle(AppHandle& app, const CommandArgs& args);
// The Base64 text and the strategy are checked before the lock is taken.
Result<std::string> import_brimel_bundle(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
