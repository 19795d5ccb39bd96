// Errors as values: every fallible operation answers Result<T>; the error is the text the
// caller shows or passes on.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace brimel {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace brimel

// TRY(expr): the value of a Result (nothing for a Status), or its error returned from the enclosing
// function.
#define TRY(expr)                                                                  \
    ({                                                                             \
        auto&& brimel_try_ = (expr);                                               \
        if (!brimel_try_) return std::unexpected(std::move(brimel_try_).error());  \
        std::move(brimel_try_).value();                                            \
    })
