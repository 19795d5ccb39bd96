/*
 * Turns stored clip rows into records, and records into JSON objects. A clip's tags are stored as
 * JSON text in one column: text_list_json makes such text and parse_text_list, called from
 * clip_from_row, takes it apart again. The to_json overloads build each object key by key, so the
 * order of the assignments is the order of the keys in the output.
 */
#include "store/records.hpp"

namespace brimel::store {

std::vector<std::string> parse_text_list(const std::string& json_text) {
    // The false turns exceptions off: malformed text gives a discarded value, which is no array
    // and so fails the next check.
    auto parsed = SortedJson::parse(json_text, nullptr, false);
    if (!parsed.is_array()) return {};
    std::vector<std::string> out;
    out.reserve(parsed.size());
    for (const auto& e : parsed) {
        // One bad element drops the whole list: ["a", 1] gives an empty list, not ["a"].
        if (!e.is_string()) return {};
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::string text_list_json(const std::vector<std::string>& list) { return to_json_text(SortedJson(list)); }

// Reads by index, so the query must select kClipColumns in that order. A failure in any of the
// first nine columns fails the whole row.
Result<Clip> clip_from_row(const Statement& row) {
    Clip c;
    c.id = TRY(row.text(0));
    c.content = TRY(row.text(1));
    c.content_type = TRY(row.text(2));
    c.project_id = TRY(row.opt_text(3));
    c.source_app = TRY(row.opt_text(4));
    c.source_url = TRY(row.opt_text(5));
    // An unreadable column fails the row, but bad JSON inside it only leaves the clip without
    // tags.
    c.tags = parse_text_list(TRY(row.text(6)));
    c.is_starred = TRY(row.int32(7)) != 0;
    c.created_at = TRY(row.int64(8));
    // The last three columns came with later schema versions: a missing or odd value is tolerated.
    if (auto s = row.int32(9)) c.is_secret = *s != 0;
    // The if tests whether the read succeeded, not whether there is a value: *e is itself an
    // optional, so NULL leaves expires_at empty.
    if (auto e = row.opt_int64(10)) c.expires_at = *e;
    if (auto s = row.opt_text(11)) c.summary = *s;
    return c;
}

OrderedJson to_json(const Clip& c) {
    OrderedJson j = OrderedJson::object();
    j["id"] = c.id;
    j["content"] = c.content;
    j["content_type"] = c.content_type;
    j["project_id"] = json_or_null<OrderedJson>(c.project_id);
    j["source_app"] = json_or_null<OrderedJson>(c.source_app);
    j["source_url"] = json_or_null<OrderedJson>(c.source_url);
    // A real JSON array, not the stored text; no tags gives [] rather than null.
    j["tags"] = c.tags;
    j["is_starred"] = c.is_starred;
    j["created_at"] = c.created_at;
    j["is_secret"] = c.is_secret;
    j["expires_at"] = json_or_null<OrderedJson>(c.expires_at);
    j["summary"] = json_or_null<OrderedJson>(c.summary);
    return j;
}

OrderedJson to_json(const Project& p) {
    OrderedJson j = OrderedJson::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["color"] = p.color;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    return j;
}

OrderedJson to_json(const Rule& r) {
    OrderedJson j = OrderedJson::object();
    j["id"] = r.id;
    j["name"] = r.name;
    j["pattern"] = r.pattern;
    j["action_type"] = r.action_type;
    j["action_value"] = r.action_value;
    j["is_active"] = r.is_active;
    return j;
}

OrderedJson to_json(const Webhook& w) {
    OrderedJson j = OrderedJson::object();
    j["id"] = w.id;
    j["name"] = w.name;
    j["url"] = w.url;
    j["project_id"] = json_or_null<OrderedJson>(w.project_id);
    j["content_types"] = w.content_types;
    j["is_active"] = w.is_active;
    j["created_at"] = w.created_at;
    return j;
}

OrderedJson to_json(const VaultItem& v) {
    OrderedJson j = OrderedJson::object();
    // A number here, while the other records' ids are strings.
    j["id"] = v.id;
    j["title"] = v.title;
    j["content"] = v.content;
    j["folder"] = v.folder;
    j["shortcut"] = json_or_null<OrderedJson>(v.shortcut);
    j["type"] = v.type;
    j["created_at"] = v.created_at;
    j["updated_at"] = v.updated_at;
    return j;
}

OrderedJson to_json(const Credential& c) {
    OrderedJson j = OrderedJson::object();
    j["id"] = c.id;
    j["label"] = c.label;
    j["username"] = json_or_null<OrderedJson>(c.username);
    j["url"] = json_or_null<OrderedJson>(c.url);
    j["project_id"] = json_or_null<OrderedJson>(c.project_id);
    return j;
}

OrderedJson to_json(const NotionPage& n) {
    OrderedJson j = OrderedJson::object();
    j["id"] = n.id;
    j["title"] = n.title;
    j["url"] = n.url;
    return j;
}

}  // namespace brimel::store
