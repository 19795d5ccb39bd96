/*
 * Links the AI tasks to the stored key, the settings and the database. Both functions that use the
 * database hold its lock for their own short access only.
 */
#include "ai/task_context.hpp"

#include "ai/provider_requests.hpp"
#include "handle/app_handle.hpp"
#include "secrets/secret_text.hpp"
#include "store/settings.hpp"

namespace brimel::ai {

void with_claude_key(AppHandle& app, std::function<void(std::optional<std::string>)> then) {
    secrets::with_secret_text(app, "claude_api_key", std::move(then));
}

std::string read_ollama_url(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return kDefaultOllamaUrl;
    auto value = store::read_setting_text((*db)->get(), "ollama_url");
    // The outer check covers a failed read and the inner one an absent setting; both lead to the
    // default.
    return value && *value ? std::move(**value) : std::string(kDefaultOllamaUrl);
}

void update_clip_then_emit(AppHandle& app, const std::function<Status(sqlite3*)>& update, const std::string& event,
                           const SortedJson& payload) {
    {
        auto db = app.db().lock();
        if (!db) return;
        (void)update((*db)->get());
    }
    app.emit(event, to_json_text(payload));
}

}  // namespace brimel::ai
