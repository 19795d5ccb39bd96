// Link previews: a page's title, description, image and site name, read from its Open Graph and
// Twitter-card meta tags by plain substring searches, with the title element as the last resort
// for the title.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace brimel::outbound {

// Every value is a text; one that no lookup found is empty.
struct LinkPreview {
    std::string title;
    std::string description;
    std::string image;  // as written in the page: a relative address stays relative
    std::string site_name;
};

inline constexpr const char* kLinkPreviewUserAgent = "Mozilla/5.0 Brimel/1.1";
// For the whole exchange: it bounds how long the page waits for a preview.
inline constexpr std::chrono::milliseconds kLinkPreviewTimeout{5'000};
// A larger page is read up to here and previewed from that much.
inline constexpr size_t kLinkPreviewMaxBodyBytes = 5 * 1024 * 1024;
inline constexpr long kLinkPreviewMaxRedirects = 5;
// In test mode, the one local endpoint ("127.0.0.1:PORT") a preview may still be fetched from.
inline constexpr const char* kLinkPreviewTestEndpointVariable = "BRIMEL_TEST_PREVIEW_HOST";

// The value after the first `content="` that follows the first `property="KEY"`, else
// `property='KEY'`, else `name="KEY"`: exact bytes, not limited to the same tag, up to the next
// double quote, neither trimmed nor unescaped.
std::optional<std::string_view> extract_og_meta(std::string_view page, std::string_view key);

// The text between the ">" after the first "<title" and the next "</title>", trimmed of Unicode
// White_Space; an empty title is found all the same.
std::optional<std::string_view> extract_html_title(std::string_view page);

// The four values, each from the first of its lookups that finds one, even an empty one.
LinkPreview read_link_preview(std::string_view page);

// One GET of `url` as given; any status is read, an error page too. The error is the HTTP
// client's own text; a loopback, link-local or private address is refused, at every redirect.
Result<LinkPreview> fetch_link_preview(const std::string& url, std::stop_token stop = {});

}  // namespace brimel::outbound
