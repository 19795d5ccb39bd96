// The program's one outgoing HTTP client (libcurl), shared by every integration: http and https
// only (redirects too), TLS verified, a time-out and a cap on the answer's body for every request.
// A POST or PATCH follows no redirect: libcurl would turn a 301 to 303 into a GET without the
// body, and pass a 307 or 308 on with it to wherever the answer points. Its 3xx comes back as
// it is, for the caller to count as a failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::outbound {

enum class HttpMethod { Get, Post, Patch };

struct HttpHeader {
    std::string name;
    std::string value;
};

inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{30'000};
inline constexpr size_t kDefaultMaxBodyBytes = 16 * 1024 * 1024;
inline constexpr long kMaxRedirects = 10;
inline constexpr const char* kRequestCancelledText = "the request was cancelled: the program is ending";
// Followed by the endpoint refused.
inline constexpr const char* kNonPublicAddressText =
    "refused to connect to a loopback, link-local or private address: ";

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers;  // a name or value holding CR, LF or NUL is refused
    std::string body;                 // sent with POST and PATCH (also when empty)
    // For the whole request, from name lookup to the last byte of the answer.
    std::chrono::milliseconds timeout = kDefaultHttpTimeout;
    // Set on every request that carries a key or a token: it follows no redirect, since libcurl
    // would send the headers on to the new address; the 3xx answer comes back as it is.
    bool carries_secret = false;
    long max_redirects = kMaxRedirects;  // for a GET without a secret, the only one that follows
    size_t max_body_bytes = kDefaultMaxBodyBytes;
    // A body over the cap is cut there and answered, rather than failing the transfer.
    bool truncate_at_cap = false;
    // Refuses, with kNonPublicAddressText, to connect to an address that is not public
    // (outbound/public_address.hpp). Checked on each address about to be connected to, at every
    // redirect: a name that resolves to a public address first and a local one later gains nothing.
    bool public_addresses_only = false;
    // With the above: the one endpoint ("127.0.0.1:8080", "[::1]:8080") let through all the same.
    std::optional<std::string> allowed_local_endpoint;
    // Ends the transfer with kRequestCancelledText once stop is requested (within about a second:
    // libcurl looks at it between reads and at least once a second while it waits).
    std::stop_token stop;
};

struct HttpResponse {
    long status = 0;
    std::vector<HttpHeader> headers;  // of the last answer, names as received
    std::string body;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// Sends one request and waits for its answer. Every HTTP status is an answer; the error text
// tells a failure to get one (refused scheme, connection, TLS, time-out, body over the cap, stop).
// Safe to call from any number of threads at once.
Result<HttpResponse> send_http_request(const HttpRequest& request);

}  // namespace brimel::outbound
