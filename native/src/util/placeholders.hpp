// Error texts with "{}" places: each is filled, in order, with the next value.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brimel {

// A place without a value stays "{}"; a value without a place is dropped.
inline std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    auto value = values.begin();
    size_t from = 0;
    for (size_t at; (at = pattern.find("{}", from)) != std::string_view::npos && value != values.end(); ++value) {
        out.append(pattern.substr(from, at - from)).append(*value);
        from = at + 2;
    }
    return out.append(pattern.substr(from));
}

}  // namespace brimel
