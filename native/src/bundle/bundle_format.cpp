/*
 * Reads and writes the JSON inside a bundle, along with its checksum, time and file name texts.
 * Both parsers send their text through parse_strict, which builds the tree and notes repeated keys
 * on the way, and then read it through Fields, which turns a missing, repeated or wrongly typed
 * field into an error. Neither parser compares the schema or the checksum: read_bundle does that
 * with the manifest it gets back. Keys that no reader asks for are ignored.
 */
#include "bundle/bundle_format.hpp"

#include <ctime>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "crypto.hpp"
#include "util/json.hpp"

namespace brimel::bundle {

namespace {

// Thrown out of the parser callback to stop the parse at once. It does not derive from the JSON
// library's exception, so parse_strict needs a second catch for it.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("nesting deeper than " + std::to_string(kMaxBundleJsonDepth) + " levels") {}
};

// A parsed document and the keys that its top-level object, or an object directly inside it,
// gives more than once ("key" or "parent/key"): the parser itself keeps the last one silently.
struct StrictDocument {
    SortedJson value;
    std::set<std::string> repeated;
};

Result<StrictDocument> parse_strict(std::string_view text) {
    StrictDocument doc;
    struct Level {
        std::string name;  // the key this object or array stands under, "" in an array
        bool is_object = false;
        std::set<std::string> keys;
    };
    // The objects and arrays open at this point, outermost first: the size is 1 among the
    // top-level keys and 2 inside `counts`.
    std::vector<Level> levels;
    std::string last_key;
    auto on_event = [&](int depth, SortedJson::parse_event_t event, SortedJson& parsed) {
        using E = SortedJson::parse_event_t;
        // The parser reports depth 0 for the document itself, so an event at depth 64 passes and
        // one at 65 ends the parse before anything deeper is built.
        if (depth > kMaxBundleJsonDepth) throw TooDeep();
        if (event == E::object_start || event == E::array_start) {
            // Inside an object the last key read names the container that opens now. Inside an
            // array last_key is left over from an earlier object, hence the empty name.
            const bool inside_object = !levels.empty() && levels.back().is_object;
            levels.push_back({inside_object ? last_key : "", event == E::object_start, {}});
        } else if (event == E::object_end || event == E::array_end) {
            if (!levels.empty()) levels.pop_back();
        } else if (event == E::key) {
            last_key = parsed.get<std::string>();
            // insert answers false for a key this object already had. A second `salt` at the top
            // is noted as "salt", a second `clips` in `counts` as "counts/clips"; repeats deeper
            // down, as inside a clip, keep the last value without a note.
            if (levels.size() <= 2 && !levels.back().keys.insert(last_key).second)
                doc.repeated.insert(levels.size() == 1 ? last_key : levels.back().name + "/" + last_key);
        }
        // True keeps the value in the tree; false would drop it.
        return true;
    };
    try {
        doc.value = SortedJson::parse(text, on_event);
    } catch (const SortedJson::exception& e) {
        return fail(json_error_text(e.what()));
    } catch (const TooDeep& e) {
        return fail(e.what());
    }
    return doc;
}

// Reads the fields of one object by name, with the reasons a field is refused.
class Fields {
public:
    // Keeps references to the document and the object, so both must outlive it. A parent that is
    // not empty must be the top-level key of `object`, since repeats are looked up as
    // "parent/key".
    Fields(const StrictDocument& doc, const SortedJson& object, std::string parent = "")
        : doc_(doc), object_(object), parent_(std::move(parent)) {}

    Result<const SortedJson*> required(const std::string& key) const {
        const std::string path = parent_.empty() ? key : parent_ + "/" + key;
        // Asked before the lookup, because the tree holds only the last of the repeated values and
        // no longer shows that there were two.
        if (doc_.repeated.contains(path)) return fail("duplicate field `" + key + "`");
        auto found = object_.find(key);
        if (found == object_.end()) return fail("missing field `" + key + "`");
        return &*found;
    }
    Result<std::string> text(const std::string& key) const {
        const SortedJson* v = TRY(required(key));
        if (!v->is_string()) return type_error(key, "a string");
        return v->get<std::string>();
    }
    Result<bool> boolean(const std::string& key) const {
        const SortedJson* v = TRY(required(key));
        if (!v->is_boolean()) return type_error(key, "a boolean");
        return v->get<bool>();
    }
    Result<uint64_t> count(const std::string& key) const {
        const SortedJson* v = TRY(required(key));
        // The parser stores a whole number without a minus sign as unsigned, so 12 passes while -1
        // and 12.0 are refused.
        if (!v->is_number_unsigned()) return type_error(key, "a non-negative integer");
        return v->get<uint64_t>();
    }
    Result<const SortedJson*> list(const std::string& key) const {
        const SortedJson* v = TRY(required(key));
        if (!v->is_array()) return type_error(key, "a list");
        return v;
    }
    Result<std::optional<std::string>> optional_text(const std::string& key) const {
        // Absent and null both mean no text, yet a key given twice is refused even when its last
        // value is null; for other values `required` makes that check. `contains` must come first,
        // as operator[] on a const object needs the key to exist.
        if (!object_.contains(key) || object_[key].is_null()) {
            if (doc_.repeated.contains(key)) return fail("duplicate field `" + key + "`");
            return std::optional<std::string>{};
        }
        return std::optional<std::string>(TRY(text(key)));
    }

private:
    static std::unexpected<std::string> type_error(const std::string& key, const char* wanted) {
        return fail("invalid type for `" + key + "`: expected " + wanted);
    }
    const StrictDocument& doc_;
    const SortedJson& object_;
    std::string parent_;
};

Result<std::vector<SortedJson>> json_list(const Fields& fields, const std::string& key) {
    const SortedJson* list = TRY(fields.list(key));
    // Copied out, because the parsed document ends with the parser function that called this.
    return std::vector<SortedJson>(list->begin(), list->end());
}

Result<std::vector<std::string>> text_list(const Fields& fields, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& element : *TRY(fields.list(key))) {
        if (!element.is_string()) return fail("invalid type in `" + key + "`: expected strings");
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::string utc_text(std::chrono::system_clock::time_point time, const char* pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm fields{};
    // gmtime_r fills the caller's struct, where gmtime would share one between threads.
    gmtime_r(&seconds, &fields);
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof buffer, pattern, &fields);
    return std::string(buffer, n);
}

}  // namespace

std::string checksum_hex(std::string_view bytes) {
    return sha256_hex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    // floor rounds towards the past, which keeps nanos at zero or more before 1970 as well: a
    // quarter of a second before the epoch is second -1 plus 750,000,000 ns, written as
    // "23:59:59.750".
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds).count();
    std::string out = utc_text(seconds, "%Y-%m-%dT%H:%M:%S");
    if (nanos != 0) {
        char fraction[32];
        // Takes the shortest width that loses nothing: 500,000,000 ns gives ".500", 250,000 ns
        // ".000250" and 1,500 ns ".000001500".
        if (nanos % 1'000'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(nanos / 1'000));
        else
            std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
        out += fraction;
    }
    return out + "+00:00";
}

std::string bundle_filename(std::chrono::system_clock::time_point time) {
    // Fractions of a second are dropped, so two exports within the same second get the same name.
    return "brimel-" + utc_text(time, "%Y%m%d-%H%M%S") + ".brimel";
}

Result<BundleManifest> parse_bundle_manifest(std::string_view text) {
    const StrictDocument doc = TRY(parse_strict(text));
    if (!doc.value.is_object()) return fail("invalid type: expected a JSON object");
    const Fields fields(doc, doc.value);
    BundleManifest m;
    // TRY returns at the first failure, so the order of these reads decides which error is
    // reported when several fields are wrong.
    m.schema = TRY(fields.text("schema"));
    m.app_version = TRY(fields.text("appVersion"));
    m.exported_at = TRY(fields.text("exportedAt"));
    m.encrypted = TRY(fields.boolean("encrypted"));
    m.salt = TRY(fields.optional_text("salt"));
    m.checksum_sha256 = TRY(fields.text("checksumSha256"));
    const SortedJson* counts = TRY(fields.required("counts"));
    if (!counts->is_object()) return fail("invalid type for `counts`: expected an object");
    const Fields count_fields(doc, *counts, "counts");
    m.counts.clips = TRY(count_fields.count("clips"));
    m.counts.projects = TRY(count_fields.count("projects"));
    m.counts.vault_items = TRY(count_fields.count("vaultItems"));
    m.counts.rules = TRY(count_fields.count("rules"));
    m.counts.webhooks = TRY(count_fields.count("webhooks"));
    m.excluded = TRY(text_list(fields, "excluded"));
    return m;
}

Result<BundlePayload> parse_bundle_payload(std::string_view text) {
    const StrictDocument doc = TRY(parse_strict(text));
    if (!doc.value.is_object()) return fail("invalid type: expected a JSON object");
    const Fields fields(doc, doc.value);
    BundlePayload p;
    // Each of the five lists must be present, even when empty. The key here is `vault_items`,
    // while the manifest's counts say `vaultItems`.
    p.clips = TRY(json_list(fields, "clips"));
    p.projects = TRY(json_list(fields, "projects"));
    p.vault_items = TRY(json_list(fields, "vault_items"));
    p.rules = TRY(json_list(fields, "rules"));
    p.webhooks = TRY(json_list(fields, "webhooks"));
    return p;
}

std::string payload_json_text(const BundlePayload& payload) {
    OrderedJson out = OrderedJson::object();
    auto put = [&out](const char* key, const std::vector<SortedJson>& list) {
        OrderedJson array = OrderedJson::array();
        for (const auto& element : list) array.push_back(OrderedJson(element));
        out[key] = std::move(array);
    };
    put("clips", payload.clips);
    put("projects", payload.projects);
    put("vault_items", payload.vault_items);
    put("rules", payload.rules);
    put("webhooks", payload.webhooks);
    return to_json_text(out);
}

}  // namespace brimel::bundle
