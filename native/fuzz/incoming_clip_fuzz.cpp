// The body of a clip posted to the loopback API.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "http/incoming_clip.hpp"

// Reads the bytes as a posted body. An accepted clip goes on to the source URL step; a refused one
// must carry status 400 or 422 and a text. The same bytes also serve as a content type header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto clip = http::read_incoming_clip(body);
    if (clip) {
        (void)http::stored_source_url(*clip);
    } else {
        fuzz::check(clip.error().status == 400 || clip.error().status == 422, "a refused body answers 400 or 422");
        fuzz::check(!clip.error().text.empty(), "a refused body says why");
    }
    (void)http::is_json_content_type(body);
    return 0;
}
