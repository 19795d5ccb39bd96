/*
 * Gates test-only settings behind one environment switch: test_mode_variable asks is_test_mode
 * first and reads the named variable only when that holds, and service_base turns a missing answer
 * into the built-in address.
 */
#include "runtime/run_mode.hpp"

#include <cstdlib>
#include <string_view>

namespace brimel {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool is_test_mode() {
    const char* value = std::getenv("BRIMEL_TEST_MODE");
    if (!value) return false;
    std::string_view v(value);
    return v == "1" || ascii_iequals(v, "true");
}

std::string service_base(const char* built_in, const char* test_variable) {
    return test_mode_variable(test_variable).value_or(built_in);
}

std::optional<std::string> test_mode_variable(const char* name) {
    if (!is_test_mode()) return std::nullopt;
    const char* value = std::getenv(name);
    // An empty value counts as unset, so service_base falls back to the built-in address instead
    // of returning an empty one.
    if (!value || !*value) return std::nullopt;
    return value;
}

}  // namespace brimel
