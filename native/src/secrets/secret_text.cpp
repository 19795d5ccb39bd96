#include "secrets/secret_text.hpp"

#include "core/app_handle.hpp"

namespace brimel::secrets {

void with_secret_text(AppHandle& app, std::string name, std::function<void(std::optional<std::string>)> then) {
    app.with_secrets([&app, name = std::move(name), then = std::move(then)](SecretsStore& store) mutable {
        std::optional<std::string> text;
        if (auto stored = store.get_secret(name); stored && *stored && !(*stored)->empty()) text = std::move(**stored);
        app.runtime().spawn([then = std::move(then), text = std::move(text)] { then(text); });
    });
}

}  // namespace brimel::secrets
