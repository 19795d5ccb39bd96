/*
 * Builds the per-user folders from environment variables, with defaults for those that are unset,
 * empty or relative.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>

namespace brimel::platform {

namespace {
std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    // XDG requires absolute paths; a relative value is treated as unset.
    if (!v || !*v || v[0] != '/') return std::nullopt;
    return std::filesystem::path(v);
}
}  // namespace

std::filesystem::path KnownFolders::app_data() const {
    // Without a data folder the result is relative, so it depends on the working directory.
    return roaming_data.value_or(std::filesystem::path(".")) / kAppIdentifier;
}

std::filesystem::path KnownFolders::app_local_data() const {
    return local_data.value_or(std::filesystem::path(".")) / kAppIdentifier;
}

KnownFolders known_folders_from_env() {
    KnownFolders f;
    // Read first, since the data and config defaults are built on it. With HOME unset too, those
    // folders stay empty.
    f.home = env_path("HOME");
    f.roaming_data = env_path("XDG_DATA_HOME");
    if (!f.roaming_data && f.home) f.roaming_data = *f.home / ".local" / "share";
    f.local_data = f.roaming_data;
    f.config = env_path("XDG_CONFIG_HOME");
    if (!f.config && f.home) f.config = *f.home / ".config";
    f.temp = env_path("TMPDIR").value_or(std::filesystem::path("/tmp"));
    return f;
}

}  // namespace brimel::platform
