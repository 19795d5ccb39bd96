// A model's reply to the classification prompt.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/classification.hpp"
#include "fuzz_check.hpp"

// Passes the bytes to the parser as a model's reply. A refusal needs a non-empty error and ends
// the run; a result must keep the type and tag limits before it is written back as JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    using ai::parse_classification, ai::classification_json;
    // Same six names as kContentTypes in classification.cpp; a type added only there would abort
    // here.
    constexpr std::array<std::string_view, 6> kTypes = {"url", "text", "code", "json", "email", "credential"};
    auto c = parse_classification(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!c) {
        fuzz::check(!c.error().empty(), "a refused reply says why");
        return 0;
    }
    fuzz::check(std::ranges::find(kTypes, c->content_type) != kTypes.end(), "the type is one of the six");
    fuzz::check(c->tags.size() <= 4, "at most four tags");
    (void)classification_json(*c);
    return 0;
}
