// The body of a clip sent to the loopback API by the browser extension, read strictly: each known
// member at most once and of its own type, nesting bounded, every fault answered with the status
// and text the server sends back.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace brimel::http {

struct IncomingClip {
    std::string content;
    std::optional<std::string> source_url;
    std::optional<std::string> domain;         // read, unused
    std::optional<SortedJson> github_meta;     // present and not null
};

struct BodyError {
    int status;        // 400 for a body that is no JSON text, 422 for JSON of the wrong shape
    std::string text;  // the whole answer
};

// An object {"content": text, "source_url": text|null, "domain": text|null, "github_meta": any|null}
// (other members ignored, "content" required), or an array of exactly these four values in this
// order. Arrays and objects may be nested 127 levels deep at most, the body being the first.
Result<IncomingClip, BodyError> read_incoming_clip(std::string_view body);

// "github::" + compact JSON of github_meta (keys sorted, no blanks) when present, else source_url.
std::optional<std::string> stored_source_url(const IncomingClip& clip);

// Whether a Content-Type value names JSON: "application/json" or "application/<x>+json", type and
// subtype ASCII case-insensitive, parameters after ";" allowed ("application/json; charset=utf-8",
// "application/vnd.api+json"); "text/plain", "application/jsonx", "application/" and none are not.
bool is_json_content_type(std::optional<std::string_view> value);

}  // namespace brimel::http
