#include "ai/classification.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::ai {

namespace {

constexpr std::string_view kOpeningFence = "```json";
constexpr std::string_view kFence = "```";
constexpr size_t kMaxTags = 4;
constexpr std::array<std::string_view, 6> kContentTypes = {"url", "text", "code", "json", "email", "credential"};

void strip_prefix_repeatedly(std::string_view& text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

void strip_suffix_repeatedly(std::string_view& text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
}

// The reply's object as read, before the rules of the result apply; absent and null alike are none.
struct RawClassification {
    std::optional<std::string> content_type;
    std::vector<std::string> tags;  // the text items of the array only, at most kMaxTags of them
    std::optional<std::string> suggested_project;
};

// Reads the object text in one pass, so that a repeated member is seen (the DOM keeps the last
// one silently) and the first fault in reading order is the one reported.
class RawReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    RawClassification raw;
    std::string error;

    bool null() override {
        if (depth_ == 0) return top_level("null");
        return true;  // null is absent for every member, so it is never of the wrong type
    }
    bool boolean(bool) override { return member_value("boolean"); }
    bool number_integer(number_integer_t) override { return member_value("number"); }
    bool number_unsigned(number_unsigned_t) override { return member_value("number"); }
    bool number_float(number_float_t, const string_t&) override { return member_value("number"); }
    bool binary(binary_t&) override { return member_value("binary"); }

    bool string(string_t& value) override {
        if (in_tags_ && depth_ == 2) {
            if (raw.tags.size() < kMaxTags) raw.tags.push_back(std::move(value));
            return true;
        }
        if (depth_ == 0) return top_level("string");
        if (depth_ != 1) return true;
        if (member_ == Member::ContentType) raw.content_type = std::move(value);
        else if (member_ == Member::SuggestedProject) raw.suggested_project = std::move(value);
        else if (member_ == Member::Tags) return wrong_type("string");
        return true;
    }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1 && !check_container("object", false)) return false;
        ++depth_;
        return true;
    }

    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        member_ = member_named(name);
        if (member_ == Member::Other) return true;
        bool& seen = seen_[static_cast<size_t>(member_)];
        if (seen) {
            error = "duplicate field `" + name + "`";
            return false;
        }
        seen = true;
        return true;
    }

    bool end_object() override {
        --depth_;
        return true;
    }

    bool start_array(std::size_t) override {
        if (depth_ == 0) return top_level("array");
        if (depth_ == 1) {
            if (!check_container("array", true)) return false;
            in_tags_ = member_ == Member::Tags;
        }
        ++depth_;
        return true;
    }

    bool end_array() override {
        if (--depth_ == 1) in_tags_ = false;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    enum class Member : size_t { ContentType, Tags, SuggestedProject, Other };

    static Member member_named(std::string_view name) {
        if (name == "content_type") return Member::ContentType;
        if (name == "tags") return Member::Tags;
        if (name == "suggested_project") return Member::SuggestedProject;
        return Member::Other;
    }

    static const char* member_text(Member m) {
        switch (m) {
            case Member::ContentType: return "content_type";
            case Member::Tags: return "tags";
            case Member::SuggestedProject: return "suggested_project";
            case Member::Other: break;
        }
        return "";
    }

    bool top_level(const char* kind) {
        error = std::string("invalid type: ") + kind + ", expected a JSON object";
        return false;
    }

    bool wrong_type(const char* kind) {
        error = std::string("invalid type: ") + kind + ", expected " +
                (member_ == Member::Tags ? "an array" : "a string") + " for " + member_text(member_);
        return false;
    }

    // A scalar other than a text or null: of the wrong type as a known member's value, skipped
    // anywhere else.
    bool member_value(const char* kind) {
        if (depth_ == 0) return top_level(kind);
        if (depth_ != 1 || member_ == Member::Other) return true;
        return wrong_type(kind);
    }

    // A container opening as a top-level member's value: only the tags take one, an array.
    bool check_container(const char* kind, bool is_array) {
        if (member_ == Member::Other) return true;
        if (member_ == Member::Tags && is_array) return true;
        return wrong_type(kind);
    }

    int depth_ = 0;  // containers open around the current token; the object itself is 1
    Member member_ = Member::Other;  // the top-level member whose value comes next or is open
    bool in_tags_ = false;
    std::array<bool, 3> seen_{};
};

}  // namespace

Result<Classification> parse_classification(std::string_view reply) {
    std::string_view text = trim_white_space(reply);
    strip_prefix_repeatedly(text, kOpeningFence);
    strip_prefix_repeatedly(text, kFence);
    strip_suffix_repeatedly(text, kFence);
    text = trim_white_space(text);

    const size_t open = text.find('{');
    if (open == std::string_view::npos) return fail("No JSON object found in AI response");
    const size_t close = text.rfind('}');
    if (close == std::string_view::npos || close < open) return fail("Unclosed JSON object in AI response");
    const std::string_view object_text = text.substr(open, close - open + 1);

    RawReader reader;
    // Strict: the object text must be one JSON value and nothing after it but white space.
    if (!nlohmann::json::sax_parse(object_text, &reader, nlohmann::json::input_format_t::json, true)) {
        return fail("JSON parse error: " + reader.error + " \u2014 raw: " + std::string(object_text));
    }

    Classification out;
    out.content_type = "text";
    if (reader.raw.content_type) {
        for (std::string_view known : kContentTypes) {
            if (*reader.raw.content_type == known) out.content_type = known;
        }
    }
    out.tags.reserve(reader.raw.tags.size());
    for (const std::string& tag : reader.raw.tags) out.tags.push_back(unicode_lower(tag));
    out.suggested_project = std::move(reader.raw.suggested_project);
    return out;
}

std::string classification_json(const Classification& c) {
    OrderedJson j = OrderedJson::object();
    j["content_type"] = c.content_type;
    j["tags"] = c.tags;
    j["suggested_project"] = json_or_null<OrderedJson>(c.suggested_project);
    return to_json_text(j);
}

}  // namespace brimel::ai
