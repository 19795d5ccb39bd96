#include "commands/projects.hpp"

#include "commands/encoding.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

Result<std::string> get_projects(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    auto projects = TRY(query_list<Project>(
        db->get(), "SELECT id, name, color, created_at, updated_at FROM projects ORDER BY created_at ASC", {},
        project_from_row));
    return encode_project_list(projects);
}

// Name and colour are stored as received: the page picks the colour, and names need not be unique.
Result<std::string> create_project(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    Project project{new_uuid_v4(), args.text("name"), args.text("color"), now_ms(), 0};
    project.updated_at = project.created_at;
    TRY(execute(db->get(),
                       "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                       {project.id, project.name, project.color, project.created_at, project.updated_at}));
    return encode_project(project);
}

Result<std::string> rename_project(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    TRY(execute(db->get(), "UPDATE projects SET name = ?1, updated_at = ?2 WHERE id = ?3",
                       {args.text("name"), now_ms(), args.text("id")}));
    return encode_null();
}

Result<std::string> delete_project(AppHandle& app, const CommandArgs& args) {
    const std::string& id = args.text("id");
    if (id == kInboxProjectId) return fail(kCannotDeleteInboxText);

    // Both statements under one hold: nobody sees the project emptied but still listed.
    auto db = TRY(app.db().lock());
    TRY(execute(db->get(), "UPDATE clips SET project_id = 'inbox' WHERE project_id = ?1", {id}));
    TRY(execute(db->get(), "DELETE FROM projects WHERE id = ?1", {id}));
    return encode_null();
}

}  // namespace brimel::commands
