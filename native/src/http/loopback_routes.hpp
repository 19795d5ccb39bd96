// The loopback API's routing and its seven routes, apart from the HTTP library: the server hands
// over the method, the raw request target, a header lookup and a capped body reader, and sends
// back what this answers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimel {
class AppHandle;
}

namespace brimel::http {

inline constexpr size_t kMaxBodyBytes = 2'097'152;

struct BodyRead {
    std::string body;
    bool too_large = false;            // more than kMaxBodyBytes came, or were announced
    std::optional<std::string> error;  // the body could not be read for another reason
};

struct ApiRequest {
    std::string method;  // HEAD is served by the GET routes
    std::string target;  // as sent: the path is routed before any percent-decoding
    // The first value of a header, its name in any letter case.
    std::function<std::optional<std::string>(std::string_view name)> header;
    // Read only by the route that takes a body.
    std::function<BodyRead()> read_body;
};

struct ApiAnswer {
    int status = 200;
    std::string body;
    std::optional<std::string> content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close_connection = false;  // after a refused body, whose rest is never read, or secret
};

ApiAnswer dispatch_api_request(AppHandle& app, const ApiRequest& request);

// The answer to GET or HEAD /recent when it can be given without waiting: its read is a few rows
// by an index, and the database lock is free now. The server's event loop answers it itself then
// (when it has nothing else to do), without the two hand-overs to a worker and back, which were
// most of its time. None for every other request, and when the lock is taken (the workers wait).
std::optional<ApiAnswer> answer_without_waiting(AppHandle& app, const ApiRequest& request);

}  // namespace brimel::http
