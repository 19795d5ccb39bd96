// Where the page's downloads (the history export, bundles) are saved, and how: the web view writes
// each one into a private folder of its own inside the download folder, and the whole file then
// moves into place readable by its owner only, so no one else ever opens a copy, whole or partial.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/known_folders.hpp"
#include "util/result.hpp"

namespace brimel::platform {

// XDG_DOWNLOAD_DIR of the desktop's user-dirs.dirs when it names a folder that exists, else
// ~/Downloads when it exists, else the home folder; none without a home folder.
std::optional<std::filesystem::path> download_folder(const KnownFolders& folders);

struct PrivateDownload {
    std::filesystem::path staging;      // a folder only the owner can enter, inside `folder`
    std::filesystem::path staged_file;  // where the web view writes
    std::filesystem::path folder;
};

// Makes the staging folder for a file the page names `suggested_name` (only its last part counts).
Result<PrivateDownload> begin_private_download(const std::filesystem::path& folder,
                                               std::string_view suggested_name);

// Gives the written file mode 0600 and moves it into the folder under its name, or "name (n).ext"
// when a file of that name is there already (never replaced); answers where it went. On an
// error the file stays where it was written.
Result<std::filesystem::path> finish_private_download(const PrivateDownload& download);

// Removes the staging folder and whatever was written into it.
void abandon_private_download(const PrivateDownload& download);

}  // namespace brimel::platform
