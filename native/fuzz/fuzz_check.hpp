// What a target does when the code under test breaks a promise that no sanitizer sees: it says
// which and stops, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brimel::fuzz {

inline void check(bool holds, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "[fuzz] broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace brimel::fuzz
