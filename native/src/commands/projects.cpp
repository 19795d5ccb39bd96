#include "commands/projects.hpp"

#include "commands/encoding.hpp"
#include "store/clip_store.hpp"
#include "store/project_store.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

Result<std::string> get_projects(AppHandle& app, const CommandArgs&) {
    auto db = TRY(app.db().lock());
    return encode_project_list(TRY(store::list_projects(db->get())));
}

// Name and colour are stored as received: the page picks the colour, and names need not be unique.
Result<std::string> create_project(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    store::Project project{new_uuid_v4(), args.text("name"), args.text("color"), now_ms(), 0};
    project.updated_at = project.created_at;
    TRY(store::insert_project(db->get(), project));
    return encode_project(project);
}

Result<std::string> rename_project(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    TRY(store::set_project_name(db->get(), args.text("id"), args.text("name"), now_ms()));
    return encode_null();
}

Result<std::string> delete_project(AppHandle& app, const CommandArgs& args) {
    const std::string& id = args.text("id");
    if (id == store::kInboxProjectId) return fail(kCannotDeleteInboxText);

    // Both statements under one hold: nobody sees the project emptied but still listed.
    auto db = TRY(app.db().lock());
    TRY(store::move_project_clips_to_inbox(db->get(), id));
    TRY(store::remove_project(db->get(), id));
    return encode_null();
}

}  // namespace brimel::commands
