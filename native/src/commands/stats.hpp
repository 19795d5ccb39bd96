// The usage figures of the statistics view: clip counts in all and since the local day, week and
// month boundaries, the characters held by non-secret clips, and three short count tables.
#pragma once

#include "commands/answers.hpp"
#include "commands/dispatcher.hpp"

namespace brimel::commands {

// All eight figures over the clips table at `now_ms`, read under the caller's lock. A figure
// that cannot be read is 0; a table whose statement cannot be prepared fails the whole answer.
Result<ClipStats> read_clip_stats(sqlite3* db, int64_t now_ms);

Result<std::string> get_stats(AppHandle& app, const CommandArgs& args);

}  // namespace brimel::commands
