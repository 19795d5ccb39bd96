/*
 * Turns the answer records into the JSON the page receives. The order of the assignments is the
 * order of the keys in an OrderedJson, so moving a line changes the text written; the link preview
 * is the exception.
 */
#include "commands/answers.hpp"

namespace brimel::commands {

namespace {

// J is named by the caller, as no argument reveals it. An empty value becomes null, so its key
// stays in the answer.
template <class J, class T>
J opt(const std::optional<T>& v) {
    return v ? J(*v) : J(nullptr);
}

// Keeps the list's order and any repeated label, which an object keyed by label would lose:
// ("text", 3) becomes ["text",3]. An empty list gives [].
OrderedJson pairs(const std::vector<CountPair>& list) {
    OrderedJson out = OrderedJson::array();
    for (const auto& [label, count] : list) out.push_back(OrderedJson::array({label, count}));
    return out;
}

OrderedJson texts(const std::vector<std::string>& list) {
    OrderedJson out = OrderedJson::array();
    for (const auto& t : list) out.push_back(t);
    return out;
}

}  // namespace

OrderedJson to_json(const ClipStats& s) {
    OrderedJson j = OrderedJson::object();
    j["total"] = s.total;
    j["today"] = s.today;
    j["this_week"] = s.this_week;
    j["this_month"] = s.this_month;
    j["total_chars"] = s.total_chars;
    j["by_type"] = pairs(s.by_type);
    j["by_day"] = pairs(s.by_day);
    j["by_project"] = pairs(s.by_project);
    return j;
}

OrderedJson to_json(const ApiKeyStatus& s) {
    OrderedJson j = OrderedJson::object();
    j["claude"] = s.claude;
    j["extension"] = s.extension;
    j["supabase"] = s.supabase;
    // Spelled in camel case, unlike this_week in the statistics: a key cannot be derived from its
    // field's name.
    j["ollamaReachable"] = s.ollama_reachable;
    return j;
}

OrderedJson to_json(const UpdateInfo& u) {
    OrderedJson j = OrderedJson::object();
    j["available"] = u.available;
    j["version"] = opt<OrderedJson>(u.version);
    j["current"] = u.current;
    j["error"] = opt<OrderedJson>(u.error);
    return j;
}

OrderedJson to_json(const Translation& t) {
    OrderedJson j = OrderedJson::object();
    j["original_lang"] = t.original_lang;
    j["translation"] = t.translation;
    return j;
}

// Comes out as description, image, site_name, title, whatever the order of these lines.
SortedJson to_json(const OgPreview& p) {
    SortedJson j = SortedJson::object();
    j["title"] = p.title;
    j["description"] = p.description;
    j["image"] = p.image;
    j["site_name"] = p.site_name;
    return j;
}

OrderedJson to_json(const EspansoImportResult& r) {
    OrderedJson j = OrderedJson::object();
    j["imported"] = r.imported;
    j["skippedDynamic"] = r.skipped_dynamic;
    j["skippedDuplicate"] = r.skipped_duplicate;
    j["skippedInvalid"] = r.skipped_invalid;
    j["warnings"] = texts(r.warnings);
    return j;
}

}  // namespace brimel::commands
