/*
 * Keeps the page's event listeners by id, with a mutex guarding each access to the table.
 */
#include "shell/page_listeners.hpp"

namespace brimel::shell {

// ASCII only: "a-b:c/1" passes, while "", "a b" and "a.b" fail.
bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

int64_t PageListeners::listen(const std::string& event, int64_t callback_id) {
    std::lock_guard lock(mutex_);
    // clear() does not reset the counter, so an old id cannot hit a newer listener.
    const int64_t id = next_id_++;
    entries_.emplace(id, Entry{event, callback_id});
    return id;
}

void PageListeners::unlisten(const std::string& event, int64_t listener_id) {
    std::lock_guard lock(mutex_);
    // An unknown id, or one registered for another event, changes nothing.
    if (auto it = entries_.find(listener_id); it != entries_.end() && it->second.event == event) entries_.erase(it);
}

// Returns a copy, so the caller uses the targets without holding the lock.
std::vector<EventTarget> PageListeners::targets(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<EventTarget> out;
    for (const auto& [id, entry] : entries_)
        if (entry.event == event) out.push_back({id, entry.callback_id});
    return out;
}

void PageListeners::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace brimel::shell
