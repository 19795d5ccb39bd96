// Where the per-user folders are: the roaming and local application data, the home folder, the
// desktop's settings folder and the temporary folder (XDG on Linux).
#pragma once

#include <filesystem>
#include <optional>

namespace brimel::platform {

inline constexpr const char* kAppIdentifier = "com.pellovara.brimel";

struct KnownFolders {
    std::optional<std::filesystem::path> roaming_data;  // $XDG_DATA_HOME, else ~/.local/share
    std::optional<std::filesystem::path> local_data;    // the same folder on Linux
    std::optional<std::filesystem::path> home;          // $HOME
    std::optional<std::filesystem::path> config;        // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path temp;                         // $TMPDIR, else /tmp

    // The roaming folder joined with the application identifier ("." when there is none).
    std::filesystem::path app_data() const;
    std::filesystem::path app_local_data() const;
};

// Reads the folders from the environment at the time of the call.
KnownFolders known_folders_from_env();

}  // namespace brimel::platform
