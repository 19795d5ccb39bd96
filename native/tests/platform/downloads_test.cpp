// Where the page's downloads are saved and that they reach it readable by their owner only.
#include "platform/downloads.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace brimel::platform {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

// A failed stat leaves the zeroed struct, so the answer is 0 and the caller's comparison fails
// too. The mask drops the file type but keeps the setuid, setgid and sticky bits, so an unexpected
// one of these also breaks an exact match.
mode_t mode_of(const fs::path& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each row builds its own home and configuration folders, then asks for the download folder. A
// configured folder is used only if it exists; otherwise the choice falls to Downloads, then to
// home.
TEST(DownloadFolder, TheDesktopsFolderElseDownloadsWhenItExistsElseHome) {
    struct Case {
        const char* what;
        std::optional<std::string> user_dirs;  // the file's text; none: no such file
        std::vector<std::string> folders;      // made below the home folder
        std::string chosen;                    // below the home folder; "" is the home folder
    };
    // In the row with the commented line, a, b and c all exist. The answer Downloads therefore
    // shows that the three lines were rejected for their form and not because their folders were
    // missing.
    const std::vector<Case> cases = {
        {"the desktop's folder, below home", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
         {"Téléchargements", "Downloads"}, "Téléchargements"},
        {"the desktop's folder, absolute", "XDG_DOWNLOAD_DIR=\"<home>/elsewhere/dl\"\n", {"elsewhere/dl", "Downloads"},
         "elsewhere/dl"},
        {"blanks around = and an escaped character", "  XDG_DOWNLOAD_DIR = \"$HOME/My\\ Files\"", {"My Files"},
         "My Files"},
        {"the last line counts", "XDG_DOWNLOAD_DIR=\"$HOME/old\"\nXDG_DOWNLOAD_DIR=\"$HOME/new\"\n", {"old", "new"}, "new"},
        {"$HOME/ names the home folder itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", {"Downloads"}, ""},
        {"no user-dirs.dirs, ~/Downloads exists", std::nullopt, {"Downloads"}, "Downloads"},
        {"no user-dirs.dirs and no ~/Downloads", std::nullopt, {}, ""},
        {"a configured folder that is missing", "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n", {"Downloads"}, "Downloads"},
        {"a commented line, an unquoted value, a relative path",
         "# XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=$HOME/b\nXDG_DOWNLOAD_DIR=\"c\"\n", {"a", "b", "c", "Downloads"},
         "Downloads"},
        {"only other folders configured", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", {"Music"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for every row, so that a folder made for one case cannot satisfy the
        // fallback of another.
        TempDir dir;
        const fs::path home = dir.path() / "home";
        const fs::path config = dir.path() / "config";
        fs::create_directories(home);
        for (const auto& folder : c.folders) fs::create_directories(home / folder);
        if (c.user_dirs) {
            std::string text = *c.user_dirs;
            // The absolute path is known only at run time, so the six characters of the marker are
            // swapped for the real home folder here.
            if (const auto at = text.find("<home>"); at != std::string::npos) text.replace(at, 6, home.string());
            write_file(config / "user-dirs.dirs", text);
        }
        KnownFolders folders;
        folders.home = home;
        folders.config = config;
        // The empty case is kept apart because home / "" would end in a separator, and such a path
        // does not compare equal to home.
        EXPECT_EQ(download_folder(folders), c.chosen.empty() ? home : home / c.chosen);
    }
    // With no home folder known there is nothing to fall back on, so the answer is no folder at
    // all.
    EXPECT_EQ(download_folder(KnownFolders{}), std::nullopt);
}

// As the web view writes: a file of the usual mode under the umask of the day.
void write_as_the_web_view(const fs::path& path, const std::string& bytes) {
    write_file(path, bytes);
    // The mode is set outright so that the umask of the test run has no say. It is looser than
    // 0600 on purpose: the later check passes only if finishing the download tightens it.
    fs::permissions(path, fs::perms(0644));
}

// Every download goes through the same steps: begin makes a staging directory, the bytes are
// written to the staged file, and finish moves it out under a free name.
TEST(PrivateDownload, TheWholeFileMovesIntoTheFolderWithMode0600AndReplacesNothing) {
    TempDir dir;
    const fs::path folder = dir.path() / "Downloads";
    fs::create_directories(folder);
    // This file already holds the first name, so the first download has to step aside to " (1)"
    // and the second to " (2)".
    write_file(folder / "brimel-export-1.json", "the user's own file");

    // The third name tries to climb out of the folder; only its last part, bundle.brimel, may
    // survive.
    const std::vector<std::pair<std::string, std::string>> downloads = {
        {"brimel-export-1.json", "{\"clips\":[1]}"},
        {"brimel-export-1.json", "{\"clips\":[2]}"},
        {"../../outside/bundle.brimel", "PK\x03\x04"},
    };
    for (const auto& [name, bytes] : downloads) {
        const auto download = begin_private_download(folder, name);
        ASSERT_TRUE(download) << download.error();
        // Staging inside the destination keeps both on one filesystem, where a finished file can
        // be moved by a plain rename.
        EXPECT_EQ(download->staging.parent_path(), folder);
        EXPECT_EQ(mode_of(download->staging), 0700u) << "no one else reaches the file while it is written";
        write_as_the_web_view(download->staged_file, bytes);

        const auto saved = finish_private_download(*download);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->parent_path(), folder);
        EXPECT_EQ(mode_of(*saved), 0600u) << *saved;
        EXPECT_EQ(read_file(*saved), bytes);
    }
    // The exact set also proves that no staging directory is left: one earlier file and three
    // downloads make four names.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"brimel-export-1.json", "brimel-export-1 (1).json",
                                                       "brimel-export-1 (2).json", "bundle.brimel"}));
    EXPECT_EQ(read_file(folder / "brimel-export-1.json"), "the user's own file");
    EXPECT_EQ(read_file(folder / "brimel-export-1 (2).json"), "{\"clips\":[2]}");
}

TEST(PrivateDownload, AnAbandonedDownloadLeavesNothing) {
    TempDir dir;
    const auto download = begin_private_download(dir.path(), "brimel-20240101-000000.brimel");
    ASSERT_TRUE(download) << download.error();
    write_as_the_web_view(download->staged_file, "partial");
    abandon_private_download(*download);
    // Neither the partial file nor its staging directory may remain.
    EXPECT_TRUE(names_in(dir.path()).empty());

    // A missing target folder is reported as an error and is not created on the way.
    EXPECT_FALSE(begin_private_download(dir.path() / "missing", "x.json"));
}

}  // namespace
}  // namespace brimel::platform
