#include "util/base64.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace brimel {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string bad_symbol(char symbol, size_t offset) {
    const auto byte = static_cast<unsigned char>(symbol);
    char shown[8];
    if (byte > 0x20 && byte < 0x7f)
        std::snprintf(shown, sizeof shown, "'%c'", symbol);
    else
        std::snprintf(shown, sizeof shown, "0x%02X", byte);
    return std::string("bad symbol ") + shown + " at offset " + std::to_string(offset);
}

// libsodium only says that a text does not decode; this says why, the first fault from the left.
std::optional<std::string> base64_fault(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '=' && kAlphabet.find(text[i]) == std::string_view::npos) return bad_symbol(text[i], i);
    if (text.size() % 4 != 0) return "bad length";
    const size_t pad = text.find('=');
    if (pad == std::string_view::npos) return std::nullopt;
    if (pad + 2 < text.size() || text.find_first_not_of('=', pad) != std::string_view::npos) return "bad padding";
    // One "=" leaves two spare bits in the symbol before it, two leave four; set ones make the text
    // a second spelling of the same bytes.
    const size_t last = pad - 1;
    const size_t spare_bits = text.size() - pad == 2 ? 0x0f : 0x03;
    if (kAlphabet.find(text[last]) & spare_bits) return bad_symbol(text[last], last);
    return std::nullopt;
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
    if (sodium_init() < 0) std::abort();  // libsodium cannot work at all: nothing sensible remains
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    if (auto fault = base64_fault(text)) return fail(std::move(*fault));
    if (sodium_init() < 0) std::abort();
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    // Without an ignore set and with the end checked, only canonical padded text passes.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("bad padding");  // not reached: the fault check above refuses all that libsodium does
    out.resize(len);
    return out;
}

}  // namespace brimel
