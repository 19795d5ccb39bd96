#include "commands/dev.hpp"

#include "commands/encoding.hpp"
#include "runtime/run_mode.hpp"
#include "store/clip_deletion.hpp"
#include "store/clip_store.hpp"
#include "store/database.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"
#include "util/clock.hpp"
#include "util/uuid.hpp"

namespace brimel::commands {

namespace {

// The dispatcher has decoded the arguments before a body runs, so the gate comes after them.
Status require_test_mode() {
    if (!is_test_mode()) return fail(kDevCommandsRequireTestModeText);
    return {};
}

}  // namespace

Result<std::string> dev_is_test_mode(AppHandle&, const CommandArgs&) { return encode_bool(is_test_mode()); }

Result<std::string> dev_open_overlay(AppHandle& app, const CommandArgs&) {
    TRY(require_test_mode());
    // The global shortcut's event: the page opens the overlay; the window is neither shown nor focused.
    app.emit("quick-paste-activated", encode_null());
    return encode_null();
}

Result<std::string> dev_reset_test_db(AppHandle& app, const CommandArgs&) {
    TRY(require_test_mode());
    TRY(store::wipe_clips(app.db()));
    auto db = TRY(app.db().lock());
    (void)store::execute(db->get(), "DELETE FROM sync_log");  // its failure leaves the answer as it is
    return encode_null();
}

Result<std::string> dev_seed_test_clip(AppHandle& app, const CommandArgs& args) {
    TRY(require_test_mode());
    auto db = TRY(app.db().lock());
    store::Clip clip;
    clip.id = new_uuid_v4();
    clip.created_at = now_ms();
    clip.content = args.text("content");
    clip.content_type = args.opt_text("contentType").value_or("text");
    TRY(store::insert_clip(db->get(), store::clip_row(clip)));
    return encode_clip(clip);
}

}  // namespace brimel::commands
