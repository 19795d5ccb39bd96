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

// TRY(expr): evaluates to the value of a Result, or returns its error from the enclosing function.
#define TRY(expr)                                                   \
    ({                                                              \
        auto&& brimel_try_ = (expr);                                \
        if (!brimel_try_) return std::unexpected(std::move(brimel_try_).error()); \
        std::move(brimel_try_).value();                             \
    })

// TRY_STATUS(expr): the same for Result<void>/Status.
#define TRY_STATUS(expr)                                            \
    do {                                                            \
        auto&& brimel_try_ = (expr);                                \
        if (!brimel_try_) return std::unexpected(std::move(brimel_try_).error()); \
    } while (0)
