/*
 * Reads the named secrets in one job of the secrets lane, then spawns a second job that calls
 * `then` with the texts moved into it. The single-name form wraps the list form.
 */
#include "secrets/secret_text.hpp"

#include "handle/app_handle.hpp"
#include "secrets/secrets_store.hpp"

namespace brimel::secrets {

void with_secret_texts(AppHandle& app, std::vector<std::string> names,
                       std::function<void(std::vector<std::optional<std::string>>)> then) {
    app.with_secrets([&app, names = std::move(names), then = std::move(then)](SecretsStore& store) mutable {
        std::vector<std::optional<std::string>> texts;
        for (const auto& name : names) {
            // The slot is added before the read, so a failed, absent or empty entry still keeps
            // its place in the order.
            auto& text = texts.emplace_back();
            if (auto stored = store.get_secret(name); stored && *stored && !(*stored)->empty()) text = std::move(**stored);
        }
        app.runtime().spawn([then = std::move(then), texts = std::move(texts)]() mutable { then(std::move(texts)); });
    });
}

void with_secret_text(AppHandle& app, std::string name, std::function<void(std::optional<std::string>)> then) {
    with_secret_texts(app, {std::move(name)}, [then = std::move(then)](std::vector<std::optional<std::string>> texts) {
        // One name gives exactly one slot, so front() exists.
        then(std::move(texts.front()));
    });
}

}  // namespace brimel::secrets
