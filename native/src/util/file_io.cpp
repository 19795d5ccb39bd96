#include "util/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/uuid.hpp"

namespace brimel {

namespace fs = std::filesystem;

namespace {

// A name taken by someone else is tried again under another; a folder that refuses new files
// refuses them all, so a few tries are enough.
constexpr int kTempNameAttempts = 8;

// Writes everything or answers the errno of the failed write (0 when all went out).
int write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress and no error: it would loop forever
        done += static_cast<size_t>(n);
    }
    return 0;
}

fs::path folder_of(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// A temporary file of `path` is named this, followed by a new UUID.
std::string temporary_name_prefix(const fs::path& path) { return "." + path.filename().string() + "."; }

int sync_folder(const fs::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok() || ::fsync(fd.get()) != 0) return errno;
    return 0;
}

}  // namespace

std::string errno_text(int err) { return std::strerror(err); }

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

Result<std::vector<uint8_t>> read_file(const fs::path& path, size_t max, FileKind kind) {
    const int flags = O_RDONLY | O_CLOEXEC | (kind == FileKind::regular_only ? O_NONBLOCK | O_NOFOLLOW : 0);
    UniqueFd fd;
    do {
        fd.reset(::open(path.c_str(), flags));
    } while (!fd.ok() && errno == EINTR);
    if (!fd.ok()) return fail(errno_text(errno));
    const auto too_large = [&] { return fail("the file holds more than " + std::to_string(max) + " bytes"); };

    std::vector<uint8_t> bytes;
    struct stat info{};
    const bool known = ::fstat(fd.get(), &info) == 0;
    if (kind == FileKind::regular_only && !(known && S_ISREG(info.st_mode)))
        return fail(errno_text(known && S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    if (known && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<uintmax_t>(info.st_size) > max) return too_large();
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    // The size seen above is only a hint: the file may grow while it is read, and others have none.
    uint8_t chunk[64 * 1024];
    for (;;) {
        // One byte past `max` is asked for, so that a longer file shows.
        const size_t room = max - bytes.size();
        const ssize_t n = ::read(fd.get(), chunk, room < sizeof chunk ? room + 1 : sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_text(errno));
        if (n == 0) return bytes;
        if (static_cast<size_t>(n) > room) return too_large();
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

WriteStatus write_file_atomically(const fs::path& path, std::span<const uint8_t> bytes, mode_t mode,
                                  FolderSync folder_sync) {
    const fs::path folder = folder_of(path);
    fs::path temp;
    UniqueFd fd;
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < kTempNameAttempts; ++attempt) {
        temp = folder / (temporary_name_prefix(path) + new_uuid_v4());
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        error = fd.ok() ? 0 : errno;
    }
    // Not ours to remove: whatever stands at that name is someone else's.
    if (!fd.ok()) return std::unexpected(WriteFailure{WriteStep::Create, error});

    const auto abandon = [&](WriteStep step, int err) {
        fd.reset();
        ::unlink(temp.c_str());
        return std::unexpected(WriteFailure{step, err});
    };
    // The mode asked for at creation passes through the umask.
    if (::fchmod(fd.get(), mode) != 0) return abandon(WriteStep::Chmod, errno);
    if (const int err = write_all(fd.get(), bytes)) return abandon(WriteStep::Write, err);
    if (::fsync(fd.get()) != 0) return abandon(WriteStep::Sync, errno);
    // A close that fails may have lost written data (on network file systems).
    if (::close(fd.release()) != 0) return abandon(WriteStep::Write, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(WriteStep::Rename, errno);

    if (const int err = sync_folder(folder); err != 0 && folder_sync == FolderSync::Required)
        return std::unexpected(WriteFailure{WriteStep::SyncFolder, err});
    return {};
}

size_t remove_unfinished_writes(const fs::path& path) {
    const std::string prefix = temporary_name_prefix(path);
    size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder_of(path), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !is_uuid_v4(name.substr(prefix.size()))) continue;
        // The write creates a plain file and follows no link: anything else at such a name is not its own.
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

Status create_private_folders(const fs::path& dir) {
    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        int err = errno;
        struct stat st{};
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) err = ENOTDIR;
        return fail("could not create folder " + prefix.string() + ": " + errno_text(err));
    }
    return {};
}

Status make_private_folder(const fs::path& dir) {
    TRY(create_private_folders(dir));
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return fail("could not read folder " + dir.string() + ": " + errno_text(errno));
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return fail("could not make folder " + dir.string() + " private: " + errno_text(errno));
    return {};
}

Status make_private_file(const fs::path& path) {
    UniqueFd fd;
    do {
        fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    } while (!fd.ok() && errno == EINTR);
    if (!fd.ok()) return fail("could not open " + path.string() + ": " + errno_text(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail("could not read " + path.string() + ": " + errno_text(errno));
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
        return fail("could not make " + path.string() + " private: " + errno_text(errno));
    return {};
}

}  // namespace brimel
