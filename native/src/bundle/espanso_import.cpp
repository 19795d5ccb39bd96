/*
 * Imports text snippets from a YAML text in two stages. plan_of first checks the size, parses the
 * single document, reads it as match records and turns the plain ones into snippets, all without
 * the database. InsertPass then writes the snippets in batches and skips those whose shortcut is
 * taken. A text that cannot be read therefore fails before the first write, while a failed insert
 * comes after earlier rows may have been stored.
 */
#include "bundle/espanso_import.hpp"

#include <re2/re2.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

#include "bundle/merge_kinds.hpp"
#include "store/vault_item_store.hpp"
#include "util/clock.hpp"
#include "util/placeholders.hpp"
#include "util/text.hpp"

namespace brimel::bundle {

namespace {

using YAML::Node;

// The record's fields, in the order a record written as a list gives them.
enum Field { Trigger, Triggers, Replace, Label, Vars, Form, Script, ImagePath, Markdown, Html, kFieldCount };
// Indexed by Field, so the two lists must keep the same order and length.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "trigger", "triggers", "replace", "label", "vars", "form", "script", "image_path", "markdown", "html"};

constexpr std::string_view kCursorMarker = "$|$";
constexpr const char* kAliasBudgetText = "aliases expand the document beyond the size of its text";

// yaml-cpp keeps every plain scalar as characters; which of them are numbers or booleans (and so
// not texts) follows the YAML 1.2 core schema.
bool is_plain_non_text(const std::string& value) {
    // Compiled once, on first use. The whole scalar has to match: "12", "1e3", "0x1F" and ".inf"
    // are no texts, while "1.2.3" and "yes" are.
    static const RE2 kNumberOrBool(
        R"(true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)"
        R"(|[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\.(inf|Inf|INF)|\.nan|\.NaN|\.NAN)");
    return RE2::FullMatch(value, kNumberOrBool);
}

bool is_plain_null(const std::string& value) {
    return value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL";
}

enum class Shape { Null, Text, Other };

// Sorts a value by its tag. yaml-cpp tags quoted and block scalars "!" and plain ones "?", so
// `"12"` in quotes is a text, a plain `12` is Other and a plain `~` is Null. An explicit !!str
// makes a text of anything; a scalar with another explicit tag, such as !!int, is Other.
Shape shape_of(const Node& node) {
    if (!node.IsDefined() || node.IsNull()) return Shape::Null;
    if (!node.IsScalar()) return Shape::Other;
    const std::string& tag = node.Tag();
    if (tag == "!" || tag == "tag:yaml.org,2002:str") return Shape::Text;
    if (tag == "tag:yaml.org,2002:null") return Shape::Null;
    if (tag != "?") return Shape::Other;
    if (is_plain_null(node.Scalar())) return Shape::Null;
    return is_plain_non_text(node.Scalar()) ? Shape::Other : Shape::Text;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Aliases share nodes, so a short text can stand for a huge tree. Without aliases a document has
// fewer nodes than bytes; every node looked at spends one unit of that allowance.
struct Walk {
    // Nodes that may still be looked at. With 2 left, two calls of spend succeed and the third
    // sets `exhausted`, which stays set so that read_document can tell this failure from a wrong
    // layout.
    size_t budget;
    bool exhausted = false;
    bool spend() {
        if (budget == 0) exhausted = true;
        else --budget;
        return !exhausted;
    }
};

struct MatchRecord {
    std::optional<std::string> trigger;  // `trigger` as a text, or the first text of a list
    bool has_triggers = false;
    std::string first_of_triggers;  // empty for an empty list
    std::optional<std::string> replace;
    std::optional<std::string> label;
    bool dynamic = false;  // variables, a form, a script, an image or rich text
};

// False when the value is not what the field accepts.
bool read_field(Walk& walk, MatchRecord& record, int field, const Node& value) {
    const Shape shape = shape_of(value);
    // A null counts as a field not given, whichever field it is.
    if (shape == Shape::Null) return true;
    switch (field) {
        case Trigger:
            // A trigger of another type is passed over rather than refused; the record then has no
            // trigger and yields no snippet.
            if (shape == Shape::Text) record.trigger = value.Scalar();
            else if (value.IsSequence() && value.size() > 0 && shape_of(value[0]) == Shape::Text)
                record.trigger = value[0].Scalar();
            return true;
        case Triggers:
            if (!value.IsSequence()) return false;
            for (const Node& element : value) {
                // One element that is not a text, a null included, refuses the field. Elements are
                // charged to the allowance because an alias can repeat a long list at little cost
                // in text.
                if (!walk.spend() || shape_of(element) != Shape::Text) return false;
            }
            record.has_triggers = true;
            if (value.size() > 0) record.first_of_triggers = value[0].Scalar();
            return true;
        case Replace:
        case Label:
            if (shape != Shape::Text) return false;
            (field == Replace ? record.replace : record.label) = value.Scalar();
            return true;
        case Vars:
        case Form:
        case Script:
            // Any value at all marks the record as dynamic; the image and rich text fields below
            // must be texts as well.
            record.dynamic = true;
            return true;
        default:
            record.dynamic = true;
            return shape == Shape::Text;
    }
}

std::optional<MatchRecord> read_record(Walk& walk, const Node& node) {
    MatchRecord record;
    if (node.IsSequence()) {
        // The list form gives the fields by position and needs all ten, with null for the unused
        // ones: [":a", ~, "text", ~, ~, ~, ~, ~, ~, ~] is a trigger with its replacement.
        if (node.size() != kFieldCount) return std::nullopt;
        for (int field = 0; field < kFieldCount; ++field) {
            if (!walk.spend() || !read_field(walk, record, field, node[field])) return std::nullopt;
        }
        return record;
    }
    if (!node.IsMap()) return std::nullopt;
    std::array<bool, kFieldCount> seen{};
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!walk.spend() || shape_of(it->first) != Shape::Text) return std::nullopt;
        const std::string& key = it->first.Scalar();
        int field = 0;
        while (field < kFieldCount && kFieldNames[field] != key) ++field;
        // An unknown key is skipped without a look at its value.
        if (field == kFieldCount) continue;
        // A known key given twice refuses the record, even when one of the values is null.
        if (seen[field]) return std::nullopt;
        seen[field] = true;
        if (!read_field(walk, record, field, it->second)) return std::nullopt;
    }
    return record;
}

std::optional<std::vector<MatchRecord>> read_records(Walk& walk, const Node& list) {
    if (!list.IsSequence()) return std::nullopt;
    std::vector<MatchRecord> records;
    for (const Node& element : list) {
        if (!walk.spend()) return std::nullopt;
        auto record = read_record(walk, element);
        // One record that cannot be read refuses the whole list, so a document is never imported
        // in part because of its layout.
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

// The value of the one `matches` key of a mapping whose keys are all texts.
std::optional<Node> matches_of(Walk& walk, const Node& document) {
    if (!document.IsMap()) return std::nullopt;
    std::optional<Node> found;
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!walk.spend() || shape_of(it->first) != Shape::Text) return std::nullopt;
        if (it->first.Scalar() != "matches") continue;
        // A second `matches` gives the same answer as none.
        if (found) return std::nullopt;
        found = it->second;
    }
    return found;
}

// Only counts documents.
class IgnoredEvents final : public YAML::EventHandler {
public:
    // The bodies are empty because load_one_document counts by what HandleNextDocument returns.
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
};

// The text's one document. The documents are counted first, stopping at the second: yaml-cpp's
// LoadAll never returns on a stray "," at the top of a document (each pass answers one more empty
// document without reading on, until memory runs out).
// The reader's message with its line and column, without the library's name before them.
std::string yaml_error_text(const YAML::Exception& e) {
    if (e.mark.is_null()) return e.msg;
    return "ligne " + std::to_string(e.mark.line + 1) + ", colonne " + std::to_string(e.mark.column + 1) + ": " + e.msg;
}

Result<Node> load_one_document(const std::string& text) {
    try {
        // This first pass builds no nodes. It is needed because YAML::Load answers the first
        // document and would leave out a second one silently.
        std::istringstream stream(text);
        YAML::Parser parser(stream);
        IgnoredEvents events;
        int documents = 0;
        while (documents < 2 && parser.HandleNextDocument(events)) ++documents;
        if (documents == 0) return fail(fill_placeholders(kEspansoInvalidText, {"no document"}));
        if (documents > 1) return fail(fill_placeholders(kEspansoInvalidText, {"more than one document"}));
        return YAML::Load(text);
    } catch (const YAML::Exception& e) {
        return fail(fill_placeholders(kEspansoInvalidText, {yaml_error_text(e)}));
    }
}

Result<std::vector<MatchRecord>> read_document(std::string_view text) {
    const Node document = TRY(load_one_document(std::string(text)));
    // A text of 100 bytes may have 164 nodes looked at. One allowance serves both attempts below:
    // a mapping spends only in the first and a list only in the second.
    Walk walk{text.size() + 64};
    try {
        // Accepts a mapping with the list under `matches`, or else the bare list as the document
        // itself.
        if (auto matches = matches_of(walk, document)) {
            if (auto records = read_records(walk, *matches)) return std::move(*records);
        }
        if (auto records = read_records(walk, document)) return std::move(*records);
    } catch (const YAML::Exception& e) {
        return fail(fill_placeholders(kEspansoInvalidText, {yaml_error_text(e)}));
    }
    // Running out of allowance also comes back as nullopt, so it has to be asked about before the
    // layout is blamed.
    if (walk.exhausted) return fail(fill_placeholders(kEspansoInvalidText, {kAliasBudgetText}));
    return fail(kEspansoNoVariantText);
}

struct Snippet {
    std::string title;
    std::string content;
    std::optional<std::string> shortcut;
};

std::optional<std::string> trigger_of(const MatchRecord& record) {
    // `triggers` wins over `trigger` whenever it is given. If it is empty or its first text is
    // blank, the record has no trigger, even when `trigger` holds one.
    if (!record.has_triggers) return record.trigger;
    if (is_blank(record.first_of_triggers)) return std::nullopt;
    return record.first_of_triggers;
}

std::string without_cursor_markers(std::string_view text) {
    std::string out;
    size_t from = 0;
    // Copies the stretches between the markers: "Hi $|$ there" gives "Hi " and " there", and both
    // spaces stay.
    for (size_t at; (at = text.find(kCursorMarker, from)) != std::string_view::npos; from = at + kCursorMarker.size())
        out.append(text.substr(from, at - from));
    return out.append(text.substr(from));
}

// The trigger's typing prefix goes: the snippet is looked up by the bare word.
std::optional<std::string> shortcut_of(std::string_view trigger) {
    // Colons go first, then slashes: ":/Sig" becomes "sig", while "/:x" becomes ":x". A trigger of
    // nothing but prefix, such as "::", leaves no shortcut, and the snippet is stored without one.
    std::string_view word = trim_white_space(trigger);
    while (word.starts_with(':')) word.remove_prefix(1);
    while (word.starts_with('/')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    return unicode_lower(word);
}

std::optional<Snippet> snippet_of(const MatchRecord& record) {
    // Needs a replacement text that is not blank and nothing dynamic, since a stored snippet holds
    // only fixed text.
    if (record.dynamic || !record.replace || is_blank(*record.replace)) return std::nullopt;
    auto trigger = trigger_of(record);
    if (!trigger) return std::nullopt;
    Snippet snippet;
    snippet.content = without_cursor_markers(trim_white_space(*record.replace));
    snippet.shortcut = shortcut_of(*trigger);
    // The title falls back to the trigger as written: ":sig" without a label gives the title
    // ":sig" and the shortcut "sig".
    snippet.title = record.label && !is_blank(*record.label) ? *record.label : *trigger;
    return snippet;
}

// The rows of one import, built from the text alone.
struct Plan {
    std::vector<Snippet> snippets;
    uint64_t skipped_dynamic = 0;
};

Result<Plan> plan_of(std::string_view yaml_text) {
    // The size is taken before trimming and parsing, so an oversized text costs no work. The shift
    // by 20 turns bytes into MiB for the message, as 2,097,152 would give 2.
    if (yaml_text.size() > kEspansoMaxTextBytes)
        return fail(fill_placeholders(kEspansoTooLargeText, {std::to_string(yaml_text.size()),
                                                             std::to_string(kEspansoMaxTextBytes >> 20)}));
    const std::string_view text = trim_white_space(yaml_text);
    if (text.empty()) return fail(kEspansoEmptyText);
    const auto records = TRY(read_document(text));
    Plan plan;
    for (const auto& record : records) {
        if (auto snippet = snippet_of(record)) plan.snippets.push_back(std::move(*snippet));
    }
    // Counts every record that gave no snippet, those without a replacement or a trigger included:
    // 5 records and 3 snippets make 2.
    plan.skipped_dynamic = records.size() - plan.snippets.size();
    return plan;
}

// The insert pass over the candidates, one batch at a time.
class InsertPass {
public:
    // Keeps references to the plan and the folder, which must outlive the pass. A batch size of 0
    // is raised to 1, since write_rows would otherwise never advance and the import would loop
    // forever. The time is taken once, so all rows of an import share it.
    InsertPass(const Plan& plan, const std::string& folder, size_t batch_rows)
        : plan_(plan), folder_(folder), batch_rows_(std::max<size_t>(batch_rows, 1)), now_(now_ms()) {
        result_.skipped_dynamic = plan.skipped_dynamic;
    }

    bool done() const { return next_ == plan_.snippets.size(); }
    EspansoImportResult take_result() { return std::move(result_); }

    // A failed insert stops the import and keeps the rows before it.
    Status write_batch(sqlite3* db) {
        return store::commit_batch(
            db, [this](sqlite3* conn) { return write_rows(conn); },
            [](const std::string& error) { return fill_placeholders(kEspansoInsertErrorText, {error}); });
    }

private:
    Status write_rows(sqlite3* db) {
        // Prepared anew for each batch, because the connection is handed in per batch.
        auto writer = store::VaultItemWriter::prepare(db);
        if (!writer) return fail(fill_placeholders(kEspansoInsertErrorText, {writer.error()}));
        size_t bytes = 0;
        // Ends at the row count, the byte limit or the last snippet. Bytes are checked before a
        // row is taken, so a single snippet above the limit still goes in. With 250 short snippets
        // and 100 rows a batch, the batches hold 100, 100 and 50.
        for (size_t rows = 0; rows < batch_rows_ && bytes < store::kWriteBatchBytes && !done(); ++rows) {
            const Snippet& snippet = plan_.snippets[next_++];
            // Looked up just before the insert, within the same batch. A snippet without a
            // shortcut is inserted without this check, so importing it twice stores it twice.
            if (snippet.shortcut && writer->shortcut_taken(*snippet.shortcut)) {
                ++result_.skipped_duplicate;
                result_.warnings.push_back(fill_placeholders(kEspansoDuplicateWarning, {*snippet.shortcut}));
                // A skipped snippet still counts as a row of the batch, but adds no bytes.
                continue;
            }
            auto inserted = writer->insert(item_of(snippet));
            if (!inserted) return fail(fill_placeholders(kEspansoInsertErrorText, {inserted.error()}));
            ++result_.imported;
            bytes += snippet.title.size() + snippet.content.size();
        }
        return {};
    }

    store::VaultItem item_of(const Snippet& snippet) const {
        store::VaultItem item;
        item.title = snippet.title;
        item.content = snippet.content;
        item.folder = folder_;
        item.shortcut = snippet.shortcut;
        item.type = "snippet";
        item.created_at = item.updated_at = now_;
        return item;
    }

    const Plan& plan_;
    const std::string& folder_;
    const size_t batch_rows_;
    const int64_t now_;
    // The next snippet to take. It carries over from batch to batch together with result_, so each
    // batch goes on where the last one stopped.
    size_t next_ = 0;
    EspansoImportResult result_;
};

}  // namespace

Result<EspansoImportResult> import_espanso(std::string_view yaml_text, const std::string& folder,
                                           const store::BatchRunner& run_batch, size_t batch_rows) {
    const Plan plan = TRY(plan_of(yaml_text));
    // A plan without snippets is done at once: no batch runs and the answer only tells how many
    // records were skipped.
    InsertPass pass(plan, folder, batch_rows);
    while (!pass.done()) TRY(run_batch([&](sqlite3* db) { return pass.write_batch(db); }));
    return pass.take_result();
}

Result<EspansoImportResult> import_espanso(sqlite3* db, std::string_view yaml_text, const std::string& folder) {
    return import_espanso(yaml_text, folder, store::batches_on(db));
}

}  // namespace brimel::bundle
