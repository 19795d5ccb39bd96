// Another program's clipboard offer: its target names (the input's first line, split at commas)
// and the bytes it sends for the target chosen (the rest).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/clipboard_text_targets.hpp"
#include "util/text.hpp"

// Cuts the input into an offer's target names and the bytes sent, lets the chooser pick a name,
// then decodes the bytes. Decoding may refuse, but a decoded text must be UTF-8 without NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brimel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    const std::string_view names = input.substr(0, line_end);
    const std::string_view bytes = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

    std::vector<std::string> targets;
    // The <= keeps empty names: "a,,b" gives "a", "" and "b", then start is 5, past the size 4,
    // and the loop ends. An empty line gives one empty name.
    for (size_t start = 0; start <= names.size();) {
        const size_t comma = std::min(names.find(',', start), names.size());
        targets.emplace_back(names.substr(start, comma - start));
        start = comma + 1;
    }
    const auto chosen = platform::choose_text_target(targets);
    if (chosen) {
        bool listed = false;
        for (const auto& target : targets) listed = listed || target == *chosen;
        fuzz::check(listed, "the target chosen is one the owner offers");
    }
    // The whole line is tried as a target too, so the decoder also meets names the chooser would
    // not pick.
    for (const std::string_view target : {chosen ? std::string_view(*chosen) : names, names}) {
        if (auto text = platform::decode_text_target(target, bytes)) {
            fuzz::check(is_valid_utf8(*text), "a decoded text is UTF-8");
            fuzz::check(text->find('\0') == std::string::npos, "a decoded text holds no NUL");
        }
    }
    return 0;
}
