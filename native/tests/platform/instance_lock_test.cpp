/*
 * Checks that a lock file admits one holder at a time, within a process and between processes, and
 * that the lock ends with its holder. The tests take a lock and try the same path again, reading
 * the result from a grant or from the refusal, whose held_elsewhere flag tells another holder from
 * a plain failure. Two tests fork a child and wait on a pipe until it has reached the state in
 * question, since the outcome would otherwise depend on timing. They then kill and reap the child.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/instance_lock.hpp"
#include "support/temp_dir.hpp"

namespace brimel::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

fs::path lock_in(const fs::path& folder) { return folder / kInstanceLockFileName; }

// The refusal of a second take of `file`, which must be refused.
LockRefusal refusal_of(const fs::path& file) {
    // The second take comes from the same process in some tests, so the lock must also exclude its
    // own process; a POSIX record lock would be granted here. A lock granted by mistake is
    // released on return.
    auto second = InstanceLock::take(file);
    EXPECT_FALSE(second) << "a second lock was granted";
    return second ? LockRefusal{} : second.error();
}

TEST(InstanceLock, OneHolderAFolderWhileOtherFoldersStayFree) {
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    // Kept in a variable so that the lock lasts through the refusal below; a temporary would
    // release it at once.
    auto first = InstanceLock::take(lock_in(dir.path() / "a"));
    ASSERT_TRUE(first) << first.error().text;

    const LockRefusal refused = refusal_of(lock_in(dir.path() / "a"));
    EXPECT_TRUE(refused.held_elsewhere) << refused.text;
    EXPECT_TRUE(InstanceLock::take(lock_in(dir.path() / "b"))) << "another folder has a lock of its own";

    struct stat st{};
    ASSERT_EQ(::stat(lock_in(dir.path() / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(InstanceLock, ReleasedWhenItsHolderGoes) {
    TempDir dir;
    {
        auto first = InstanceLock::take(lock_in(dir.path()));
        ASSERT_TRUE(first);
    }
    auto again = InstanceLock::take(lock_in(dir.path()));
    EXPECT_TRUE(again) << "the file left behind stops nobody";
}

// A killed holder: the system drops its lock with its process.
TEST(InstanceLock, GoesWithAKilledProcess) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = InstanceLock::take(lock_in(dir.path()));
        const char byte = held ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        // The child never leaves this loop, so no destructor releases the lock and only the kill
        // can end it.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has tried the lock. With the parent's write end closed, a child that
    // dies early gives a read of 0 and a failure, not a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(refusal_of(lock_in(dir.path())).held_elsewhere);

    ::kill(child, SIGKILL);
    // The kill takes effect in its own time; once the child is reaped its descriptors are closed,
    // so the next take cannot race with its exit.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(InstanceLock::take(lock_in(dir.path())));
}

// The programs the holder starts (the web engine's processes) must not keep the lock after it.
TEST(InstanceLock, NotKeptByTheProgramsItsHolderStarts) {
    TempDir dir;
    // An optional, so that the lock can be dropped by reset while the started program is still
    // running.
    std::optional<InstanceLock> held;
    {
        auto taken = InstanceLock::take(lock_in(dir.path()));
        ASSERT_TRUE(taken);
        held.emplace(std::move(*taken));
    }
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(started[1], STDOUT_FILENO);
        // It speaks only once the exec is done, so what it holds then is what it inherited.
        ::execl("/bin/sh", "sh", "-c", "echo started; exec sleep 30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    held.reset();
    // Stored first and checked last, so the child is killed and reaped even when the lock was not
    // free.
    const bool free_again = InstanceLock::take(lock_in(dir.path())).has_value();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(free_again) << "the started program holds the lock";
}

// The parent folder does not exist, so the file cannot be created and the refusal carries the
// system's error text.
TEST(InstanceLock, AFileThatCannotBeMadeIsAFailureNotAnotherHolder) {
    TempDir dir;
    const LockRefusal refused = refusal_of(dir.path() / "missing" / kInstanceLockFileName);
    EXPECT_FALSE(refused.held_elsewhere);
    EXPECT_NE(refused.text.find("No such file or directory"), std::string::npos) << refused.text;
}

}  // namespace
}  // namespace brimel::platform
