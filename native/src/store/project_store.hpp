// The projects table: its columns, its row reader and every statement on it. Plain statements on
// the caller's connection; the caller holds the DbState lock for the whole call.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/keyed_table.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace brimel::store {

// The default project: made on a fresh database, never deleted, where a deleted project's clips go.
inline constexpr std::string_view kInboxProjectId = "inbox";

inline constexpr std::string_view kProjectColumns[] = {"id", "name", "color", "created_at", "updated_at"};
inline constexpr KeyedTable kProjectTable{"projects", kProjectColumns};

// The columns of kProjectColumns in order; any other storage class fails.
Result<Project> project_from_row(const Statement& row);

Result<KeyedWriter<Project>> prepare_project_writer(sqlite3* db, OnExisting on_existing);
// A single new project; an id already stored fails.
Status insert_project(sqlite3* db, const Project& project);

// Oldest first; rows that fail to read are left out.
Result<std::vector<Project>> list_projects(sqlite3* db);
Result<int64_t> count_projects(sqlite3* db);

// An id that names no project changes nothing and is no error.
Status set_project_name(sqlite3* db, const std::string& id, const std::string& name, int64_t updated_at);
// Only the row: its clips and credentials lose the project (ON DELETE SET NULL) unless moved first.
Status remove_project(sqlite3* db, const std::string& id);

}  // namespace brimel::store
