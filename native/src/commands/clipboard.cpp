#include "commands/clipboard.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "commands/encoding.hpp"
#include "clipboard/image_codec.hpp"
#include "util/base64.hpp"
#include "util/file_io.hpp"
#include "store/clip_store.hpp"
#include "store/sqlite.hpp"

namespace brimel::commands {

namespace fs = std::filesystem;

namespace {

// Another program may keep the clipboard open for a moment: six attempts, 5 ms apart.
constexpr int kOpenAttempts = 6;
constexpr auto kOpenRetryPause = std::chrono::milliseconds(5);
// Beyond any picture a clipboard holds; a larger file is not loaded into memory.
constexpr size_t kMaxImageFileBytes = size_t{1} << 30;

// The file named by an image clip's content: a relative path below the folder `brimel` of the
// application data folder. The content comes from the database, so it may not climb out of that
// folder, neither by its own components nor through a symbolic link.
Result<fs::path> clip_file_path(const platform::KnownFolders& folders, const std::string& content) {
    if (!folders.roaming_data) return fail("unknown path");
    const fs::path relative(content);
    if (content.find('\0') != std::string::npos || relative.has_root_path()) return fail(kNotAnImageFileText);
    if (std::ranges::any_of(relative, [](const fs::path& part) { return part == ".."; }))
        return fail(kNotAnImageFileText);

    const fs::path folder = folders.app_data() / "brimel";
    std::error_code error;
    const fs::path real_folder = fs::weakly_canonical(folder, error);
    if (error) return fail(error.message());
    const fs::path real_file = fs::weakly_canonical(folder / relative, error);
    if (error) return fail(error.message());
    const auto inside = std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(), real_file.end());
    if (inside.first != real_folder.end()) return fail(kNotAnImageFileText);
    return real_file;
}

// The bytes of the file an image clip names. The database lock is held for the one query only.
Result<std::vector<uint8_t>> read_clip_file(AppHandle& app, const std::string& id) {
    std::string content;
    {
        auto db = TRY(app.db().lock());
        content = TRY(store::read_clip_content(db->get(), id));
    }
    const fs::path path = TRY(clip_file_path(app.folders(), content));
    // The folder is the user's, and anything may lie in it: only a plain file is read.
    return read_file(path, kMaxImageFileBytes, FileKind::regular_only);
}

// One write with the opening rule: only a held clipboard is tried again.
Status place_on_clipboard(const std::function<platform::ClipboardStatus()>& write) {
    for (int attempt = 1;; ++attempt) {
        auto placed = write();
        if (placed) return placed;
        if (placed.error().fault != platform::ClipboardFault::held)
            return fail(kClipboardErrorPrefix + placed.error().text);
        if (attempt == kOpenAttempts) return fail(platform::kClipboardHeldText);
        std::this_thread::sleep_for(kOpenRetryPause);
    }
}

}  // namespace

Result<std::string> copy_to_clipboard(AppHandle& app, const CommandArgs& args) {
    const std::string& content = args.text("content");
    platform::Clipboard& clipboard = app.clipboard();
    // The job is waited for, so it may refer to this frame.
    TRY(run_blocking_and_wait(app.runtime(), "clipboard", [&] {
        return place_on_clipboard([&] { return clipboard.write_text(content); });
    }));
    return encode_null();
}

Result<std::string> copy_image_to_clipboard(AppHandle& app, const CommandArgs& args) {
    platform::ClipboardImage image;
    {
        const auto bytes = TRY(read_clip_file(app, args.text("id")));
        image = TRY(clipboard::decode_image(bytes));
    }
    platform::Clipboard& clipboard = app.clipboard();
    TRY(run_blocking_and_wait(app.runtime(), "clipboard", [&] {
        return place_on_clipboard([&] { return clipboard.write_image(image); });
    }));
    return encode_null();
}

Result<std::string> get_image_data(AppHandle& app, const CommandArgs& args) {
    const auto bytes = TRY(read_clip_file(app, args.text("id")));
    return encode_text(base64_encode(bytes));
}

}  // namespace brimel::commands
