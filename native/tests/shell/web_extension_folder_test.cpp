/*
 * Checks when web_extension_folder_beside accepts the extension folder next to a program. Each
 * case starts from a good layout on the real file system, spoils one thing through its change
 * function and then looks for a matching refusal, or for the folder's path when nothing is wrong.
 * Type, ownership and write permission are checked on both the folder and the library in it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell/web_extension_folder.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace brimel::shell {
namespace {

namespace fs = std::filesystem;

// Only has to differ from the user running the test; chown takes a bare number, so no such account
// need exist.
constexpr uid_t kOtherUser = 65534;

struct FolderCase {
    const char* what;
    // Changes the good layout (program, folder 0755, library 0644) into the case's.
    std::function<void(const fs::path& program_folder, const fs::path& folder, const fs::path& library)> change;
    const char* refusal;  // a piece of the error; empty when the folder is taken
};

TEST(WebExtensionFolder, TakesOnlyAFolderThatNoOneElseCouldHaveFilled) {
    // Without root the two ownership cases cannot be set up. They then leave the layout good and
    // expect the folder to be taken.
    const bool root = ::geteuid() == 0;
    const FolderCase cases[] = {
        {"the folder as the build makes it", [](auto&, auto&, auto&) {}, ""},
        {"an empty folder", [](auto&, auto&, auto& library) { fs::remove(library); }, ""},
        {"no folder", [](auto&, auto& folder, auto&) { fs::remove_all(folder); }, "No such file"},
        {"a file in the folder's place",
         [](auto&, auto& folder, auto&) {
             // The folder has to go first, as a file cannot be written where a directory stands.
             fs::remove_all(folder);
             test::write_file(folder, "");
         },
         "is not a folder"},
        {"a link to a good folder in the folder's place",
         [](auto& program_folder, auto& folder, auto&) {
             // The link leads to the good folder itself, merely moved, so being a link is the only
             // possible reason for the refusal.
             fs::rename(folder, program_folder / "elsewhere");
             fs::create_directory_symlink(program_folder / "elsewhere", folder);
         },
         "is not a folder"},
        {"a folder its group may write", [](auto&, auto& folder, auto&) { ::chmod(folder.c_str(), 0775); },
         "writable by others"},
        {"a folder anyone may write", [](auto&, auto& folder, auto&) { ::chmod(folder.c_str(), 0757); },
         "writable by others"},
        {"a library anyone may write", [](auto&, auto&, auto& library) { ::chmod(library.c_str(), 0646); },
         "writable by others"},
        {"a library that is a link",
         [](auto& program_folder, auto&, auto& library) {
             // The target is an ordinary file, so a check that followed the link would accept it.
             test::write_file(program_folder / "other.so", "");
             fs::remove(library);
             fs::create_symlink(program_folder / "other.so", library);
         },
         "is not a plain file"},
        // Only root can give a file away; another user's own would be refused the same way.
        {"a folder of another user",
         [root](auto&, auto& folder, auto&) {
             // The odd negation silences the warning about chown's unused result. If the call
             // failed, the expected refusal would not come and the case would fail.
             if (root) (void)!::chown(folder.c_str(), kOtherUser, kOtherUser);
         },
         root ? "belongs to another user" : ""},
        {"a library of another user",
         [root](auto&, auto&, auto& library) {
             if (root) (void)!::chown(library.c_str(), kOtherUser, kOtherUser);
         },
         root ? "belongs to another user" : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, because the changes delete, move and relabel things.
        test::TempDir temp;
        const fs::path program = temp.path() / "brimel";
        const fs::path folder = temp.path() / kWebExtensionFolderName;
        const fs::path library = folder / "libextension.so";
        test::write_file(program, "");
        // The modes are set by chmod after writing, so the user's umask cannot alter the starting
        // layout.
        test::write_file(library, "");
        ::chmod(folder.c_str(), 0755);
        ::chmod(library.c_str(), 0644);
        c.change(temp.path(), folder, library);

        const auto found = web_extension_folder_beside(program);
        if (*c.refusal == '\0') {
            ASSERT_TRUE(found) << found.error();
            EXPECT_EQ(*found, folder);
        } else {
            ASSERT_FALSE(found);
            // Only a piece of the message is looked for, which leaves the wording around it free
            // to change.
            EXPECT_NE(found.error().find(c.refusal), std::string::npos) << found.error();
        }
    }
}

}  // namespace
}  // namespace brimel::shell
