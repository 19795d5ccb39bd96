// The Notion API as the two Notion commands use it: the page search for the picker, and appending
// one clip to a page as a single block. Each call is one request on a new client, never retried.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/http_client.hpp"
#include "store/records.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::outbound {

inline constexpr const char* kNotionVersion = "2022-06-28";
inline constexpr const char* kNotionUntitled = "Untitled";
inline constexpr int kNotionSearchPageSize = 10;
// Notion refuses a rich-text piece of more than 2000 characters; counted in bytes, the cut stays
// within it for any text. A longer clip goes as a callout of its start.
inline constexpr size_t kNotionBlockMaxBytes = 2000;
inline constexpr const char* kNotionCalloutEmoji = "\U0001F4CB";
inline constexpr std::chrono::milliseconds kNotionTimeout{10'000};
// Ten results are a few kilobytes; an append's reply is read only as an error text.
inline constexpr size_t kNotionSearchReplyMaxBytes = 1024 * 1024;
inline constexpr size_t kNotionAppendReplyMaxBytes = 64 * 1024;

// The public HTTPS address; in test mode BRIMEL_NOTION_API_BASE may replace its scheme and host
// (the tests' local server).
std::string notion_api_base();
std::string notion_search_url();
// The page id percent-encoded into one path segment, so that no id can reach another endpoint.
std::string notion_append_url(std::string_view page_id);

// Authorization, Notion-Version and Content-Type, for both requests.
std::vector<HttpHeader> notion_headers(std::string_view api_key);

// {"filter":{"property":"object","value":"page"},"page_size":10,"query":query}
std::string notion_search_body(std::string_view query);

// One element of a search reply's `results`; none when its `id` is not a text.
std::optional<store::NotionPage> notion_page_from_result(const SortedJson& result);

// A paragraph holding the whole content when it fits in kNotionBlockMaxBytes, else a callout with
// the clipboard icon holding the content's first kNotionBlockMaxBytes bytes.
SortedJson notion_block_for_clip(std::string_view content);
// {"children":[block]}
std::string notion_append_body(std::string_view content);

// The pages of the reply in its order (any status; none when it has no `results` array), the
// client's own error text, or the decoding error of a reply that is not JSON.
Result<std::vector<store::NotionPage>> search_notion_pages(const std::string& api_key, std::string_view query,
                                                           std::stop_token stop);

// Succeeds on a 2xx reply; any other answers "Notion API error {}: {}" with the status and body.
Status append_notion_block(const std::string& api_key, std::string_view page_id,
                           std::string_view content, std::stop_token stop);

}  // namespace brimel::outbound
