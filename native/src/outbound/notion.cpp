/*
 * Builds and sends the two Notion requests and reads what comes back. A search posts a query and
 * turns the reply's results into page records, while an append sends one clip as a single block
 * and looks at the status alone to tell success from failure. Both go through send_to_notion,
 * which sets the headers, time limit and reply cap in one place. Replies are read by walking paths
 * of member names, so a reply of an unexpected shape gives absent values instead of an exception.
 */
#include "outbound/notion.hpp"

#include <initializer_list>

#include "outbound/http_status.hpp"
#include "runtime/run_mode.hpp"
#include "util/placeholders.hpp"
#include "util/text.hpp"
#include "util/url.hpp"

namespace brimel::outbound {

namespace {

constexpr const char* kNotionApiBase = "https://api.notion.com";

// A step is a member name, or the empty name for an array's first element. Anything else on the
// way (an absent member, another kind of value, an empty array) finds nothing.
const SortedJson* find_path(const SortedJson& value, std::initializer_list<std::string_view> steps) {
    // The result points into `value` and is good only while that document lives unchanged. With no
    // steps it is `value` itself.
    const SortedJson* at = &value;
    for (std::string_view step : steps) {
        if (step.empty()) {
            // Checked before front(), which is undefined on an empty array.
            if (!at->is_array() || at->empty()) return nullptr;
            at = &at->front();
            continue;
        }
        if (!at->is_object()) return nullptr;
        auto member = at->find(std::string(step));
        if (member == at->end()) return nullptr;
        at = &*member;
    }
    return at;
}

// Copies the text out, so the result does not depend on the document. A null or a number counts as
// absent, and testing the type first keeps get() from throwing.
std::optional<std::string> text_at(const SortedJson& value, std::initializer_list<std::string_view> steps) {
    const SortedJson* found = find_path(value, steps);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// For "hi" this gives [{"text":{"content":"hi"},"type":"text"}]: an array even for a single piece,
// as both block kinds take it.
SortedJson rich_text(std::string_view content) {
    SortedJson text = SortedJson::object();
    text["content"] = std::string(content);
    SortedJson piece = SortedJson::object();
    piece["text"] = std::move(text);
    piece["type"] = "text";
    return SortedJson::array({std::move(piece)});
}

// The key travels in a header: no redirect is followed, or libcurl would hand it on.
Result<HttpResponse> send_to_notion(HttpMethod method, std::string url, const std::string& api_key, std::string body,
                                    size_t max_body_bytes, std::stop_token stop) {
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    request.headers = notion_headers(api_key);
    request.body = std::move(body);
    request.timeout = kNotionTimeout;
    request.carries_secret = true;
    request.max_body_bytes = max_body_bytes;
    request.stop = std::move(stop);
    return send_http_request(request);
}

}  // namespace

std::string notion_api_base() {
    return service_base(kNotionApiBase, "BRIMEL_NOTION_API_BASE");
}

std::string notion_search_url() { return notion_api_base() + "/v1/search"; }

std::string notion_append_url(std::string_view page_id) {
    return notion_api_base() + "/v1/blocks/" + percent_encode(page_id) + "/children";
}

std::vector<HttpHeader> notion_headers(std::string_view api_key) {
    return {{"Authorization", fill_placeholders("Bearer {}", {api_key})},
            {"Notion-Version", kNotionVersion},
            {"Content-Type", "application/json"}};
}

std::string notion_search_body(std::string_view query) {
    SortedJson filter = SortedJson::object();
    filter["property"] = "object";
    filter["value"] = "page";
    SortedJson body = SortedJson::object();
    body["filter"] = std::move(filter);
    body["page_size"] = kNotionSearchPageSize;
    body["query"] = std::string(query);
    return to_json_text(body);
}

// An element without an id is dropped, since there would be nothing to append to, while a missing
// title or url still leaves a usable page.
std::optional<store::NotionPage> notion_page_from_result(const SortedJson& result) {
    auto id = text_at(result, {"id"});
    if (!id) return std::nullopt;
    // The path goes to the property called "title", then to its own "title" array, the first piece
    // there and that piece's text. An empty array finds nothing and falls through to "Name", then
    // to kNotionUntitled; a plain_text that is present but empty is kept as the title.
    auto title = text_at(result, {"properties", "title", "title", "", "plain_text"});
    if (!title) title = text_at(result, {"properties", "Name", "title", "", "plain_text"});
    return store::NotionPage{
        .id = std::move(*id), .title = title.value_or(kNotionUntitled), .url = text_at(result, {"url"}).value_or("")};
}

SortedJson notion_block_for_clip(std::string_view content) {
    SortedJson block = SortedJson::object();
    block["object"] = "block";
    // The size is in bytes, not characters: 2000 bytes still make a paragraph, 2001 make a
    // callout. A text of 1000 two-byte characters is therefore at the limit.
    if (content.size() <= kNotionBlockMaxBytes) {
        block["type"] = "paragraph";
        block["paragraph"] = {{"rich_text", rich_text(content)}};
        return block;
    }
    SortedJson icon = SortedJson::object();
    icon["emoji"] = kNotionCalloutEmoji;
    SortedJson callout = SortedJson::object();
    callout["icon"] = std::move(icon);
    // The rest of a longer clip is not sent in any other block.
    callout["rich_text"] = rich_text(utf8_prefix(content, kNotionBlockMaxBytes));
    block["type"] = "callout";
    block["callout"] = std::move(callout);
    return block;
}

std::string notion_append_body(std::string_view content) {
    SortedJson body = SortedJson::object();
    body["children"] = SortedJson::array({notion_block_for_clip(content)});
    return to_json_text(body);
}

Result<std::vector<store::NotionPage>> search_notion_pages(const std::string& api_key, std::string_view query,
                                                           std::stop_token stop) {
    const auto reply = TRY(send_to_notion(HttpMethod::Post, notion_search_url(), api_key, notion_search_body(query),
                                          kNotionSearchReplyMaxBytes, std::move(stop)));
    // The status is not looked at: an error object has no `results` and lists nothing.
    SortedJson value;
    // parse() throws on malformed text; caught here, it reaches the caller as a failed Result like
    // a transport error does.
    try {
        value = SortedJson::parse(reply.body);
    } catch (const SortedJson::exception& e) {
        return fail(std::string("error decoding response body: ") + e.what());
    }
    std::vector<store::NotionPage> pages;
    const SortedJson* results = find_path(value, {"results"});
    if (!results || !results->is_array()) return pages;
    // Elements that give no page are skipped without failing the others, so the list can be
    // shorter than the reply's.
    for (const auto& result : *results)
        if (auto page = notion_page_from_result(result)) pages.push_back(std::move(*page));
    return pages;
}

Status append_notion_block(const std::string& api_key, std::string_view page_id, std::string_view content,
                           std::stop_token stop) {
    const auto reply = TRY(send_to_notion(HttpMethod::Patch, notion_append_url(page_id), api_key,
                                          notion_append_body(content), kNotionAppendReplyMaxBytes, std::move(stop)));
    // Unlike the search, the append has no content to judge by, so the status decides. A 404 reads
    // "Notion API error 404 Not Found: " followed by the reply body.
    if (reply.status < 200 || reply.status > 299)
        return fail(fill_placeholders("Notion API error {}: {}", {status_with_reason(reply.status), reply.body}));
    return {};
}

}  // namespace brimel::outbound
