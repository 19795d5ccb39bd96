// A rough guess at the language of a text from its common short words.
#pragma once

#include <string>
#include <string_view>

namespace brimel::ai {

// "en", "fr", "es", "de", "it" or "other". The text is lower-cased (full Unicode mapping) and
// split at Unicode white space, punctuation staying part of its word; every word equal byte for
// byte to a word of a language's list counts for that language (each time it occurs, and for
// every list it is in). The highest count wins, a tie going to the language later in the order
// above; a winning count under 2 is "other". Never fails.
std::string detect_language(std::string_view text);

}  // namespace brimel::ai
