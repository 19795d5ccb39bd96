#include "clipboard/new_clip.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <expected>
#include <system_error>
#include <utility>

#include "clipboard/image_codec.hpp"
#include "clipboard/secret_clip.hpp"
#include "rules/rules_engine.hpp"
#include "store/clip_store.hpp"
#include "store/settings.hpp"
#include "util/base64.hpp"
#include "util/file_io.hpp"
#include "util/json.hpp"
#include "util/secret_memory.hpp"

namespace brimel::clipboard {

namespace {

namespace fs = std::filesystem;

constexpr size_t kSummaryMinBytes = 200;  // a summary only for contents longer than this

// Missing or unreadable means on; a value present is on only when it is exactly "true". A lock
// left by a failed holder reads as off: the user's switch cannot be checked.
bool ai_summaries_enabled(AppHandle& app) {
    return store::read_setting_flag(app.db(), "ai_summaries_enabled", store::FlagRule::exactly_true,
                                    /*when_missing=*/true,
                                    /*when_poisoned=*/false);
}

Status write_image_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Copied pictures are as private as the history that names them.
    TRY(make_private_folder(path.parent_path()));
    // Written aside and renamed into place: a clip never points at a partial picture.
    if (auto written = write_file_atomically(path, bytes, 0600, FolderSync::BestEffort); !written)
        return fail(errno_text(written.error().error));
    return {};
}

// Only a PNG that reached its file is handed to text extraction: a placeholder clip has no
// picture to read.
void prepare_image(AppHandle& app, Capture& capture) {
    platform::ClipboardImage image = std::move(*capture.image);
    capture.image.reset();  // the pixels go with `image`, before the database work
    if (!app.folders().roaming_data) return;
    auto encoded = encode_png(image);
    if (!encoded) return;
    fs::path path = app.folders().app_data() / "brimel" / "images" / (capture.clip.id + ".png");
    if (auto written = write_image_file(path, *encoded); !written) {
        std::fprintf(stderr, "[clipboard] image file write failed: %s\n", written.error().c_str());
        return;
    }
    capture.clip.content = "images/" + capture.clip.id + ".png";
    capture.png = std::move(*encoded);
    capture.file = std::move(path);
}

void start_text_follow_ups(AppHandle& app, const store::Clip& clip) {
    Runtime& runtime = app.runtime();
    AppHandle* handle = &app;
    // A secret's copy goes inside a secret scope, with what the fan-out made of it.
    runtime.spawn([handle, id = clip.id, content = clip.content, type = clip.content_type,
                   secret = clip.is_secret]() mutable {
        auto fan_out = [&] {
            handle->follow_ups().fan_out_webhooks(*handle, id, content, type);
            wipe_text(content);
        };
        if (secret)
            run_in_secret_scope(fan_out);
        else
            fan_out();
    });
    if (clip.is_secret) return;

    runtime.spawn([handle, id = clip.id, content = clip.content, type = clip.content_type] {
        rules::apply_rules(*handle, id, content, type);
    });

    if (!ai_summaries_enabled(app)) return;
    const std::string& type = clip.content_type;
    if (type == "url" || type == "email" || type == "text" || type == "code") {
        runtime.spawn([handle, id = clip.id, content = clip.content, type] {
            handle->follow_ups().classify_clip(*handle, id, content, type);
        });
    }
    if (clip.content.size() > kSummaryMinBytes) {
        runtime.spawn([handle, id = clip.id, content = clip.content] {
            handle->follow_ups().summarize_clip(*handle, id, content);
        });
    }
}

// The write lock of another connection (SQLITE_BUSY), or a table of a shared cache (SQLITE_LOCKED).
bool failed_on_a_lock(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

}  // namespace

size_t Capture::bytes() const { return clip.content.size() + (image ? image->rgba.size() : 0); }

void prepare_capture(AppHandle& app, Capture& capture) {
    if (std::exchange(capture.prepared, true)) return;
    if (capture.image)
        prepare_image(app, capture);
    else if (!capture.is_image())
        type_text_clip(app, capture.clip, capture.marked_secret);
}

Result<void, InsertError> insert_capture(AppHandle& app, const Capture& capture) {
    auto db = app.db().lock();
    if (!db) return std::unexpected(InsertError{db.error()});
    sqlite3* raw = (*db)->get();
    if (auto inserted = store::insert_clip(raw, store::clip_row(capture.clip)); !inserted)
        return std::unexpected(InsertError{inserted.error(), failed_on_a_lock(raw)});
    return {};
}

void remove_capture_file(const Capture& capture) {
    if (!capture.file) return;
    std::error_code ignored;
    fs::remove(*capture.file, ignored);
}

void announce_capture(AppHandle& app, Capture& capture) {
    const store::Clip& clip = capture.clip;
    app.emit("clip-added", clip_added_payload(clip));
    if (!capture.is_image()) {
        if (clip.is_secret) announce_secret(app, clip);
        start_text_follow_ups(app, clip);
        return;
    }
    if (!capture.png) return;
    AppHandle* handle = &app;
    app.runtime().spawn([handle, id = clip.id, bytes = std::move(*capture.png)] {
        handle->follow_ups().ocr_image_clip(*handle, id, base64_encode(bytes));
    });
}

// Event payloads are assembled key by key, so their keys are written in ascending order.
std::string clip_added_payload(const store::Clip& clip) { return to_json_text(SortedJson(store::to_json(clip))); }

}  // namespace brimel::clipboard
