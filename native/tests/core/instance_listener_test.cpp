/*
 * Exercises the Unix socket through which a second start of the program asks the running one to
 * show its window. A listener with a counting callback plays the first program; the second is
 * either the real client function or a plain socket client that can send arbitrary bytes. The
 * tests follow a request from the socket to the callback and back as a reply, then cover refused
 * input, a silent client and a failing callback. They also cover the socket file's life: its mode,
 * a leftover from a dead process, its removal, a foreign file in its place and a very long path.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/instance_listener.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "util/file_io.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A listener whose window shows are counted; `show_fails` makes the show fail.
struct CountingListener {
    // Atomic, as are the failure switch below, because the callback need not run on the test's
    // thread.
    std::atomic<int> shows{0};
    std::atomic<bool> show_fails{false};
    // Declared last and therefore destroyed first, so the listener is gone before the counters its
    // callback uses. It stays null when listening failed.
    std::unique_ptr<InstanceListener> listener;

    explicit CountingListener(const fs::path& socket) {
        // The callback keeps a pointer to this object, which therefore has to stay at its address;
        // the atomic members already rule out copying and moving it.
        auto made = InstanceListener::listen(socket, [this]() -> Status {
            // Counts the attempt before the failure is decided, so a show that fails is counted
            // too.
            ++shows;
            if (show_fails) return fail("the main loop did not answer");
            return {};
        });
        EXPECT_TRUE(made) << made.error();
        if (made) listener = std::move(*made);
    }
};

// A plain client on a short path: connected, it sends `bytes`, ends its side and reads the
// answer to the end.
UniqueFd connect_raw(const fs::path& socket) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is left out of the copy, so the path always ends in a
    // NUL. A path that does not fit would be cut short, which is why this client is only for short
    // ones.
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << errno_text(errno);
    return fd;
}

std::string send_and_read(const fs::path& socket, std::string_view bytes) {
    UniqueFd fd = connect_raw(socket);
    // Without MSG_NOSIGNAL, a listener that has already closed its end would kill the whole test
    // program with SIGPIPE instead of failing this one check.
    EXPECT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd.get(), SHUT_WR);
    std::string answer;
    char buffer[64];
    // Reads until the peer closes or an error occurs. Both end the loop in the same way, so a
    // refusal comes back as an empty string whether the connection was closed or reset.
    for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    return answer;
}

TEST(InstanceListener, ASecondStartsRequestShowsTheWindow) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    CountingListener first(socket);

    EXPECT_TRUE(ask_running_instance_to_show(socket));
    EXPECT_TRUE(ask_running_instance_to_show(socket)) << "and again, for every start";
    EXPECT_EQ(first.shows, 2);

    struct stat st{};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask keeps only the permission bits, as st_mode also carries the file type checked
    // above.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its user may connect";
}

TEST(InstanceListener, AnythingButTheOneRequestIsRefusedWithoutAnAnswer) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    CountingListener first(socket);
    const std::string request(kShowWindowRequest);
    // These cases sit close around the valid request: too short, missing its last byte, different
    // in case, or valid but followed by more. The NUL case states its length of 17 (9 + 1 + 6 +
    // 1), because a string built from the bare literal would end at the NUL.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"the request cut short", request.substr(0, 4)},
        {"the request without its line end", request.substr(0, request.size() - 1)},
        {"the request in capitals", "SHOW-MAIN-WINDOW\n"},
        {"another word", "quit\n"},
        {"the request with more after it", request + "quit\n"},
        {"the request twice", request + request},
        {"a NUL inside", std::string("show-main\0window\n", 17)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send_and_read(socket, c.bytes), "") << c.what;
    }
    // Checked before the valid request is sent, so the single show counted at the end can only
    // belong to that one.
    EXPECT_EQ(first.shows, 0);
    EXPECT_EQ(send_and_read(socket, request), kWindowShownReply) << "the listener still serves";
    EXPECT_EQ(first.shows, 1);
}

TEST(InstanceListener, AClientThatSaysNothingDoesNotKeepTheNextOneWaiting) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    CountingListener first(socket);
    // Connected but neither sending nor closing. The descriptor lives until the end of the test,
    // so the connection is still open while the next client asks.
    UniqueFd silent = connect_raw(socket);
    // Kept waiting for good, the request would fail on the client's own time-out.
    const Status asked = ask_running_instance_to_show(socket);
    EXPECT_TRUE(asked) << asked.error();
    EXPECT_EQ(first.shows, 1);
}

TEST(InstanceListener, AWindowThatCannotBeShownIsNoSuccessForTheSecondStart) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    CountingListener first(socket);
    first.show_fails = true;
    // The reason of the failure goes to the first program's log, while the second start only
    // learns that no window was shown; capturing stderr lets the test check both sides.
    testing::internal::CaptureStderr();
    const Status asked = ask_running_instance_to_show(socket);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error(), "it did not show its window");
    EXPECT_NE(log.find("the main loop did not answer"), std::string::npos) << log;
}

TEST(InstanceListener, NobodyListeningIsAnErrorForTheSecondStart) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    EXPECT_FALSE(ask_running_instance_to_show(socket)) << "no socket at all";

    // A socket that a killed program left behind.
    { CountingListener ended(socket); }
    // The listener above has already removed its socket, so the path is free to bind again.
    // Binding creates the file, and closing the descriptor without unlinking leaves it there with
    // nobody behind it, as after a kill.
    UniqueFd left(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(left.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    left.reset();
    const Status asked = ask_running_instance_to_show(socket);
    ASSERT_FALSE(asked);
    // The file exists but nothing accepts on it, so connecting gives ECONNREFUSED, unlike the
    // first case, where there was no file.
    EXPECT_NE(asked.error().find("Connection refused"), std::string::npos) << asked.error();

    // The next program replaces it.
    CountingListener next(socket);
    EXPECT_TRUE(ask_running_instance_to_show(socket));
    EXPECT_EQ(next.shows, 1);
}

TEST(InstanceListener, RemovesItsSocketWhenItStops) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    { CountingListener first(socket); }
    // symlink_status looks at the entry itself, so even a dangling link left at this path would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST(InstanceListener, AFileOfAnotherKindAtItsPlaceIsLeftAlone) {
    TempDir dir;
    const fs::path socket = dir.path() / kInstanceSocketFileName;
    // An ordinary file, unlike the dead socket above, may be someone's data: listening has to fail
    // instead of replacing it.
    test::write_file(socket, "kept");
    auto made = InstanceListener::listen(socket, [] { return Status{}; });
    ASSERT_FALSE(made);
    EXPECT_EQ(test::read_file(socket), "kept");
}

// A data folder deep enough that its socket's path is longer than an address holds (108 bytes).
TEST(InstanceListener, ServesAtAPathLongerThanASocketAddress) {
    TempDir dir;
    const fs::path folder = dir.path() / std::string(60, 'a') / std::string(60, 'b');
    fs::create_directories(folder);
    const fs::path socket = folder / kInstanceSocketFileName;
    // Guards the test's premise. The two folder names with their separators already make 122
    // characters; if the path did fit, the test would pass without testing anything.
    ASSERT_GT(socket.string().size(), sizeof(sockaddr_un::sun_path));
    CountingListener first(socket);
    EXPECT_TRUE(fs::is_socket(socket)) << "the socket lies where asked";
    EXPECT_TRUE(ask_running_instance_to_show(socket));
    EXPECT_EQ(first.shows, 1);
}

}  // namespace
}  // namespace brimel
