/*
 * Finds the download folder and brings a finished download into it by way of a staging folder.
 * begin_private_download makes that folder and names the file, the file is written there, and then
 * finish_private_download moves it out or abandon_private_download deletes everything. The
 * PrivateDownload value carries the paths from step to step. Staging lies inside the download
 * folder, so the move can be a plain rename.
 */
#include "platform/downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "util/file_io.hpp"
#include "util/text.hpp"

namespace brimel::platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kUserDirsMaxBytes = 64 * 1024;

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The value of `XDG_DOWNLOAD_DIR="…"` as xdg-user-dirs writes it: "$HOME" and what follows it, or
// an absolute path; a backslash keeps the character after it. The last such line counts.
std::optional<fs::path> configured_download_folder(const fs::path& user_dirs, const fs::path& home) {
    const auto bytes = read_file(user_dirs, kUserDirsMaxBytes, FileKind::regular_only);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::optional<fs::path> found;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline gives npos, which min cuts down to the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = trim_white_space(text.substr(start, end - start));
        start = end + 1;
        constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
        if (!line.starts_with(kKey)) continue;
        line = trim_white_space(line.substr(kKey.size()));
        // Drops a longer key that merely begins the same, such as XDG_DOWNLOAD_DIR_2.
        if (!line.starts_with('=')) continue;
        line = trim_white_space(line.substr(1));
        if (!line.starts_with('"')) continue;
        std::string value;
        bool closed = false;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // Stepping over the backslash keeps an escaped quote from closing the value:
            // "$HOME/a\"b" reads as $HOME/a"b.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed) continue;
        if (value == "$HOME" || value == "$HOME/") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            // Cuts the 6 characters of `$HOME/`: with /home/u as home, `$HOME/Saved` becomes
            // /home/u/Saved.
            found = home / value.substr(6);
        } else if (value.starts_with('/')) {
            found = fs::path(value);
        }
    }
    return found;
}

// The page's name without any folder in it; a name that is none becomes "download".
std::string file_name_of(std::string_view suggested) {
    // `a/b.txt` gives b.txt, while `a/` gives an empty name and so the fallback.
    std::string name = fs::path(std::string(suggested)).filename().string();
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

// "name.ext", then "name (1).ext", "name (2).ext", …
fs::path numbered(const fs::path& folder, const fs::path& name, int n) {
    // Only the last extension counts: a.tar.gz with n = 1 becomes "a.tar (1).gz".
    if (n == 0) return folder / name;
    return folder / (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
}

// A rename that fails with EEXIST rather than replace a file; where the file system has no such
// rename, a hard link and an unlink do the same.
int move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL means the file system lacks the flag and ENOSYS that the kernel lacks the call; other
    // errors, EEXIST among them, go to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link() also fails with EEXIST on a taken name, so the numbering works the same on this path.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::optional<fs::path> download_folder(const KnownFolders& folders) {
    if (!folders.home) return std::nullopt;
    if (folders.config) {
        const auto configured = configured_download_folder(*folders.config / "user-dirs.dirs", *folders.home);
        if (configured && is_folder(*configured)) return configured;
    }
    if (const auto downloads = *folders.home / "Downloads"; is_folder(downloads)) return downloads;
    return folders.home;
}

Result<PrivateDownload> begin_private_download(const fs::path& folder, std::string_view suggested_name) {
    // mkdtemp makes the folder 0700 whatever the umask.
    std::string pattern = (folder / ".brimel-download-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return fail("could not create a download folder in " + folder.string() + ": " + errno_text(errno));
    // mkdtemp has replaced the X's in `pattern` itself, so it now holds the real path.
    const fs::path staging(pattern);
    return PrivateDownload{staging, staging / file_name_of(suggested_name), folder};
}

Result<fs::path> finish_private_download(const PrivateDownload& download) {
    // The mode is set before the move, so the file never appears in the download folder with wider
    // permissions.
    TRY(make_private_file(download.staged_file));
    const fs::path name = download.staged_file.filename();
    for (int n = 0;; ++n) {
        const fs::path target = numbered(download.folder, name, n);
        const int err = move_without_replacing(download.staged_file, target);
        // The move itself finds out whether the name is free, leaving no gap between a check and
        // the rename. Numbers 0 to 10000 are tried before EEXIST is reported as a failure.
        if (err == EEXIST && n < 10'000) continue;
        if (err != 0) return fail("could not move the download to " + target.string() + ": " + errno_text(err));
        std::error_code ignored;
        // The file is already in place, so a staging folder that cannot be removed does not turn
        // success into an error.
        fs::remove(download.staging, ignored);
        return target;
    }
}

void abandon_private_download(const PrivateDownload& download) {
    std::error_code ignored;
    fs::remove_all(download.staging, ignored);
}

}  // namespace brimel::platform
