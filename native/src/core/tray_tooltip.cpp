/*
 * Recounts the clips on each clip-added event and passes the finished text to the given setter.
 */
#include "core/tray_tooltip.hpp"

#include "store/clip_store.hpp"

namespace brimel {

std::string tray_tooltip_text(int64_t count) { return "Brimel \u2014 " + std::to_string(count) + " clips"; }

int64_t count_clips_for_tooltip(AppHandle& app) {
    auto db = app.db().lock();
    if (!db) return 0;
    return store::count_clips((*db)->get());
}

void listen_tray_tooltip(AppHandle& app, std::function<void(const std::string& text)> set_tooltip) {
    // The listener holds app by reference, so app must outlive the registration; the setter is
    // moved in.
    app.listen("clip-added", [&app, set_tooltip = std::move(set_tooltip)](const std::string&) {
        // The count's guard is gone before the tray is touched.
        const int64_t count = count_clips_for_tooltip(app);
        set_tooltip(tray_tooltip_text(count));
    });
}

}  // namespace brimel
