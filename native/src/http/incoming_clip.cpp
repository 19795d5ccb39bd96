#include "http/incoming_clip.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "util/text.hpp"

namespace brimel::http {

namespace {

constexpr int kTooDeep = 128;  // levels of arrays and objects refused, the body itself being level 1
constexpr size_t kFields = 4;
constexpr std::string_view kSyntaxPrefix = "Failed to parse the request body as JSON: ";
constexpr std::string_view kShapePrefix = "Failed to deserialize the JSON body into the target type: ";

// The members in the order of the array form.
enum class Field : size_t { Content, SourceUrl, Domain, GithubMeta, Other };
constexpr std::array<std::string_view, kFields> kFieldNames = {"content", "source_url", "domain", "github_meta"};

Field field_named(std::string_view name) {
    for (size_t i = 0; i < kFields; ++i) {
        if (kFieldNames[i] == name) return static_cast<Field>(i);
    }
    return Field::Other;
}

// A value as shape errors name it.
std::string describe(const SortedJson& value) {
    switch (value.type()) {
        case SortedJson::value_t::null: return "null";
        case SortedJson::value_t::boolean: return "boolean `" + value.dump() + "`";
        case SortedJson::value_t::number_integer:
        case SortedJson::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case SortedJson::value_t::number_float: return "floating point `" + value.dump() + "`";
        case SortedJson::value_t::string: return "string " + json_quote(cut_for_error(value.get_ref<const std::string&>()));
        default: return value.type_name();
    }
}

// The reader's text without its exception id. It quotes the token read so far as raw bytes, which
// may be a whole long text or not UTF-8 at all: the quote is cut short, or dropped.
std::string reader_message(const std::string& token, const nlohmann::detail::exception& e) {
    std::string text = e.what();
    if (text.starts_with("[json.exception.")) {
        const size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    const std::string quote = "; last read: '" + token + "'";
    const size_t at = text.find(quote);
    if (at != std::string::npos) {
        text.replace(at, quote.size(), is_valid_utf8(token) ? "; last read: '" + cut_for_error(token) + "'" : "");
    }
    return text;
}

// Reads the body in one pass, so that a repeated member is seen (the DOM keeps the last one
// silently), the first fault in reading order is the one answered, and nesting is refused before
// it goes deeper. The value of github_meta is built by the library's own DOM builder.
class BodyReader final : public nlohmann::json_sax<SortedJson> {
public:
    IncomingClip clip;
    BodyError error{};

    bool null() override { return meta_ ? meta_->null() : skipped() || scalar(SortedJson()); }
    bool boolean(bool v) override { return meta_ ? meta_->boolean(v) : skipped() || scalar(SortedJson(v)); }
    bool number_integer(number_integer_t v) override {
        return meta_ ? meta_->number_integer(v) : skipped() || scalar(SortedJson(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return meta_ ? meta_->number_unsigned(v) : skipped() || scalar(SortedJson(v));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        return meta_ ? meta_->number_float(v, text) : skipped() || scalar(SortedJson(v));
    }
    bool string(string_t& v) override { return meta_ ? meta_->string(v) : skipped() || scalar(SortedJson(std::move(v))); }
    bool binary(binary_t&) override { return true; }  // a JSON text holds none

    bool start_object(std::size_t n) override { return open(true, n); }
    bool start_array(std::size_t n) override { return open(false, n); }
    bool end_object() override { return close(true); }
    bool end_array() override { return close(false); }

    bool key(string_t& name) override {
        if (meta_) return meta_->key(name);
        if (depth_ != 1) return true;
        member_ = field_named(name);
        if (member_ == Field::Other) return true;
        bool& seen = seen_[static_cast<size_t>(member_)];
        if (seen) return shape("duplicate field `" + name + "`");
        seen = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
        return syntax(reader_message(token, e));
    }

private:
    bool syntax(const std::string& text) {
        error = {400, std::string(kSyntaxPrefix) + text};
        return false;
    }

    bool shape(const std::string& text) {
        error = {422, std::string(kShapePrefix) + text};
        return false;
    }

    bool wrong_type(const std::string& found) { return shape("invalid type: " + found + ", expected a string"); }

    // Inside a container of an ignored member's value.
    bool skipped() const { return depth_ > 1; }

    // The field whose value starts at depth 1: the member just named, or the array's next element.
    bool next_field(Field& field) {
        if (!top_is_array_) {
            field = member_;
            return true;
        }
        if (elements_ == kFields) return syntax("expected the end of the array after its 4 elements");
        field = static_cast<Field>(elements_++);
        return true;
    }

    bool scalar(SortedJson value) {
        if (depth_ == 0) return shape("invalid type: " + describe(value) + ", expected struct IncomingClip");
        Field field = Field::Other;
        if (!next_field(field)) return false;
        switch (field) {
            case Field::Content:
                if (!value.is_string()) return wrong_type(describe(value));
                clip.content = std::move(value.get_ref<std::string&>());
                return true;
            case Field::SourceUrl:
            case Field::Domain:
                if (value.is_null()) return true;
                if (!value.is_string()) return wrong_type(describe(value));
                (field == Field::SourceUrl ? clip.source_url : clip.domain) = std::move(value.get_ref<std::string&>());
                return true;
            case Field::GithubMeta:
                if (!value.is_null()) clip.github_meta = std::move(value);
                return true;
            case Field::Other: break;
        }
        return true;
    }

    bool open(bool object, std::size_t n) {
        if (depth_ + 1 >= kTooDeep) {
            return syntax("nesting too deep: arrays and objects may be nested " + std::to_string(kTooDeep - 1) +
                          " levels at most");
        }
        ++depth_;
        if (!meta_) {
            if (depth_ == 1) {
                top_is_array_ = !object;
                return true;
            }
            if (depth_ > 2) return true;
            Field field = Field::Other;
            if (!next_field(field)) return false;
            if (field == Field::Other) return true;
            if (field != Field::GithubMeta) return wrong_type(object ? "map" : "sequence");
            meta_.emplace(clip.github_meta.emplace(), false);
        }
        return object ? meta_->start_object(n) : meta_->start_array(n);
    }

    bool close(bool object) {
        --depth_;
        if (meta_) {
            const bool ok = object ? meta_->end_object() : meta_->end_array();
            if (depth_ == 1) meta_.reset();
            return ok;
        }
        if (depth_ > 0) return true;
        if (top_is_array_ && elements_ < kFields) {
            return shape("invalid length " + std::to_string(elements_) + ", expected struct IncomingClip with " +
                         std::to_string(kFields) + " elements");
        }
        if (!top_is_array_ && !seen_[static_cast<size_t>(Field::Content)]) return shape("missing field `content`");
        return true;
    }

    int depth_ = 0;  // containers open around the current token; the body's own is 1
    bool top_is_array_ = false;
    Field member_ = Field::Other;  // the member of the body's object whose value comes next or is open
    std::array<bool, kFields> seen_{};
    size_t elements_ = 0;  // values begun in the body's array
    std::optional<nlohmann::detail::json_sax_dom_parser<SortedJson>> meta_;  // while inside github_meta
};

}  // namespace

Result<IncomingClip, BodyError> read_incoming_clip(std::string_view body) {
    BodyReader reader;
    if (!SortedJson::sax_parse(body, &reader, SortedJson::input_format_t::json, true)) {
        return std::unexpected(std::move(reader.error));
    }
    return std::move(reader.clip);
}

std::optional<std::string> stored_source_url(const IncomingClip& clip) {
    if (clip.github_meta) return "github::" + to_json_text(*clip.github_meta);
    return clip.source_url;
}

bool is_json_content_type(std::optional<std::string_view> value) {
    if (!value) return false;
    std::string_view media_type = value->substr(0, value->find(';'));
    const size_t begin = media_type.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return false;
    media_type = media_type.substr(begin, media_type.find_last_not_of(" \t") - begin + 1);
    std::string lower(media_type);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    constexpr std::string_view kApplication = "application/";
    if (!lower.starts_with(kApplication)) return false;
    const std::string_view subtype = std::string_view(lower).substr(kApplication.size());
    if (subtype.find_first_of(" \t/") != std::string_view::npos) return false;
    return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

}  // namespace brimel::http
