/*
 * Carries projects between the Project record and its table. A write passes through
 * project_values, which lays a record out as column values, and a listing passes through
 * project_from_row, which reads them back by index, so the two must keep the same column order.
 * The remaining functions each run one SQL statement on the caller's connection.
 */
#include "store/project_store.hpp"

namespace brimel::store {

namespace {

// Swapping created_at and updated_at here would still compile, since both are int64_t.
std::vector<SqlValue> project_values(const Project& p) { return {p.id, p.name, p.color, p.created_at, p.updated_at}; }

}  // namespace

Result<Project> project_from_row(const Statement& row) {
    Project p;
    p.id = TRY(row.text(0));
    p.name = TRY(row.text(1));
    p.color = TRY(row.text(2));
    p.created_at = TRY(row.int64(3));
    p.updated_at = TRY(row.int64(4));
    return p;
}

Result<KeyedWriter<Project>> prepare_project_writer(sqlite3* db, OnExisting on_existing) {
    return KeyedWriter<Project>::prepare(db, kProjectTable, project_values, on_existing);
}

Status insert_project(sqlite3* db, const Project& project) {
    return KeyedWriter<Project>::insert_new(db, kProjectTable, project_values, project);
}

Result<std::vector<Project>> list_projects(sqlite3* db) {
    return select_rows<Project>(db, kProjectTable, "ORDER BY created_at ASC", project_from_row);
}

Result<int64_t> count_projects(sqlite3* db) { return query_single_value<int64_t>(db, "SELECT COUNT(*) FROM projects"); }

// Values bind by position: name to ?1, updated_at to ?2, id to ?3.
Status set_project_name(sqlite3* db, const std::string& id, const std::string& name, int64_t updated_at) {
    return execute(db, "UPDATE projects SET name = ?1, updated_at = ?2 WHERE id = ?3", {name, updated_at, id});
}

Status remove_project(sqlite3* db, const std::string& id) {
    return execute(db, "DELETE FROM projects WHERE id = ?1", {id});
}

}  // namespace brimel::store
