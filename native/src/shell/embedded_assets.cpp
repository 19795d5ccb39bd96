/*
 * Finds a page file in the sorted table by binary search and unpacks its Brotli data into a fresh
 * string on each request; nothing is cached. An unknown path and data that does not decode both
 * give an empty optional, so a caller cannot tell them apart. The content type is worked out from
 * the path alone and never consults the table.
 */
#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace brimel::shell {
namespace {

// The table is generated in path order, so an exact lookup is a binary search.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const EmbeddedAsset& asset, std::string_view key) { return asset.path < key; });
    // lower_bound gives the first path not below the key, so a near miss must be refused:
    // "/index.htm" could land on "/index.html".
    if (it == table.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::string> brotli_decode(std::span<const uint8_t> data) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    std::string out;
    size_t available_in = data.size();
    const uint8_t* next_in = data.data();
    // Each round drains up to 16384 bytes: a 40000-byte file arrives as 16384, 16384 and 7232. All
    // input is offered at once, so a request for more input means the data is cut short.
    while (true) {
        uint8_t chunk[16384];
        size_t available_out = sizeof chunk;
        uint8_t* next_out = chunk;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
        // Bytes left after the end of the stream make the whole asset invalid. An empty file still
        // succeeds, as an empty string.
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // an error or a cut stream
    }
}

}  // namespace

std::optional<std::string> lookup_asset_in(std::span<const EmbeddedAsset> table, std::string_view path) {
    const EmbeddedAsset* asset = find_asset(table, path);
    if (!asset) return std::nullopt;
    return brotli_decode(asset->brotli);
}

std::optional<std::string> lookup_asset(std::string_view path) { return lookup_asset_in(embedded_asset_table(), path); }

std::string_view content_type_for_path(std::string_view path) {
    struct Type {
        std::string_view extension, content_type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},      {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},              {".svg", "image/svg+xml"},
        {".png", "image/png"},                      {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},                   {".txt", "text/plain; charset=utf-8"},
    };
    size_t name_start = path.rfind('/');
    // Only the last path segment counts, so "/v1.2/readme" has no extension, while "/a/app.min.js"
    // gives ".js".
    std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = name.substr(dot);
        for (const auto& type : kTypes) {
            if (type.extension == extension) return type.content_type;
        }
    }
    return "application/octet-stream";
}

}  // namespace brimel::shell
