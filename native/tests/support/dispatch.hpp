// One command call through the dispatcher, waited for: what the page's invoke does.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace brimel::test {

inline Result<std::string> call(AppHandle& app, std::string_view name, SortedJson args = SortedJson::object()) {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = promise->get_future();
    commands::invoke_handler(app, name, std::move(args),
                             [promise](Result<std::string> r) { promise->set_value(std::move(r)); });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return fail("<no answer>");
    return answer.get();
}

// The error text of an answer, or a marker that shows the value when it succeeded.
inline std::string error_of(const Result<std::string>& r) { return r ? "<answered " + *r + ">" : r.error(); }

}  // namespace brimel::test
