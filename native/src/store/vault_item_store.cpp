/*
 * Reads, writes and searches the vault_items table, and renders its rows either as VaultItem
 * records or directly as JSON. Both forms read columns by position, so they depend on the order in
 * kItemColumns. VaultItemWriter keeps its prepared statements and an index of row ids by folder
 * and title across calls, filling all but the insert on first need. The single-use functions
 * prepare their statement afresh on each call. Reads that go through query_list skip rows that do
 * not convert, and the JSON list does the same by cutting its buffer back.
 */
#include "store/vault_item_store.hpp"

#include <charconv>
#include <string_view>

#include "util/json.hpp"
#include "util/text.hpp"

namespace brimel::store {

namespace {

// Column positions are fixed here: id is 0, shortcut 4, updated_at 7. A change of order must be
// made in vault_item_from_row and append_item_json too. The closing newline separates the list
// from the FROM that is appended to it.
constexpr const char* kItemColumns = "SELECT id, title, content, folder, shortcut, type, created_at, updated_at\n";

constexpr const char* kInsertSql =
    "INSERT INTO vault_items (title, content, folder, shortcut, type, created_at, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

constexpr const char* kShortcutTakenSql = "SELECT 1 FROM vault_items WHERE shortcut = ?1 LIMIT 1";

// Folder and title are not compared because find_equal takes the id from an index keyed by them.
// Comparing type and content in SQL avoids copying out items that do not match. The string is
// built once, on the first call.
const std::string& equal_item_sql() {
    static const std::string sql = std::string(kItemColumns) + "FROM vault_items WHERE id = ?1 AND type = ?2 AND content = ?3";
    return sql;
}

// SQLite hands back whatever bytes were stored; the JSON answer needs valid UTF-8.
Result<std::string> utf8_text(const Statement& row, int col) {
    auto text = TRY(row.text(col));
    if (!is_valid_utf8(text)) return fail("Invalid UTF-8 text in column " + std::to_string(col));
    return text;
}

// A NULL shortcut passes as an absent value; only text that is present is checked.
Result<std::optional<std::string>> opt_utf8_text(const Statement& row, int col) {
    auto text = TRY(row.opt_text(col));
    if (text && !is_valid_utf8(*text)) return fail("Invalid UTF-8 text in column " + std::to_string(col));
    return text;
}

const std::string& of_folder_sql() {
    static const std::string sql =
        std::string(kItemColumns) + "FROM vault_items WHERE folder = ?1 ORDER BY updated_at DESC";
    return sql;
}

const std::string& all_items_sql() {
    static const std::string sql =
        std::string(kItemColumns) + "FROM vault_items ORDER BY folder ASC, updated_at DESC";
    return sql;
}

// A large folder's answer grows a few times instead of a few dozen.
constexpr size_t kListReserveBytes = size_t{1} << 20;

// The key comes with its comma, quotes and colon already in place and is written as is; only the
// text is escaped. On false the key is already in `out`, so the caller has to cut the buffer back.
bool append_text_member(std::string& out, std::string_view key, std::string_view text) {
    out += key;
    return append_json_string(out, text);
}

void append_int_member(std::string& out, std::string_view key, int64_t value) {
    out += key;
    // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no terminator, hence the append by range.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// One row as to_json(VaultItem) writes it, with the checks of vault_item_from_row: false when the
// row would not read.
bool append_item_json(std::string& out, const Statement& row) {
    // All eight columns are read before anything is written. The views point into the statement's
    // current row, so they must be used before the next step.
    const auto id = row.int64(0);
    const auto title = row.text_view(1);
    const auto content = row.text_view(2);
    const auto folder = row.text_view(3);
    const auto shortcut = row.opt_text_view(4);
    const auto type = row.text_view(5);
    const auto created_at = row.int64(6);
    const auto updated_at = row.int64(7);
    // Here !shortcut means the read failed; a stored NULL is a successful read of an empty
    // optional and is written as null further down.
    if (!id || !title || !content || !folder || !shortcut || !type || !created_at || !updated_at) return false;
    append_int_member(out, "{\"id\":", *id);
    if (!append_text_member(out, ",\"title\":", *title)) return false;
    if (!append_text_member(out, ",\"content\":", *content)) return false;
    if (!append_text_member(out, ",\"folder\":", *folder)) return false;
    if (!*shortcut) out += ",\"shortcut\":null";
    else if (!append_text_member(out, ",\"shortcut\":", **shortcut)) return false;
    if (!append_text_member(out, ",\"type\":", *type)) return false;
    append_int_member(out, ",\"created_at\":", *created_at);
    append_int_member(out, ",\"updated_at\":", *updated_at);
    out += '}';
    return true;
}

}  // namespace

// The first column that fails ends the read with its error. Only the shortcut may be NULL.
Result<VaultItem> vault_item_from_row(const Statement& row) {
    VaultItem item;
    item.id = TRY(row.int64(0));
    item.title = TRY(utf8_text(row, 1));
    item.content = TRY(utf8_text(row, 2));
    item.folder = TRY(utf8_text(row, 3));
    item.shortcut = TRY(opt_utf8_text(row, 4));
    item.type = TRY(utf8_text(row, 5));
    item.created_at = TRY(row.int64(6));
    item.updated_at = TRY(row.int64(7));
    return item;
}

Result<VaultItemWriter> VaultItemWriter::prepare(sqlite3* db) {
    return VaultItemWriter(db, TRY(Statement::prepare(db, kInsertSql)));
}

Result<bool> VaultItemWriter::insert(const VaultItem& item) {
    TRY(insert_.run_again({item.title, item.content, item.folder, value_or_null(item.shortcut), item.type,
                           item.created_at, item.updated_at}));
    const bool written = insert_.changes() > 0;
    // The index is extended only if it already exists; otherwise the first find_equal will read
    // this row from the table. The row id is taken before any other insert on the connection can
    // replace it.
    if (written && titles_) (*titles_)[{item.folder, item.title}].push_back(sqlite3_last_insert_rowid(db_));
    return written;
}

bool VaultItemWriter::shortcut_taken(const std::string& shortcut) {
    if (!lookup_) {
        auto prepared = Statement::prepare(db_, kShortcutTakenSql);
        // lookup_ stays empty when preparing fails, so the next call tries again.
        if (!prepared) return false;
        lookup_ = std::move(*prepared);
    }
    bool taken = false;
    if (lookup_->reset_and_bind({shortcut})) {
        const auto row = lookup_->step();
        taken = row && *row;
    }
    // A hit leaves the statement on its row, not at its end. The reset closes that read instead of
    // holding it open until the next call.
    lookup_->reset();
    return taken;
}

// Works in two stages: the in-memory index narrows the search to rows with the same folder and
// title, then one query per candidate id compares type and content. An item whose folder and title
// are new costs no query once the index exists.
Result<std::optional<VaultItem>> VaultItemWriter::find_equal(const VaultItem& item) {
    if (!titles_) {
        struct Titled {
            int64_t id;
            TitleKey key;
        };
        // Ordering by id puts the oldest row first in each list of ids, which decides which of
        // several equal items is returned.
        const auto rows = TRY(query_list<Titled>(db_, "SELECT id, folder, title FROM vault_items ORDER BY id", {},
                                                 [](const Statement& row) -> Result<Titled> {
                                                     return Titled{TRY(row.int64(0)), {TRY(row.text(1)), TRY(row.text(2))}};
                                                 }));
        titles_.emplace();
        for (const auto& row : rows) (*titles_)[row.key].push_back(row.id);
    }
    const auto ids = titles_->find({item.folder, item.title});
    if (ids == titles_->end()) return std::nullopt;
    if (!equal_) equal_ = TRY(Statement::prepare(db_, equal_item_sql()));
    // With ids 4 and 9 under one folder and title, where 4 holds other content, the query for 4
    // gives no row and the loop goes on to 9, whose record is returned.
    for (const int64_t id : ids->second) {
        TRY(equal_->reset_and_bind({id, item.type, item.content}));
        std::optional<VaultItem> found;
        if (TRY(equal_->step())) found = TRY(vault_item_from_row(*equal_));
        // The record holds its own copies by now, so the reset cannot invalidate it, and no read
        // stays open on return.
        equal_->reset();
        if (found) return found;
    }
    return std::nullopt;
}

Result<int64_t> insert_vault_item(sqlite3* db, const VaultItem& item) {
    auto writer = TRY(VaultItemWriter::prepare(db));
    TRY(writer.insert(item));
    return sqlite3_last_insert_rowid(db);
}

// Each row goes from SQLite's buffer straight into the output string without a VaultItem in
// between. Unlike query_list, an error while stepping fails the whole answer, so a shortened list
// is not passed off as complete.
Result<std::string> vault_items_json(sqlite3* db, const std::optional<std::string>& folder) {
    auto stmt = TRY(Statement::prepare(db, folder ? of_folder_sql() : all_items_sql()));
    // The query for all items has no parameter, so there is nothing to bind without a folder.
    if (folder) TRY(stmt.bind_all({*folder}));
    std::string out;
    out.reserve(kListReserveBytes);
    out += '[';
    for (;;) {
        if (!TRY(stmt.step())) break;
        const size_t row_start = out.size();
        // A size of 1 means only the opening bracket is there, so no comma is due. The size is
        // taken before the comma, so a row that fails loses its comma along with its partial text:
        // if the first row fails, the size is 1 again and the second row starts without one.
        if (row_start > 1) out += ',';
        if (!append_item_json(out, stmt)) out.resize(row_start);
    }
    out += ']';
    return out;
}

Result<std::vector<std::string>> list_vault_folders(sqlite3* db) {
    return query_list<std::string>(db, "SELECT DISTINCT folder FROM vault_items ORDER BY folder ASC", {},
                                   [](const Statement& row) { return utf8_text(row, 0); });
}

std::optional<VaultItem> find_vault_item_by_shortcut(sqlite3* db, const std::string& shortcut) {
    static const std::string kByShortcut = std::string(kItemColumns) + "FROM vault_items WHERE shortcut = ?1";
    auto rows = query_list<VaultItem>(db, kByShortcut, {shortcut}, vault_item_from_row);
    // A failed query, no match and a matching row that does not convert all come out as no item,
    // since query_list drops the unreadable row.
    if (!rows || rows->empty()) return std::nullopt;
    return std::move(rows->front());
}

// The values follow this statement's own numbering, which differs from kInsertSql: ?6 is
// updated_at here and created_at there, and the id comes last as ?7.
Status edit_vault_item(sqlite3* db, const VaultItem& item) {
    return execute(db,
                   "UPDATE vault_items SET title=?1, content=?2, folder=?3, shortcut=?4, type=?5, updated_at=?6\n"
                   "WHERE id=?7",
                   {item.title, item.content, item.folder, value_or_null(item.shortcut), item.type, item.updated_at,
                    item.id});
}

Status remove_vault_item(sqlite3* db, int64_t id) {
    return execute(db, "DELETE FROM vault_items WHERE id = ?1", {id});
}

}  // namespace brimel::store
