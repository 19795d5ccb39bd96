// The update service: checks the release endpoint for a newer version, downloads its package for
// this platform, verifies the package's minisign signature in memory and only then replaces the
// program file with it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "handle/app_handle.hpp"
#include "updater/minisign.hpp"
#include "updater/release_manifest.hpp"
#include "updater/updater_settings.hpp"
#include "util/result.hpp"

namespace brimel::updater {

inline constexpr const char* kVersionHeader = "X-Brimel-Version";
inline constexpr const char* kDownloadStatusPrefix = "Download request failed with status: ";

struct AvailableUpdate {
    std::string version;  // the newer release's
    std::string current;  // the running one
    std::string url;      // of the package for this platform
    std::string signature;  // the signature file's text
};

class UpdateService {
public:
    // Fails unless there is exactly one endpoint, it is https (or http when the settings allow
    // it), the public key parses and the running version is a version. `stop` (the run time's)
    // cancels the service's requests.
    static Result<UpdateService> set_up(const UpdaterSettings& settings, std::stop_token stop);

    // nullopt: no newer release (also when the endpoint answers 204 No Content).
    Result<std::optional<AvailableUpdate>> check() const;

    // Downloads the package, verifies it (its trusted comment must name update.version), installs
    // it over the program file and then ends the program through app.quit_app(). Any failure
    // leaves the program file as it was.
    Status download_and_install(const AvailableUpdate& update, AppHandle& app) const;

private:
    UpdaterSettings settings_;
    MinisignPublicKey key_;
    ReleaseVersion current_;
    std::stop_token stop_;
};

// Whether a signature's trusted comment names `version`, the manifest's version text exactly: it
// must stand as a token of its own, neither preceded nor followed by a letter, digit, ".", "-" or
// "+". So "brimel 1.6.0" and "version:1.6.0" name 1.6.0; "1.6.01", "11.6.0", "v1.6.0" and
// "1.6.0-rc.1" do not. The signature alone says nothing about which release it is for: without
// this, an old release, genuinely signed, could be served as a newer version.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

// Replaces `program` with `bytes`: a new file beside it (same folder, mode 0755, created
// exclusively), synced, renamed over the program, then the folder synced. On failure the
// program is untouched and no temporary file remains.
Status install_package(const std::filesystem::path& program, std::span<const uint8_t> bytes);

}  // namespace brimel::updater
