// The clip history as a portable JSON document: export of the newest non-secret clips, and import
// of such a document (or a hand-written one) into the clips table.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::bundle {

// The document's text: {"clips", "count", "exported_at", "version"} pretty-printed, the clips
// newest first. Secret clips are never written.
Result<std::string> export_history_json(sqlite3* db);

// One item of an imported document, with every default already applied.
struct ImportedClip {
    std::string id;
    std::string content;
    std::string content_type;
    std::string tags;  // the JSON array text as the file gave it
    bool starred = false;
    int64_t created_at = 0;
};

struct ParsedHistory {
    std::vector<ImportedClip> clips;
};

// Reads the document without touching the database, so that the caller can do it before taking
// the lock. Items that are not objects or whose content is blank are left out here.
Result<ParsedHistory> parse_history_json(std::string_view json_text);

// Inserts the items, leaving existing ids as they are; answers the number of rows added. A row
// the database refuses is passed over; a write that cannot be made at all (a full disk, a
// read-only file) fails the whole import with the database's text and adds nothing.
Result<uint64_t> insert_history(sqlite3* db, const ParsedHistory& history);

// parse_history_json then insert_history.
Result<uint64_t> import_history_json(sqlite3* db, std::string_view json_text);

}  // namespace brimel::bundle
