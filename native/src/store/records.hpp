// The records handed between the core's parts and to the page, their row readers and their JSON
// forms (keys in field order, every key present, absent optionals as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sqlite.hpp"
#include "util/json.hpp"

namespace brimel::store {

struct Clip {
    std::string id;
    std::string content;
    std::string content_type;
    std::optional<std::string> project_id;
    std::optional<std::string> source_app;
    std::optional<std::string> source_url;
    std::vector<std::string> tags;
    bool is_starred = false;
    int64_t created_at = 0;
    bool is_secret = false;
    std::optional<int64_t> expires_at;
    std::optional<std::string> summary;
};

struct Project {
    std::string id;
    std::string name;
    std::string color;
    int64_t created_at = 0;
    int64_t updated_at = 0;
};

struct Rule {
    std::string id;
    std::string name;
    std::string pattern;
    std::string action_type;
    std::string action_value;
    bool is_active = true;
};

struct Webhook {
    std::string id;
    std::string name;
    std::string url;
    std::optional<std::string> project_id;
    std::vector<std::string> content_types;
    bool is_active = true;
    int64_t created_at = 0;
};

struct VaultItem {
    int64_t id = 0;
    std::string title;
    std::string content;
    std::string folder;
    std::optional<std::string> shortcut;
    std::string type;
    int64_t created_at = 0;
    int64_t updated_at = 0;
};

struct Credential {
    std::string id;
    std::string label;
    std::optional<std::string> username;
    std::optional<std::string> url;
    std::optional<std::string> project_id;
};

struct NotionPage {
    std::string id;
    std::string title;
    std::string url;
};

// The twelve clip columns in the order clip_from_row reads them.
inline constexpr const char* kClipColumns =
    "id, content, content_type, project_id, source_app, source_url, tags, is_starred, created_at, "
    "is_secret, expires_at, summary";

// Parses a stored JSON array of texts; anything else (malformed, null, a non-text element) is empty.
std::vector<std::string> parse_text_list(const std::string& json_text);
std::string text_list_json(const std::vector<std::string>& list);

Result<Clip> clip_from_row(const Statement& row);

OrderedJson to_json(const Clip& c);
OrderedJson to_json(const Project& p);
OrderedJson to_json(const Rule& r);
OrderedJson to_json(const Webhook& w);
OrderedJson to_json(const VaultItem& v);
OrderedJson to_json(const Credential& c);
OrderedJson to_json(const NotionPage& n);

}  // namespace brimel::store
