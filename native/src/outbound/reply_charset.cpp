#include "outbound/reply_charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>

#include "util/text.hpp"

namespace brimel::outbound {

namespace {

// The labels the web's Encoding Standard gives these two; ICU reads some of them otherwise
// (latin-1 and ASCII as themselves, so 0x80 would not be "€").
constexpr std::array<std::string_view, 17> kWindows1252Labels = {
    "ansi_x3.4-1968", "ascii",      "cp1252",     "cp819",        "csisolatin1", "ibm819",
    "iso-8859-1",     "iso-ir-100", "iso8859-1",  "iso88591",     "iso_8859-1",  "iso_8859-1:1987",
    "l1",             "latin1",     "us-ascii",   "windows-1252", "x-cp1252"};
constexpr std::array<std::string_view, 6> kUtf8Labels = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                                                          "utf-8", "utf8", "x-unicode20utf8"};

bool listed(std::span<const std::string_view> labels, std::string_view label) {
    return std::ranges::find(labels, label) != labels.end();
}

std::string icu_name_of(std::string_view label) {
    const std::string lower = ascii_lower(trim_ascii_white_space(label));
    if (listed(kWindows1252Labels, lower)) return "windows-1252";
    // ICU would open its default converter for an empty name, and read a name only up to a NUL.
    if (lower.empty() || listed(kUtf8Labels, lower) || lower.find('\0') != std::string::npos) return "UTF-8";
    return lower;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's own substitution writes U+001A for a bad single byte in some character sets.
void write_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    static const UChar kReplacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

Converter open_converter(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &error));
    if (!converter || U_FAILURE(error)) {  // an unknown name reads as UTF-8
        error = U_ZERO_ERROR;
        converter.reset(ucnv_open("UTF-8", &error));
    }
    if (!converter || U_FAILURE(error)) return nullptr;
    ucnv_setToUCallBack(converter.get(), write_replacement_character, nullptr, nullptr, nullptr, &error);
    return U_FAILURE(error) ? nullptr : std::move(converter);
}

}  // namespace

std::string decode_reply_body(std::string_view bytes, std::string_view label) {
    Converter source = open_converter(icu_name_of(label));
    Converter utf8 = open_converter("UTF-8");
    // Only out of memory or without ICU's data: UTF-8 itself needs no table.
    if (!source || !utf8) throw std::runtime_error("no character set converter could be opened");
    if (ucnv_getType(source.get()) == UCNV_UTF8 && is_valid_utf8(bytes)) return std::string(bytes);

    std::string out(bytes.size() + 16, '\0');
    size_t written = 0;
    const char* from = bytes.data();
    std::array<UChar, 1024> pivot;
    UChar* pivot_source = pivot.data();
    UChar* pivot_target = pivot.data();
    for (bool first = true;; first = false) {
        char* to = out.data() + written;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_convertEx(utf8.get(), source.get(), &to, out.data() + out.size(), &from, bytes.data() + bytes.size(),
                       pivot.data(), &pivot_source, &pivot_target, pivot.data() + pivot.size(), first, true, &error);
        written = static_cast<size_t>(to - out.data());
        if (error != U_BUFFER_OVERFLOW_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

}  // namespace brimel::outbound
