#include "shell/web_extension_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace brimel::shell {

namespace {

// Owned by us or root, and no one else may write: a link is refused too, since its target may be
// anyone's.
Status held_by_owner(const std::filesystem::path& path, bool folder) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return fail(path.string() + ": " + std::generic_category().message(errno));
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return fail(path.string() + (folder ? " is not a folder" : " is not a plain file"));
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return fail(path.string() + " belongs to another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(path.string() + " is writable by others");
    return {};
}

}  // namespace

Result<std::filesystem::path> web_extension_folder_beside(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path() / kWebExtensionFolderName;
    TRY(held_by_owner(folder, /*folder=*/true));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) TRY(held_by_owner(entry.path(), false));
    if (ec) return fail(folder.string() + ": " + ec.message());
    return folder;
}

}  // namespace brimel::shell
