// Where the program's own web process extensions lie: a folder beside the executable, taken only
// when no one but its owner (the user or root) could have put or changed a library in it, since the
// web process runs every library there.
#pragma once

#include <filesystem>

#include "util/result.hpp"

namespace brimel::shell {

// The folder's name beside the executable; the build puts the extensions there.
inline constexpr const char* kWebExtensionFolderName = BRIMEL_WEB_EXTENSION_FOLDER;

// `executable`'s folder's web extension folder, when it is a real folder (no link) owned by the
// effective user or root, writable by no one else, and so is every file in it; else the reason.
Result<std::filesystem::path> web_extension_folder_beside(const std::filesystem::path& executable);

}  // namespace brimel::shell
