// Files through the system's own calls: an owned descriptor, a bounded whole-file read, and a
// write that replaces a file in one step, so that a crash leaves either the old or the new file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace brimel {

// The system's description of an errno value, such as "No such file or directory".
std::string errno_text(int err);

// The one owner of a file descriptor: it is closed when the owner goes, unless released first.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool ok() const noexcept { return fd_ >= 0; }
    // Hands the descriptor over; the owner is empty afterwards.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (an error of that close is not seen) and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// The file's bytes. The error is the system's text of the failed call, or says that the file
// holds more than `max` bytes; a file that never ends (a device, a pipe) stops there too.
//
// With `regular_only`, whatever is not a plain file is refused without waiting on it (a pipe
// without a writer would block the reader for ever) and a symbolic link is not followed.
enum class FileKind { any, regular_only };
Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path, size_t max,
                                       FileKind kind = FileKind::any);

// Where write_file_atomically stopped. At SyncFolder the file at the path already holds the new
// bytes; at every other step it is as it was.
enum class WriteStep { Create, Chmod, Write, Sync, Rename, SyncFolder };

struct WriteFailure {
    WriteStep step;
    int error;  // the errno of the failed call
};

using WriteStatus = Result<void, WriteFailure>;

// Whether a failed sync of the folder after the rename counts as a failure of the write.
enum class FolderSync { Required, BestEffort };

// Writes `bytes` to a new temporary file beside `path` (created exclusively, no link followed),
// gives it exactly `mode` whatever the umask, flushes it to disk and renames it over `path`; then
// flushes the folder, which makes the rename survive a crash. A failure removes the temporary file.
WriteStatus write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode,
                                  FolderSync folder_sync = FolderSync::Required);

inline WriteStatus write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode,
                                         FolderSync folder_sync = FolderSync::Required) {
    return write_file_atomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), mode,
                                 folder_sync);
}

// Removes the temporary files that writes of `path` by write_file_atomically left behind when
// they never reached their rename (the process was killed or crashed meanwhile): the regular files
// beside it named as its temporary files are. Only for a file that no other process may be writing
// at the same moment. Answers how many it removed; what cannot be removed stays, unsaid.
size_t remove_unfinished_writes(const std::filesystem::path& path);

// Creates each missing folder on the way to `dir`, `dir` included, with mode 0700; a folder that
// exists already is left as it is (for a folder shared with other programs).
Status create_private_folders(const std::filesystem::path& dir);

// Makes `dir` a folder only its owner can enter: each missing folder on the way is created 0700,
// and `dir` itself is set to 0700 when it exists with wider modes (folders above it are left as
// they are).
Status make_private_folder(const std::filesystem::path& dir);

// Creates `path` empty when absent, and gives it mode 0600 whether new or not, so that what is
// written into it later is never readable by others.
Status make_private_file(const std::filesystem::path& path);

}  // namespace brimel
