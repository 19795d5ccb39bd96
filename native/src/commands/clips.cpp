#include "commands/clips.hpp"

#include "commands/encoding.hpp"
#include "search.hpp"

namespace brimel::commands {

Result<std::string> search_clips(AppHandle& app, const CommandArgs& args) {
    auto db = TRY(app.db().lock());
    auto clips = TRY(brimel::search_clips(db->get(), args.text("query"), args.opt_text("projectId")));
    return encode_clip_list(clips);
}

}  // namespace brimel::commands
