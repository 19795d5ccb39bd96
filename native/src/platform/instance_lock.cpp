/*
 * Opens the lock file, asks for the lock without waiting, and moves the locked descriptor into the
 * returned InstanceLock.
 */
#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace brimel::platform {

namespace {

std::unexpected<LockRefusal> refused(bool held_elsewhere, std::string text) {
    return std::unexpected(LockRefusal{held_elsewhere, std::move(text)});
}

}  // namespace

Result<InstanceLock, LockRefusal> InstanceLock::take(const std::filesystem::path& file) {
    UniqueFd fd;
    do {
        // With O_NOFOLLOW a symbolic link in the file's place makes the open fail.
        fd.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    } while (!fd.ok() && errno == EINTR);
    if (!fd.ok()) return refused(false, "could not open " + file.string() + ": " + errno_text(errno));
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return InstanceLock(std::move(fd));
    // flock belongs to the open file, not the process, so a second take within this program is
    // refused here as well.
    if (errno == EWOULDBLOCK) return refused(true, file.string() + " is locked by another process");
    return refused(false, "could not lock " + file.string() + ": " + errno_text(errno));
}

}  // namespace brimel::platform
