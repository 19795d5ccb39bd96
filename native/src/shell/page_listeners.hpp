// The page's event listeners, as registered through "plugin:event|listen": which page callback
// receives which event. The page's callbacks die with its document, so the shell clears the table
// whenever a new document is committed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_script.hpp"

namespace brimel::shell {

// Letters, digits, '-', '/', ':' and '_', at least one character.
bool is_valid_event_name(std::string_view name);

class PageListeners {
public:
    // Answers the new listener id (1, 2, …; never reused within a run).
    int64_t listen(const std::string& event, int64_t callback_id);
    // Removes the listener when it is one of that event; anything else changes nothing.
    void unlisten(const std::string& event, int64_t listener_id);
    // The listeners of one event in the order they were registered.
    std::vector<EventTarget> targets(const std::string& event) const;
    void clear();

private:
    struct Entry {
        std::string event;
        int64_t callback_id;
    };
    mutable std::mutex mutex_;
    int64_t next_id_ = 1;
    std::map<int64_t, Entry> entries_;
};

}  // namespace brimel::shell
