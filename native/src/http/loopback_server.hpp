// The loopback API's server: HTTP/1.1 on 127.0.0.1 for the browser extension. Every request goes
// to the routes' own dispatch on its raw target.
#pragma once

#include <cstddef>
#include <memory>

#include "util/result.hpp"

namespace brimel {
class AppHandle;
}

namespace brimel::http {

inline constexpr int kLoopbackPort = 47891;
// Connections open at once; past it the others wait in the listen backlog.
inline constexpr size_t kConnectionSlots = 1024;
// Requests one connection carries; the last of them is answered with `Connection: close`.
inline constexpr int kRequestsPerConnection = 100;

class LoopbackServer {
public:
    // Binds 127.0.0.1 on `port` (0: any free port) without SO_REUSEPORT, so that a second copy of
    // the program cannot share the port. The error is the socket's own text.
    static Result<std::unique_ptr<LoopbackServer>> bind(AppHandle& app, int port);
    ~LoopbackServer();

    int port() const;
    // Serves until stop(); connections are served side by side.
    void serve();
    void stop();

private:
    struct Impl;
    explicit LoopbackServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The start-up step: binds 127.0.0.1:47891, says so on standard error (or why not, and the program
// goes on without the API) and serves on a thread of its own until the process ends.
void start_http_server(AppHandle& app);

}  // namespace brimel::http
