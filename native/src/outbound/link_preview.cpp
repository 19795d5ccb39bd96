/*
 * Fetches one page and picks four preview values out of its markup. The request is sent with its
 * limits set, the reply is decoded to UTF-8 by its Content-Type, and the decoded text is searched
 * for meta tags and then, for the title, the title element. The searches pass around views into
 * that text, and the values become owned strings when they are stored in LinkPreview, so the page
 * text must outlive the searches but not the result.
 */
#include "outbound/link_preview.hpp"

#include <initializer_list>
#include <utility>

#include "outbound/http_client.hpp"
#include "outbound/reply_charset.hpp"
#include "runtime/run_mode.hpp"
#include "util/media_type.hpp"
#include "util/text.hpp"

namespace brimel::outbound {

namespace {

constexpr std::string_view kContentAttribute = "content=\"";

// Each search starts where the one before it hit. In `property="og:title" content="Hi">` the
// pattern is at 0, the attribute at 20, the value starts at 29 and the quote at 31 ends it, giving
// "Hi".
std::optional<std::string_view> content_after(std::string_view page, const std::string& pattern) {
    const size_t found = page.find(pattern);
    if (found == std::string_view::npos) return std::nullopt;
    const size_t content = page.find(kContentAttribute, found);
    if (content == std::string_view::npos) return std::nullopt;
    const size_t start = content + kContentAttribute.size();
    const size_t end = page.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return page.substr(start, end - start);
}

std::optional<std::string_view> first_meta(std::string_view page, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (auto value = extract_og_meta(page, key)) return value;
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> extract_og_meta(std::string_view page, std::string_view key) {
    const std::string k(key);
    // The closing quote belongs to the pattern, so "og:image" does not match a tag for
    // "og:image:width".
    for (const std::string& pattern : {"property=\"" + k + "\"", "property='" + k + "'", "name=\"" + k + "\""})
        if (auto value = content_after(page, pattern)) return value;
    return std::nullopt;
}

std::optional<std::string_view> extract_html_title(std::string_view page) {
    // Searched without its ">", so that a title tag with attributes is found too; the match is
    // case-sensitive.
    const size_t open = page.find("<title");
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close_of_tag = page.find('>', open);
    if (close_of_tag == std::string_view::npos) return std::nullopt;
    const size_t end = page.find("</title>", close_of_tag + 1);
    if (end == std::string_view::npos) return std::nullopt;
    // For "<title></title>" the ">" is at 6 and the end tag at 7, so the length is 0 and the title
    // is empty, not absent.
    return trim_white_space(page.substr(close_of_tag + 1, end - close_of_tag - 1));
}

LinkPreview read_link_preview(std::string_view page) {
    LinkPreview preview;
    preview.title = first_meta(page, {"og:title", "twitter:title"})
                        .or_else([&] { return extract_html_title(page); })
                        .value_or("");
    preview.description = first_meta(page, {"og:description", "description"}).value_or("");
    preview.image = first_meta(page, {"og:image", "twitter:image"}).value_or("");
    preview.site_name = extract_og_meta(page, "og:site_name").value_or("");
    return preview;
}

Result<LinkPreview> fetch_link_preview(const std::string& url, std::stop_token stop) {
    HttpRequest request;
    request.url = url;
    request.headers.push_back({"User-Agent", kLinkPreviewUserAgent});
    request.timeout = kLinkPreviewTimeout;
    request.max_redirects = kLinkPreviewMaxRedirects;
    request.max_body_bytes = kLinkPreviewMaxBodyBytes;
    request.truncate_at_cap = true;
    request.stop = std::move(stop);
    // A copied link must not make the program read the machine's own or its network's services.
    request.public_addresses_only = true;
    request.allowed_local_endpoint = test_mode_variable(kLinkPreviewTestEndpointVariable);
    const HttpResponse reply = TRY(send_http_request(request));
    // A reply with no Content-Type, or one that names no character set, leaves an empty label,
    // which decodes as UTF-8.
    const std::string charset = charset_of(reply.header("Content-Type").value_or("")).value_or("");
    return read_link_preview(decode_reply_body(reply.body, charset));
}

}  // namespace brimel::outbound
