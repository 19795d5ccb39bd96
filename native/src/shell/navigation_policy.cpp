#include "shell/navigation_policy.hpp"

#include "shell/access_rights.hpp"
#include "shell/scheme_responses.hpp"

namespace brimel::shell {

namespace {

// Blob addresses the page made itself (a file to save) belong to our origin as well.
constexpr std::string_view kOwnBlobPrefix = "blob:brimel://localhost/";

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    const auto address = request.address;
    if (is_own_page_address(address) || address.starts_with(kOwnBlobPrefix))
        return request.new_window ? NavigationVerdict::Refuse : NavigationVerdict::Allow;
    const bool web = address.starts_with("http://") || address.starts_with("https://");
    if (web && request.link_clicked && opener_accepts(address)) return NavigationVerdict::OpenExternally;
    return NavigationVerdict::Refuse;
}

}  // namespace brimel::shell
