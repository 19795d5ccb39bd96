// Named entries of the secrets store read on the secrets lane and handed on to the task pool,
// so that neither the lane nor any lock is held while the caller's work (a request) runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brimel {
class AppHandle;
}

namespace brimel::secrets {

// `then` runs on the task pool with the entry's text, or none when the store cannot be read or
// holds no entry of that name or an empty one.
void with_secret_text(AppHandle& app, std::string name, std::function<void(std::optional<std::string>)> then);

// The same for several entries read in one job of the lane: one text or none per name, in order.
void with_secret_texts(AppHandle& app, std::vector<std::string> names,
                       std::function<void(std::vector<std::optional<std::string>>)> then);

}  // namespace brimel::secrets
