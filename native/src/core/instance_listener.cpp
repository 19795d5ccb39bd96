/*
 * Lets a second start of the program ask the running one, over a Unix stream socket, to show its
 * window. The running side polls the socket on its own thread, checks the client's user, reads one
 * exact request, calls the show function and replies. The asking side connects, sends the request
 * and reads until the other end closes. An eventfd wakes the thread out of its waits when the
 * listener is destroyed, and the socket file is removed after the thread has ended.
 */
#include "core/instance_listener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "util/file_io.hpp"

namespace brimel {

namespace fs = std::filesystem;

namespace {

// How long the listener waits for a connected client's request, and a second start for the
// answer: the show runs on the desktop's main loop, which may be busy for a moment.
constexpr std::chrono::milliseconds kRequestWait{1000};
constexpr std::chrono::seconds kAnswerWait{5};
constexpr int kBacklog = 4;

// A socket's address whatever the length of its path: a path longer than sun_path holds is
// reached through a descriptor of its folder (/proc/self/fd/N/name), kept as long as the address.
struct SocketAddress {
    // Zeroed, so the bytes of sun_path behind the name are defined.
    sockaddr_un addr{};
    socklen_t length = 0;
    UniqueFd folder;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

// The result must stay alive until bind or connect has used it: the /proc/self/fd form resolves
// only while the folder's descriptor is open.
Result<SocketAddress> socket_address(const fs::path& socket) {
    SocketAddress a;
    a.addr.sun_family = AF_UNIX;
    std::string name = socket.string();
    // The terminating zero must fit too. On Linux sun_path holds 108 bytes, so a path of 107 is
    // used directly and one of 108 goes through the folder.
    if (name.size() >= sizeof a.addr.sun_path) {
        const fs::path folder = socket.has_parent_path() ? socket.parent_path() : fs::path(".");
        a.folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!a.folder.ok()) return fail("could not open folder " + folder.string() + ": " + errno_text(errno));
        name = "/proc/self/fd/" + std::to_string(a.folder.get()) + "/" + socket.filename().string();
        // The file name can still be too long. With descriptor 7 the prefix takes 16 bytes, which
        // leaves 91 for the name.
        if (name.size() >= sizeof a.addr.sun_path) return fail("socket name too long: " + socket.filename().string());
    }
    std::memcpy(a.addr.sun_path, name.c_str(), name.size() + 1);
    // Counts the bytes before sun_path, the name and its zero: with a 2-byte family field, the
    // relative name brimel.sock gives 2 + 11 + 1 = 14.
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    return a;
}

// Whether the process at the other end runs as this program's user.
bool peer_is_same_user(int fd) {
    // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
    // as another user.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

// Lives on the heap so that its address stays the same while the thread uses it, whoever holds the
// unique_ptr.
struct InstanceListener::Impl {
    fs::path path;
    UniqueFd listening;
    UniqueFd wake;  // an eventfd: written once, when the listener is to stop
    std::function<Status()> show;
    // Declared last, so it would be joined before the members it uses are destroyed.
    std::jthread thread;

    // Ends on a wake-up or on a poll error other than an interruption. After a poll error the
    // socket file stays until the destructor runs, but requests are no longer served.
    void run() {
        for (;;) {
            pollfd fds[] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                std::fprintf(stderr, "[app] stopped listening for second starts: %s\n", errno_text(errno).c_str());
                return;
            }
            // Checked before the socket, so a stop wins over a client that is already waiting.
            if (fds[1].revents != 0) return;
            // Non-blocking: a client gone between the poll and the accept leaves nothing to wait for.
            UniqueFd client(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (client.ok()) serve(client.get());
        }
    }

    // One client at a time: a second start asks once and waits, so there is never a queue.
    void serve(int client) {
        // A refused client gets no reply; run then closes the connection, which the asking side
        // reads as a failure.
        if (!peer_is_same_user(client) || !read_request(client)) return;
        if (auto shown = show(); !shown) {
            std::fprintf(stderr, "[app] a second start asked for the window, which could not be shown: %s\n",
                         shown.error().c_str());
            return;
        }
        (void)::send(client, kWindowShownReply.data(), kWindowShownReply.size(), MSG_NOSIGNAL);
    }

    // The request byte for byte: anything else, anything more, or nothing complete within the
    // wait is refused.
    bool read_request(int client) {
        std::string got;
        // One deadline for the whole request, so a client that sends a byte at a time cannot
        // stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
        while (got.size() < kShowWindowRequest.size()) {
            // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait too early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fds[] = {{client, POLLIN, 0}, {wake.get(), POLLIN, 0}};
            const int n = ::poll(fds, 2, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            // Zero means that the time ran out. A wake-up also ends the read, so the destructor
            // need not wait for a slow client.
            if (n <= 0 || fds[1].revents != 0) return false;
            char buffer[kShowWindowRequest.size() + 1];
            // The request has 17 bytes and the buffer 18. With 10 already read, at most 8 more are
            // taken, so got never exceeds 18, and an 18th byte fails the prefix check below.
            const ssize_t r = ::recv(client, buffer, sizeof buffer - got.size(), 0);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (r <= 0) return false;
            got.append(buffer, static_cast<size_t>(r));
            // A partial request such as "show" goes on waiting, while "shut" is refused at once.
            if (!kShowWindowRequest.starts_with(got)) return false;
        }
        char extra;
        // Peeks for a byte beyond the request without waiting. Nothing there yet, or a client that
        // has finished sending, is accepted.
        return ::recv(client, &extra, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
};

InstanceListener::InstanceListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Waits for a show call in progress, so it must not run on a thread that show is waiting for, nor
// on the listener's own thread.
InstanceListener::~InstanceListener() {
    // An eventfd takes an 8-byte count. Nothing reads it back, so it stays readable and ends both
    // the request wait and the main poll.
    const uint64_t one = 1;
    (void)!::write(impl_->wake.get(), &one, sizeof one);
    impl_->thread.join();
    ::unlink(impl_->path.c_str());
}

Result<std::unique_ptr<InstanceListener>> InstanceListener::listen(const fs::path& socket,
                                                                   std::function<Status()> show) {
    auto address = TRY(socket_address(socket));
    struct stat st{};
    // lstat does not follow links, so a symbolic link at this path is refused as not a socket. An
    // old socket has to go first, because bind fails on an existing name.
    if (::lstat(socket.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(socket.string() + " is not a socket");
        if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
            return fail("could not remove the old socket " + socket.string() + ": " + errno_text(errno));
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.ok()) return fail("could not make a socket: " + errno_text(errno));
    if (::bind(fd.get(), address.get(), address.length) != 0)
        return fail("could not listen at " + socket.string() + ": " + errno_text(errno));
    // The folder is private already; the socket is too, whatever the umask made of it.
    if (::chmod(socket.c_str(), 0600) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int err = errno;
        ::unlink(socket.c_str());
        return fail("could not listen at " + socket.string() + ": " + errno_text(err));
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.ok()) {
        const int err = errno;
        ::unlink(socket.c_str());
        return fail("could not make the listener's wake-up: " + errno_text(err));
    }
    auto impl = std::make_unique<Impl>();
    impl->path = socket;
    impl->listening = std::move(fd);
    impl->wake = std::move(wake);
    impl->show = std::move(show);
    // Started last, when every member that run uses is in place. The destructor joins the thread
    // before impl_ is freed, so the raw pointer stays valid.
    impl->thread = std::jthread([raw = impl.get()] { raw->run(); });
    return std::unique_ptr<InstanceListener>(new InstanceListener(std::move(impl)));
}

Status ask_running_instance_to_show(const fs::path& socket) {
    const auto address = TRY(socket_address(socket));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.ok()) return fail("could not make a socket: " + errno_text(errno));
    // Bounds each single send and receive, not the exchange as a whole.
    const timeval wait{static_cast<time_t>(kAnswerWait.count()), 0};
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(fd.get(), address.get(), address.length) != 0)
        return fail("could not reach it at " + socket.string() + ": " + errno_text(errno));
    if (!peer_is_same_user(fd.get())) return fail(socket.string() + " is served by another user");
    if (::send(fd.get(), kShowWindowRequest.data(), kShowWindowRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kShowWindowRequest.size()))
        return fail("could not ask it at " + socket.string() + ": " + errno_text(errno));
    std::string reply;
    char buffer[kWindowShownReply.size() + 1];
    // Reads until the other end closes, even after the full 6-byte reply, so that a longer answer
    // is noticed: a 7th byte ends the loop and fails the comparison below.
    while (reply.size() <= kWindowShownReply.size()) {
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return fail("it did not answer within " + std::to_string(kAnswerWait.count()) + " s");
        if (n < 0) return fail("its answer could not be read: " + errno_text(errno));
        if (n == 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    // An empty reply ends up here too, as when show failed and the listener closed without
    // answering.
    if (reply != kWindowShownReply) return fail("it did not show its window");
    return {};
}

}  // namespace brimel
