// One element of a bundle's payload list, read field by field. A field has a value only when the
// element is an object whose key of that name holds the JSON type asked for; a missing key, a
// null, another type or an element that is not an object all leave the caller's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/sqlite.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

class ElementFields {
public:
    explicit ElementFields(const SortedJson& element) : element_(element) {}

    std::optional<std::string> text(const char* key) const;
    // A JSON integer within the int64 range; a number with a fraction is none.
    std::optional<int64_t> integer(const char* key) const;
    std::optional<bool> boolean(const char* key) const;
    // The key of projects, rules and webhooks: a text that is not empty.
    std::optional<std::string> row_id() const;

private:
    const SortedJson* value(const char* key) const;
    const SortedJson& element_;
};

}  // namespace brimel::bundle
