// Errors as values: every fallible operation answers Result<T>; the error is the text the
// caller shows or passes on (or, for a few callers that tell failures apart, a value of its own).
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace brimel {

// std::expected that may not be dropped: the mark is on the type, so every function that answers
// one is checked without anyone writing it on the declaration.
template <class T, class E = std::string>
class [[nodiscard]] Result : public std::expected<T, E> {
public:
    using std::expected<T, E>::expected;
    Result() = default;
    // What the plain std::expected operations hand back.
    Result(std::expected<T, E> plain) : std::expected<T, E>(std::move(plain)) {}

    // Two results compare as the plain std::expected do (its own operator would take the second
    // for a value).
    template <class T2, class E2>
    friend constexpr bool operator==(const Result& x, const Result<T2, E2>& y) {
        return static_cast<const std::expected<T, E>&>(x) == static_cast<const std::expected<T2, E2>&>(y);
    }
};

using Status = Result<void>;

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
