// What our scheme answers: brimel://localhost/<path> serves the embedded page's file at exactly
// that path, decoded and typed by its extension; anything else is 404. Every answer carries the
// page's content security policy and nosniff.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimel::shell {

inline constexpr std::string_view kPageScheme = "brimel";
inline constexpr std::string_view kPageOrigin = "brimel://localhost/";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// The window's url ("index.html") as an address of our scheme.
std::string page_address(std::string_view window_url);

// True for an address on our page's origin (brimel://localhost/…).
bool is_own_page_address(std::string_view address);

struct SchemeResponse {
    int status = 200;
    std::string reason;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// `host` and `path` as the request gives them (the path without query or fragment).
SchemeResponse serve_page_request(std::string_view host, std::string_view path);

}  // namespace brimel::shell
