/*
 * Answers searches and block appends over HTTP, checking each request before building a JSON
 * reply. The constructor registers the search route, while append routes come one id at a time
 * from add_page and add_unknown_page. The handlers first pass the request through refusal, which
 * also parses the body that the later checks read. A search works on a copy of the stored results
 * taken under the mutex; an append stores nothing and echoes the blocks it was sent.
 */
#include "support/fake_notion.hpp"

#include <algorithm>
#include <optional>

#include "util/text.hpp"

namespace brimel::test {

namespace {

using json = nlohmann::json;
using Reply = FakeNotion::Reply;
using Request = FakeNotion::Request;

constexpr size_t kMaxRichTextLength = 2000;  // in UTF-16 units, as the service counts
constexpr size_t kMaxChildren = 100;

// The member's text; empty when it is absent, of another kind, or `value` is no object.
std::string text_of(const json& value, const char* key) {
    if (!value.is_object()) return "";
    // On a const json, operator[] with an absent key is undefined, so the member is looked up with
    // find.
    const auto member = value.find(key);
    return member != value.end() && member->is_string() ? member->get<std::string>() : "";
}

Reply validation_error(const std::string& message) {
    return FakeNotion::error_reply(400, "validation_error", "body failed validation: " + message);
}

// The refusal of a request without the key or the version, or with a body that is not an object.
std::optional<Reply> refusal(const std::string& api_key, const Request& request, json& body) {
    // The checks run in the order key, version, body, and the first failure decides the answer. A
    // missing Authorization header differs from the expected text and gets the 401 too.
    if (request.header("Authorization") != "Bearer " + api_key)
        return FakeNotion::error_reply(401, "unauthorized", "API token is invalid.");
    const auto version = request.header("Notion-Version");
    if (!version)
        return FakeNotion::error_reply(400, "missing_version",
                                       "Notion-Version header failed validation: Notion-Version header should be "
                                       "defined, instead was `undefined`.");
    if (*version != "2022-06-28")
        return FakeNotion::error_reply(400, "validation_error",
                                       "Notion-Version header failed validation: unknown version `" + *version + "`.");
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. The
    // caller may use body only when this function returns nothing.
    body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return FakeNotion::error_reply(400, "invalid_json", "Error parsing JSON body.");
    return std::nullopt;
}

// Code points from U+10000 up take a surrogate pair: "a" followed by U+1F600 is 5 bytes in UTF-8
// but counts 3 here. The loop moves on by the decoded length, so it ends only if decode_utf8_at
// gives a len of at least 1.
size_t utf16_length(std::string_view text) {
    size_t length = 0;
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        length += c.cp >= 0x10000 ? 2 : 1;
        at += c.len;
    }
    return length;
}

// What the service checks of a paragraph or callout block; the problem, or nothing.
std::optional<std::string> block_problem(const json& block, size_t index) {
    const std::string at = "body.children[" + std::to_string(index) + "]";
    if (!block.is_object() || text_of(block, "object") != "block") return at + " should be a block object";
    const std::string type = text_of(block, "type");
    if (type != "paragraph" && type != "callout") return at + ".type should be `paragraph` or `callout`";
    // The content sits under a member named after the type: a paragraph needs a "paragraph"
    // object, and a "callout" object beside it is not looked at.
    const auto inner = block.find(type);
    if (inner == block.end() || !inner->is_object()) return at + "." + type + " should be defined";
    const auto pieces = inner->find("rich_text");
    if (pieces == inner->end() || !pieces->is_array()) return at + "." + type + ".rich_text should be an array";
    // An empty rich_text array passes, as there is no piece to check.
    for (size_t i = 0; i < pieces->size(); ++i) {
        const json& piece = (*pieces)[i];
        const std::string where = at + "." + type + ".rich_text[" + std::to_string(i) + "].text.content";
        // The tests go from the outside in and stop at the first failure, so each operator[]
        // reaches only a member already known to exist.
        if (!piece.is_object() || !piece.contains("text") || !piece["text"].is_object() ||
            !piece["text"].contains("content") || !piece["text"]["content"].is_string())
            return where + " should be defined";
        // Each piece is measured by itself: two pieces of 2000 units pass, one of 2001 is refused.
        const size_t length = utf16_length(text_of(piece["text"], "content"));
        if (length > kMaxRichTextLength)
            return where + ".length should be ≤ `2000`, instead was `" + std::to_string(length) + "`.";
    }
    return std::nullopt;
}

Reply append(const std::string& api_key, const Request& request) {
    json body;
    if (auto refused = refusal(api_key, request, body)) return *refused;
    const auto children = body.find("children");
    if (children == body.end() || !children->is_array() || children->empty() || children->size() > kMaxChildren)
        return validation_error("body.children should be an array of 1 to 100 blocks.");
    json results = json::array();
    // The first bad block ends the request with a 400, and the results gathered before it are
    // dropped.
    for (size_t i = 0; i < children->size(); ++i) {
        if (auto problem = block_problem((*children)[i], i)) return validation_error(*problem);
        json block = (*children)[i];
        // Ids count from 1 within each request, so the first block of every append is block-1.
        block["id"] = "block-" + std::to_string(i + 1);
        block["has_children"] = false;
        results.push_back(std::move(block));
    }
    return {.status = 200,
            .body = json{{"object", "list"}, {"results", results}, {"next_cursor", nullptr}, {"has_more", false},
                         {"type", "block"}, {"block", json::object()}}
                        .dump()};
}

}  // namespace

FakeNotion::FakeNotion(std::string api_key) : api_key_(std::move(api_key)) {
    // The handler keeps a pointer to this object, which must therefore stay at one address; the
    // deleted copy operations see to that.
    server_.route("POST", "/v1/search", [this](const Request& request) { return search(request); });
}

json FakeNotion::page(const std::string& id, const std::string& title_property, const std::string& title) {
    json piece = {{"type", "text"}, {"text", {{"content", title}, {"link", nullptr}}}, {"plain_text", title}};
    return {{"object", "page"},
            {"id", id},
            {"url", "https://www.notion.so/" + id},
            {"properties", {{title_property, {{"id", "title"}, {"type", "title"}, {"title", json::array({piece})}}}}}};
}

Reply FakeNotion::error_reply(int status, const std::string& code, const std::string& message) {
    // The status goes into both the HTTP reply and the body, so the two agree.
    return {.status = status,
            .body = json{{"object", "error"}, {"status", status}, {"code", code}, {"message", message}}.dump()};
}

void FakeNotion::set_results(json results) {
    std::lock_guard lock(mutex_);
    results_ = std::move(results);
}

void FakeNotion::add_page(const std::string& path_id) {
    // The lambda holds its own copy of the key and does not reach back into this object.
    server_.route("PATCH", "/v1/blocks/" + path_id + "/children",
                  [key = api_key_](const Request& request) { return append(key, request); });
}

void FakeNotion::add_unknown_page(const std::string& path_id) {
    server_.route("PATCH", "/v1/blocks/" + path_id + "/children", [key = api_key_, path_id](const Request& request) {
        json body;
        // A bad key, version or body is answered before the 404; the blocks themselves are not
        // checked here.
        if (auto refused = refusal(key, request, body)) return *refused;
        return error_reply(404, "object_not_found",
                           "Could not find block with ID: " + path_id +
                               ". Make sure the relevant pages and databases are shared with your integration.");
    });
}

Reply FakeNotion::search(const Request& request) {
    json body;
    if (auto refused = refusal(api_key_, request, body)) return *refused;
    if (body.contains("query") && !body["query"].is_string()) return validation_error("body.query should be a string.");
    // An absent filter becomes null, for which text_of gives empty text, so a missing filter and a
    // wrong one end in the same refusal.
    const json filter = body.contains("filter") ? body["filter"] : json();
    const std::string value = text_of(filter, "value");
    if (text_of(filter, "property") != "object" || (value != "page" && value != "database"))
        return validation_error("body.filter should be {property: `object`, value: `page` or `database`}.");
    // An absent page_size counts as 100. The kind is tested before the range, so 10.5 is refused,
    // and what passes fits a size_t.
    const json size = body.contains("page_size") ? body["page_size"] : json(100);
    if (!size.is_number_integer() || size < 1 || size > 100)
        return validation_error("body.page_size should be an integer from 1 to 100.");
    json results;
    {
        // The lock covers the copy alone; trimming and serialising run without it.
        std::lock_guard lock(mutex_);
        results = results_;
    }
    // With 3 results and a page_size of 2, keep is 2, more is true and the third result is erased.
    // The comparison must come before the erase, which shrinks the array.
    const size_t keep = std::min(results.size(), size.get<size_t>());
    const bool more = results.size() > keep;
    results.erase(results.begin() + static_cast<std::ptrdiff_t>(keep), results.end());
    return {.status = 200,
            .body = json{{"object", "list"}, {"results", results}, {"next_cursor", more ? json("cursor-2") : json()},
                         {"has_more", more}, {"type", "page_or_database"}, {"page_or_database", json::object()}}
                        .dump()};
}

}  // namespace brimel::test
