/*
 * Builds the page's addresses and answers requests for them from the embedded files. A request
 * starts as a 200 answer with its headers set, and becomes a 404 when the host is wrong or no file
 * is found.
 */
#include "shell/scheme_responses.hpp"

#include "shell/embedded_assets.hpp"

namespace brimel::shell {

std::string page_address(std::string_view window_url) {
    while (!window_url.empty() && window_url.front() == '/') window_url.remove_prefix(1);
    return std::string(kPageOrigin) + std::string(window_url);
}

// The origin's closing slash is part of the match, so a longer host such as "localhost2" does not
// pass.
bool is_own_page_address(std::string_view address) { return address.starts_with(kPageOrigin); }

SchemeResponse serve_page_request(std::string_view host, std::string_view path) {
    SchemeResponse response;
    // Set before the lookup so that both returns carry them.
    response.headers = {{"Content-Security-Policy", std::string(kContentSecurityPolicy)},
                        {"X-Content-Type-Options", "nosniff"}};
    std::optional<std::string> body;
    if (host == "localhost") body = lookup_asset(path);
    if (!body) {
        response.status = 404;
        response.reason = "Not Found";
        response.content_type = "text/plain; charset=utf-8";
        response.body = "Not Found";
        return response;
    }
    response.reason = "OK";
    response.content_type = std::string(content_type_for_path(path));
    // An embedded file that is empty still gets here, since the test above asks whether there is a
    // body, not whether it has bytes.
    response.body = std::move(*body);
    return response;
}

}  // namespace brimel::shell
