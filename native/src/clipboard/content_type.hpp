// What kind of text a clip holds: the one detector for captured, uploaded and extracted texts.
#pragma once

#include <string_view>

namespace brimel::clipboard {

enum class ContentType { Url, Email, Json, Code, Text, Secret };

// The stored lower-case form: "url", "email", "json", "code", "text", "secret".
const char* content_type_text(ContentType type);

// Pure and thread-safe; secret patterns are compiled once per process.
ContentType detect_content_type(std::string_view text);

}  // namespace brimel::clipboard
