#include "clipboard/paste.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "util/file_io.hpp"

extern char** environ;

namespace brimel::clipboard {

namespace {

// The fallback's error output only feeds an error text; anything beyond this is read and dropped
// so that a chatty program never blocks on a full pipe.
constexpr size_t kMaxFallbackErrorBytes = 64 * 1024;

constexpr auto kClipboardSettlePause = std::chrono::milliseconds(200);

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one replacement per maximal ill-formed
// subpart (a truncated multi-byte character becomes a single U+FFFD).
std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) length = 3, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
        else if (lead == 0xED) length = 3, high = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) length = 4, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) length = 4, high = 0x8F;
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t taken = 1;
        while (taken < length && i + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
            if (!fits) break;
            ++taken;
        }
        if (taken == length) out.append(bytes.substr(i, length));
        else out += kReplacement;
        i += taken;
    }
    return out;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    bool ready = false;
    ~SpawnActions() {
        if (ready) posix_spawn_file_actions_destroy(&actions);
    }
};

// Reads the pipe to its end, keeping the first kMaxFallbackErrorBytes bytes.
std::string read_bounded(int fd) {
    std::string kept;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const size_t room = kMaxFallbackErrorBytes - kept.size();
        kept.append(chunk, std::min(room, static_cast<size_t>(n)));
    }
    return kept;
}

// Runs the fallback program (no shell) with its output discarded and its error output captured;
// success only when it exits with status 0.
Status run_fallback(const std::vector<std::string>& command) {
    if (command.empty()) return fail("paste fallback spawn: no program given");
    const std::string& program = command.front();

    int pipe_fds[2];
    // Close-on-exec, so that a child started meanwhile by another thread does not keep the write
    // end open; the dup2 below clears the flag on the child's own copy.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(program + " spawn: " + errno_text(errno));
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);

    SpawnActions spawn_actions;
    if (const int error = posix_spawn_file_actions_init(&spawn_actions.actions); error != 0)
        return fail(program + " spawn: " + errno_text(error));
    spawn_actions.ready = true;
    posix_spawn_file_actions_t* actions = &spawn_actions.actions;
    int error = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(actions, write_end.get(), STDERR_FILENO);
    if (error != 0) return fail(program + " spawn: " + errno_text(error));

    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    error = posix_spawnp(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
    if (error != 0) return fail(program + " spawn: " + errno_text(error));
    write_end.reset();

    const std::string error_output = read_bounded(read_end.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(program + " paste failed: " + utf8_lossy(error_output));
    }
    // A program ended by a signal did not paste either.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return fail(program + " paste failed: " + utf8_lossy(error_output));
}

// Ctrl+V through the simulator. The sender is dropped before this returns, which releases a
// Control key left down by a failed step.
Status send_keys(platform::Keyboard& keyboard) {
    auto opened = keyboard.open_sender();
    if (!opened) return fail("keyboard simulator start: " + opened.error());
    const std::unique_ptr<platform::KeySender> sender = std::move(*opened);
    if (auto down = sender->control_down(); !down) return fail("paste press: " + down.error());
    if (auto key = sender->key_click('v'); !key) return fail("paste key: " + key.error());
    if (auto up = sender->control_up(); !up) return fail("paste release: " + up.error());
    return {};
}

}  // namespace

Status send_paste_keystroke(platform::Keyboard& keyboard) {
    auto keys = send_keys(keyboard);
    if (keys) return {};
    auto fallback = run_fallback(keyboard.fallback_paste_command());
    if (fallback) return {};
    return fail(keys.error() + "; " + fallback.error());
}

Status set_clipboard_and_paste(AppHandle& app, const std::string& text) {
    TRY(app.clipboard().write_text(text));
    // The target application reads the clipboard when the keystroke arrives; give the write a
    // moment to reach it.
    std::this_thread::sleep_for(kClipboardSettlePause);
    return send_paste_keystroke(app.keyboard());
}

}  // namespace brimel::clipboard
