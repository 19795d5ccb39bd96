// The page's files carried inside the program: every file of the front end's build output,
// Brotli-compressed at build time, looked up by exact path and decoded on request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brimel::shell {

struct EmbeddedAsset {
    std::string_view path;            // "/index.html", "/assets/index-….js", matched exactly
    std::span<const uint8_t> brotli;  // decodes to the file's exact bytes
};

// The generated table, in path order.
std::span<const EmbeddedAsset> embedded_asset_table();

// "'sha256-…'": the standard Base64 SHA-256 of the decoded page script, computed at build time.
std::string_view embedded_script_hash();

// The decoded file at exactly this path (case-sensitive), or none.
std::optional<std::string> lookup_asset(std::string_view path);

// The same lookup over any table in path order (the test suites embed a fixed page of their own).
std::optional<std::string> lookup_asset_in(std::span<const EmbeddedAsset> table, std::string_view path);

// The content type served for a path, by its extension ("text/html; charset=utf-8", "text/javascript; charset=utf-8", "text/css; charset=utf-8", …).
std::string_view content_type_for_path(std::string_view path);

}  // namespace brimel::shell
