// Calling a command as the page does: through the dispatcher, waiting for its answer.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "commands/dispatcher.hpp"
#include "core/app.hpp"

namespace brimel::bench {

inline Result<std::string> call(CoreApp& app, const char* name, SortedJson args = SortedJson::object()) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<std::string>> answer;
    commands::invoke_handler(app, name, std::move(args), [&](Result<std::string> r) {
        std::lock_guard lock(mutex);
        answer = std::move(r);
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answer.has_value(); });
    return std::move(*answer);
}

}  // namespace brimel::bench
