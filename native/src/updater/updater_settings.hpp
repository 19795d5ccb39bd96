// What the update check works from: the release endpoint, the key that signs the packages, the
// running version, the program file an update replaces, and the wait before the start-up check.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brimel::updater {

inline constexpr std::chrono::milliseconds kUpdateCheckDelay{30'000};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of the minisign public key file
    std::string current_version;
    std::filesystem::path program_path;
    std::chrono::milliseconds delay = kUpdateCheckDelay;
    // Plain http for the endpoint and the package; only a test-mode endpoint override sets it.
    bool allow_plain_http = false;
};

// From the configuration's "updater" object ({"endpoints": [...], "pubkey": "..."}) and version.
// In test mode, and only then, BRIMEL_UPDATE_ENDPOINT (which may be http), BRIMEL_UPDATE_PUBKEY
// and BRIMEL_UPDATE_DELAY_MS (decimal milliseconds) replace the endpoint, the key and the wait.
UpdaterSettings updater_settings_from_config(const nlohmann::json& updater, std::string version,
                                             std::filesystem::path program_path);

}  // namespace brimel::updater
