/*
 * Builds the settings in two layers: the configuration's values first, then, in test mode, the
 * environment's over them. Entries of the wrong JSON type raise no error here; a missing or
 * mistyped key leaves its field empty.
 */
#include "updater/updater_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "runtime/run_mode.hpp"
#include "store/database.hpp"

namespace brimel::updater {

namespace {

// A variable set to empty text counts as unset, so it cannot blank out a configured value.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

UpdaterSettings updater_settings_from_config(const nlohmann::json& updater, std::string version,
                                             std::filesystem::path program_path) {
    UpdaterSettings s;
    s.current_version = std::move(version);
    s.program_path = std::move(program_path);
    if (updater.is_object()) {
        if (auto it = updater.find("endpoints"); it != updater.end() && it->is_array())
            // A non-text entry stays as an empty address, which the set-up refuses.
            for (const auto& e : *it) s.endpoints.push_back(e.is_string() ? e.get<std::string>() : std::string());
        if (auto it = updater.find("pubkey"); it != updater.end() && it->is_string()) s.pubkey = it->get<std::string>();
    }

    if (!is_test_mode()) return s;
    if (const char* endpoint = env("BRIMEL_UPDATE_ENDPOINT")) {
        // Replaces the whole list, so one endpoint remains however many were configured.
        s.endpoints = {endpoint};
        s.allow_plain_http = true;
    }
    if (const char* pubkey = env("BRIMEL_UPDATE_PUBKEY")) s.pubkey = pubkey;
    if (const char* delay = env("BRIMEL_UPDATE_DELAY_MS")) {
        std::string_view text(delay);
        uint64_t ms = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        // The whole text must be a number: "500" gives 500 ms, while "500ms" stops at the "m" and
        // leaves the default wait.
        if (ec == std::errc() && end == text.data() + text.size()) s.delay = std::chrono::milliseconds(ms);
    }
    return s;
}

}  // namespace brimel::updater
