/*
 * Exercises reading and atomically writing files, descriptor ownership, clearing of leftover
 * temporary files and private folder creation on a real file system. Most tests are tables: a row
 * arranges files in a temporary folder, makes the call, then compares the answer, the bytes on
 * disk and the set of names left behind. Write results go through outcome(), so a failure is
 * compared by its step and the system's text together. The umask and the current folder belong to
 * the whole process, so tests that change them put them back.
 */
#include "util/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "support/files.hpp"
#include "support/restricted.hpp"
#include "support/temp_dir.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::TempDir;
using test::write_file;

const std::string kOld = "the old content";
// 3016 bytes in all, so a file size limit of half that, 1508, falls in the middle of the content
// and stops a write that has already begun.
const std::string kNew = std::string(3000, 'n') + " the new content";

// Keeps the set-id and sticky bits as well as the permissions, so a stray one fails a comparison.
// If stat fails, the failure is recorded and the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The step and the system's text of a failed write, or "written".
std::string outcome(const WriteStatus& written) {
    if (written) return "written";
    // Indexed by the numeric value of the error's step, so the names must stay in the order of its
    // enumerators. A step added there needs its name here at the same position, or the lookup
    // names the wrong step or runs past the end.
    static constexpr const char* kSteps[] = {"Create", "Chmod", "Write", "Sync", "Rename", "SyncFolder"};
    return std::string(kSteps[static_cast<int>(written.error().step)]) + ": " + errno_text(written.error().error);
}

// Asks for the descriptor's flags, which fails on a closed number and changes nothing on an open
// one. The answer is only about the number: if another open has reused it since, it counts as open
// again.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(ErrnoText, IsTheSystemsDescription) {
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(errno_text(EISDIR), "Is a directory");
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce) {
    // All three are opened before any is closed. The system hands out the lowest free number, so
    // an open in between could reuse a closed one and make is_open(first) true.
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
        UniqueFd owner(first);
        UniqueFd moved(std::move(owner));
        EXPECT_FALSE(owner.ok()) << "the moved-from owner holds nothing";
        EXPECT_EQ(moved.get(), first);
        // The temporary gives up its descriptor to the target and is then destroyed, so the check
        // that second is still open also shows that a moved-from owner closes nothing.
        moved = UniqueFd(second);
        EXPECT_FALSE(is_open(first)) << "taking another descriptor closes the one held";
        EXPECT_TRUE(is_open(second));

        UniqueFd released(third);
        // Releasing ends the ownership without closing, so the scope's end leaves third open and
        // the test has to close it itself.
        EXPECT_EQ(released.release(), third);
        EXPECT_FALSE(released.ok());
    }
    EXPECT_FALSE(is_open(second)) << "the owner's end closes it";
    EXPECT_TRUE(is_open(third)) << "a released descriptor is the caller's";
    ::close(third);
}

TEST(ReadFile, AnswersTheWholeFileUpToItsLimit) {
    TempDir dir;
    struct Case {
        const char* what;
        size_t size;
        size_t max;
        bool read;
    };
    // The limit is inclusive: 5 bytes pass under a limit of 5, 6 do not, and an empty file passes
    // under 0. The largest size_t is there because a limit computed as max + 1 would wrap to 0 and
    // refuse everything.
    const Case cases[] = {
        {"an empty file", 0, 0, true},
        {"exactly the limit", 5, 5, true},
        {"one byte over", 6, 5, false},
        {"several reads' worth", 200'001, 200'001, true},
        {"several reads' worth, one byte over", 200'001, 200'000, false},
        {"no limit to speak of", 5, std::numeric_limits<size_t>::max(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(c.size, '\0');
        // 31 is odd, so the pattern goes through all 256 byte values before it repeats. Zero bytes
        // and line ends are among them, which a read that treats the file as text would stop at or
        // change.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        const fs::path path = dir.path() / "file";
        write_file(path, bytes);
        const auto got = read_file(path, c.max);
        if (c.read) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(std::string(got->begin(), got->end()), bytes);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "the file holds more than " + std::to_string(c.max) + " bytes");
        }
    }
}

TEST(ReadFile, AFileWithoutEndOrThatCannotBeReadIsAnError) {
    TempDir dir;
    // This device never reports an end, so only the limit can stop the read. A size asked for
    // beforehand would not help, as a device has no meaningful one.
    const auto endless = read_file("/dev/zero", 1000);
    ASSERT_FALSE(endless) << "read " << endless->size() << " bytes";
    EXPECT_EQ(endless.error(), "the file holds more than 1000 bytes");

    const auto missing = read_file(dir.path() / "missing", 1000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    // Linux lets a folder be opened for reading and refuses the read itself, so checking the open
    // alone would miss this error.
    const auto folder = read_file(dir.path(), 1000);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory");
}

TEST(ReadFile, RegularOnlyRefusesAllButAPlainFileWithoutWaiting) {
    TempDir dir;
    const fs::path plain = dir.path() / "plain";
    std::ofstream(plain) << "abc";
    fs::create_symlink(plain, dir.path() / "link");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A plain
    // blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string error;  // empty: read
    };
    // The link points at the readable plain file, so its refusal is about the link itself and not
    // its target. The pipe and the device share one error, while a folder keeps its own.
    const std::vector<Case> cases = {
        {plain, ""},
        {dir.path() / "pipe", "Invalid argument"},
        {"/dev/zero", "Invalid argument"},
        {dir.path(), "Is a directory"},
        {dir.path() / "link", "Too many levels of symbolic links"},
        {dir.path() / "missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto got = read_file(c.path, 1000, FileKind::regular_only);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.path << ": " << got.error();
            EXPECT_EQ(std::string(got->begin(), got->end()), "abc");
        } else {
            ASSERT_FALSE(got) << c.path;
            EXPECT_EQ(got.error(), c.error) << c.path;
        }
    }
}

TEST(WriteFileAtomically, ReplacesTheFileWithExactlyTheModeWhateverTheUmask) {
    struct Case {
        const char* what;
        bool old_file;
        mode_t umask;
        mode_t mode;
    };
    // Each mode differs from what the umask alone would leave. Creating with 0644 under 077 gives
    // 0600, so the writer must set the mode explicitly; under umask 0 nothing is masked, and 0600
    // must still come out as asked.
    const Case cases[] = {
        {"a new file under a wide umask", false, 077, 0644},
        {"a new executable under a wide umask", false, 077, 0755},
        {"a file replaced under no umask", true, 0, 0600},
        {"a file replaced under a wide umask", true, 077, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path path = dir.path() / "data";
        const fs::path link = dir.path() / "link";
        if (c.old_file) {
            write_file(path, kOld);
            // A second name for the old file's inode. After a rename over "data" it still reads
            // the old content, whereas writing in place would change what both names show.
            fs::create_hard_link(path, link);
        }
        // Set only around the write and restored before the checks, since files made later in this
        // process would otherwise get the case's umask too.
        const mode_t old_umask = ::umask(c.umask);
        const auto written = write_file_atomically(path, kNew, c.mode);
        ::umask(old_umask);

        EXPECT_EQ(outcome(written), "written");
        EXPECT_EQ(test::read_file(path), kNew);
        EXPECT_EQ(mode_of(path), c.mode);
        if (c.old_file) {
            EXPECT_EQ(test::read_file(link), kOld) << "the old file is replaced, never rewritten";
            EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"data", "link"}));
        } else {
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"data"});
        }
    }
}

TEST(WriteFileAtomically, AFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        // Spoils the folder that holds the old file "data"; answers the path to write.
        std::function<fs::path(const fs::path& folder)> arrange;
        std::string expected;
        bool unprivileged = false;
        std::optional<rlim_t> size_limit = std::nullopt;
    };
    const Case cases[] = {
        {"a folder where the file belongs",
         [](const fs::path& folder) {
             // A file cannot be renamed over a folder, so this fails at the last moment, when the
             // temporary file is already complete and has to be removed.
             fs::remove(folder / "data");
             fs::create_directories(folder / "data" / "inside");
             return folder / "data";
         },
         "Rename: Is a directory"},
        {"a folder that does not exist", [](const fs::path& folder) { return folder / "none" / "data"; },
         "Create: No such file or directory"},
        {"a folder that is not writable",
         [](const fs::path& folder) {
             // Readable and searchable but without the write bit, so no entry can be created in
             // it. Root is not held back by permission bits, hence the unprivileged run.
             fs::permissions(folder, fs::perms(0555));
             return folder / "data";
         },
         "Create: Permission denied", true},
        {"a file size limit below the new content", [](const fs::path& folder) { return folder / "data"; },
         "Write: File too large", false, kNew.size() / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::permissions(dir.path(), fs::perms(0755));  // an unprivileged writer must reach the folder
        const fs::path folder = dir.path() / "folder";
        write_file(folder / "data", kOld);
        const fs::path path = c.arrange(folder);

        // The size limit lives only inside this call, so it is gone before the checks. It is built
        // only for a row that has one, and the result leaves as plain text.
        const auto attempt = [&] {
            std::optional<test::FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            return outcome(write_file_atomically(path, kNew, 0644));
        };
        const std::string result = c.unprivileged ? test::as_unprivileged(attempt) : attempt();
        // Removing entries from a folder needs its write bit, so the read-only case is undone
        // before the temporary folder is cleared.
        fs::permissions(folder, fs::perms(0755));

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(names_in(folder), std::set<std::string>{"data"}) << "no temporary file is left";
        // In the row where "data" was turned into a folder there is no old content to compare, so
        // its entry "inside" must have survived instead.
        if (fs::is_regular_file(folder / "data")) EXPECT_EQ(test::read_file(folder / "data"), kOld);
        else EXPECT_EQ(names_in(folder / "data"), std::set<std::string>{"inside"});
    }
}

TEST(WriteFileAtomically, AFileInTheCurrentFolderIsWrittenBesideIt) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // The bare name has an empty parent path, which must be taken as the current folder for the
    // temporary file to land beside its target.
    const auto written = write_file_atomically("data", kNew, 0600);
    fs::current_path(before);
    EXPECT_EQ(outcome(written), "written");
    EXPECT_EQ(test::read_file(dir.path() / "data"), kNew);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"data"});
}

TEST(RemoveUnfinishedWrites, RemovesWhatAWriteCutOffBeforeItsRenameLeftAndKeepsTheFile) {
    TempDir dir;
    const fs::path path = dir.path() / "data";
    write_file(path, kOld);
    // Past 1508 bytes the signal ends the writer at once, so it neither renames nor tidies up.
    // This differs from the failed write above, which gets an error back and removes its temporary
    // file.
    const int signal = test::run_cut_off_past_file_size(kNew.size() / 2, [&] { (void)write_file_atomically(path, kNew, 0600); });
    ASSERT_EQ(signal, SIGXFSZ) << "the write was cut off";
    ASSERT_EQ(names_in(dir.path()).size(), 2u) << "it left its temporary file";

    EXPECT_EQ(remove_unfinished_writes(path), 1u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"data"});
    EXPECT_EQ(test::read_file(path), kOld);
    EXPECT_EQ(remove_unfinished_writes(path), 0u);
}

TEST(RemoveUnfinishedWrites, TakesOnlyPlainFilesNamedAsTheWritesTemporaryFiles) {
    // A well-formed version 4 UUID: the third group starts with 4 and the fourth with 8. The rows
    // below spoil the name one trait at a time: letter case, version, ending, target name or
    // leading dot.
    const std::string uuid = "0b2bcb2e-b601-4555-820c-586530de0c96";
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const auto file = [](const fs::path& p) { write_file(p, "part"); };
    const Case cases[] = {
        {".data." + uuid, file, true},
        {".data." + std::string("0B2BCB2E-B601-4555-820C-586530DE0C96"), file, false},
        {".data.0b2bcb2e-b601-1555-820c-586530de0c96", file, false},  // not a version 4 UUID
        {".data." + uuid + ".old", file, false},
        {".data.tmp", file, false},
        {".other." + uuid, file, false},
        {"data." + uuid, file, false},
        {".data." + uuid, [](const fs::path& p) { fs::create_directories(p / "inside"); }, false},
        {".data." + uuid, [](const fs::path& p) { fs::create_symlink("elsewhere", p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.path() / "data", kOld);
        // The last two rows carry a matching name but are a folder and a dangling link, so the
        // name alone must not decide, and a link must be judged as itself, without following it.
        c.make(dir.path() / c.name);
        EXPECT_EQ(remove_unfinished_writes(dir.path() / "data"), c.removed ? 1u : 0u);
        const std::set<std::string> kept = {"data", c.name};
        EXPECT_EQ(names_in(dir.path()), c.removed ? std::set<std::string>{"data"} : kept);
    }
    TempDir dir;
    EXPECT_EQ(remove_unfinished_writes(dir.path() / "none" / "data"), 0u) << "a folder that does not exist";
}

TEST(PrivateFolders, NewFoldersAre0700AndOnlyMakePrivateFolderNarrowsAnExistingOne) {
    // Under this umask a folder created with default permissions comes out as 0755, so finding
    // 0700 shows that the mode was asked for.
    const test::ScopedUmask umask(022);
    struct Case {
        const char* name;
        std::function<Status(const fs::path&)> make;
        mode_t existing_after;  // of the folder that was there, 0755 before
    };
    const Case cases[] = {
        {"create_private_folders", create_private_folders, 0755},
        {"make_private_folder", make_private_folder, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both levels are missing, so the parent made on the way must be as private as the last
        // folder.
        const fs::path made = dir.path() / "a" / "b";
        ASSERT_TRUE(c.make(made));
        EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
        EXPECT_EQ(mode_of(made), 0700u);

        const fs::path found = dir.path() / "found";
        fs::create_directory(found);
        fs::permissions(found, fs::perms(0755));
        ASSERT_TRUE(c.make(found));
        EXPECT_EQ(mode_of(found), c.existing_after);

        write_file(dir.path() / "file", kOld);
        // A plain file stands where a parent folder is needed. The message names that file, the
        // part in the way, and not the longer path that was asked for.
        const auto refused = c.make(dir.path() / "file" / "below");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "could not create folder " + (dir.path() / "file").string() + ": " +
                                       errno_text(ENOTDIR));
    }
}

}  // namespace
}  // namespace brimel
