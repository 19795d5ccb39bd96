// What the AI commands and tasks share: the stored Claude key, read on the secrets lane and handed
// on to the task pool (neither the lane nor a database lock is held while a request runs), the
// Ollama address, and the row update with its event.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"
#include "util/json.hpp"

namespace brimel {
class AppHandle;
}

namespace brimel::ai {

// `then` gets the key, or none when the store cannot be read or holds no key or an empty one.
void with_claude_key(AppHandle& app, std::function<void(std::optional<std::string>)> then);

// The Ollama address the settings hold: the default one when it cannot be read or is absent; a
// stored value is used as it is, even empty.
std::string read_ollama_url(AppHandle& app);

// Runs the update (its failure is ignored: the page is told all the same), then sends the event
// once the lock is released, as every emit must. A poisoned lock ends it without a trace.
void update_clip_then_emit(AppHandle& app, const std::function<Status(sqlite3*)>& update, const std::string& event,
                           const SortedJson& payload);

}  // namespace brimel::ai
