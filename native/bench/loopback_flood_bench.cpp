// The loopback API under a keep-alive flood: 1,030 connections, more than the server has slots,
// each sending GET /stats without the secret every 3 s; one dropped connects again at once and
// sends its next request at its next turn. Meanwhile a client with the secret asks GET /stats on a
// new connection, one try after the other: the time until its answer (p50/p95/max). A try not
// answered within 10 s counts as unanswered; after three of them the bench stops trying.
// Arguments: tries (default 50).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_loopback.hpp"

namespace brimel {
namespace {

using namespace bench;
using namespace std::chrono_literals;

constexpr size_t kFlooders = 1030;
constexpr auto kEvery = 3s;

class Flood {
public:
    explicit Flood(int port) : port_(port), flooders_(kFlooders) {
        // Their turns spread over the first period, as independent clients' would be.
        const auto start = Clock::now();
        for (size_t i = 0; i < flooders_.size(); ++i)
            flooders_[i].next = start + std::chrono::duration_cast<Clock::duration>(kEvery * i / flooders_.size());
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() {
        done_ = true;
        thread_.join();
        for (const auto& f : flooders_)
            if (f.fd >= 0) ::close(f.fd);
    }
    // True once every flooder has sent a request.
    bool all_sent() const { return started_ == flooders_.size(); }
    size_t refused() const { return refused_; }
    size_t other_answers() const { return other_answers_; }
    size_t reconnects() const { return reconnects_; }

private:
    struct Flooder {
        int fd = -1;
        Clock::time_point next;
        bool sent_once = false;
    };

    void drop(Flooder& f) {
        ::close(f.fd);
        f.fd = -1;
        ++reconnects_;
    }

    void run() {
        const std::string request = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<pollfd> polls;
        while (!done_) {
            const auto now = Clock::now();
            for (auto& f : flooders_) {
                if (f.fd < 0) f.fd = start_connect(port_);
                if (f.fd < 0 || now < f.next) continue;
                f.next += kEvery;
                if (::send(f.fd, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                    errno != ENOTCONN) {
                    drop(f);
                    continue;
                }
                if (!f.sent_once) ++started_;
                f.sent_once = true;
            }
            polls.clear();
            for (const auto& f : flooders_) polls.push_back({f.fd, POLLIN, 0});
            if (::poll(polls.data(), polls.size(), 10) <= 0) continue;
            for (size_t i = 0; i < flooders_.size(); ++i) {
                Flooder& f = flooders_[i];
                if (f.fd < 0 || !polls[i].revents) continue;
                char buffer[4096];
                const ssize_t n = ::recv(f.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n > 0) {
                    // The 401 is small: it comes in one piece.
                    const std::string_view answer(buffer, static_cast<size_t>(n));
                    if (answer.starts_with("HTTP/1.1 401")) ++refused_;
                    else if (answer.starts_with("HTTP/1.1 ")) ++other_answers_;
                } else if (n == 0 || errno != EAGAIN) {
                    drop(f);
                }
            }
        }
    }

    int port_;
    std::vector<Flooder> flooders_;
    std::atomic<bool> done_ = false;
    std::atomic<size_t> started_ = 0;
    std::atomic<size_t> refused_ = 0;
    std::atomic<size_t> other_answers_ = 0;
    std::atomic<size_t> reconnects_ = 0;
    std::thread thread_;
};

int run(int tries) {
    raise_file_limit();
    LoopbackBench bench("loopback-flood");
    const int port = bench.port();
    // The client's answer alone first: were it not 200, the flood would time nothing.
    if (answer_times({start_connect(port)}, Clock::now(), 10s)[0] < 0) die("GET /stats was not answered");

    Flood flood(port);
    const auto filling = Clock::now() + 30s;
    while (!flood.all_sent() && Clock::now() < filling) std::this_thread::sleep_for(10ms);
    if (!flood.all_sent()) die("the flood never had every connection send");
    std::this_thread::sleep_for(kEvery);  // a whole turn on every connection

    constexpr auto wait = 10s;
    std::vector<double> times;
    size_t unanswered = 0;
    while (times.size() < static_cast<size_t>(tries) && unanswered < 3) {
        const auto start = Clock::now();
        times.push_back(answer_times({start_connect(port)}, start, wait)[0]);
        if (times.back() < 0) ++unanswered;
    }
    const size_t refused = flood.refused();
    if (flood.other_answers() > 0) die("the flood was answered other than 401");
    report_times("GET /stats with the secret beside 1030 flooding connections", times, wait);
    std::printf("  (the flood was refused %zu times and connected again %zu times)\n", refused, flood.reconnects());
    return 0;
}

}  // namespace
}  // namespace brimel

int main(int argc, char** argv) {
    const int tries = argc > 1 ? std::atoi(argv[1]) : 50;
    return brimel::run(tries > 0 ? tries : 50);
}
