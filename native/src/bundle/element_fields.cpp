/*
 * Reads typed fields from one payload element without ever failing: each getter goes through value
 * and then checks the JSON type.
 */
#include "bundle/element_fields.hpp"

namespace brimel::bundle {

// The pointer leads into the element, so it lasts only as long as that does. A stored null gives a
// pointer as well, which the type checks in text and boolean turn away.
const SortedJson* ElementFields::value(const char* key) const {
    if (!element_.is_object()) return nullptr;
    const auto it = element_.find(key);
    return it == element_.end() ? nullptr : &*it;
}

std::optional<std::string> ElementFields::text(const char* key) const {
    const auto* v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<int64_t> ElementFields::integer(const char* key) const {
    const auto* v = value(key);
    if (!v) return std::nullopt;
    return json_int64(*v);
}

std::optional<bool> ElementFields::boolean(const char* key) const {
    const auto* v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> ElementFields::row_id() const {
    auto id = text("id");
    if (!id || id->empty()) return std::nullopt;
    return id;
}

}  // namespace brimel::bundle
