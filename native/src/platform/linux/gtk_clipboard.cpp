#include "platform/linux/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard_changes.hpp"
#include "platform/clipboard_image_targets.hpp"
#include "platform/clipboard_text_targets.hpp"
#include "platform/pixel_rows.hpp"
#include "platform/linux/gtk_main_thread.hpp"
#include "platform/linux/owner_requests.hpp"

namespace brimel::platform {

namespace {

constexpr const char* kOnMainThreadText =
    "the clipboard cannot be read on the desktop's main thread (it answers asynchronously)";

struct PixbufRef {
    GdkPixbuf* pixbuf = nullptr;
    PixbufRef() = default;
    explicit PixbufRef(GdkPixbuf* owned) : pixbuf(owned) {}
    PixbufRef(PixbufRef&& other) noexcept : pixbuf(std::exchange(other.pixbuf, nullptr)) {}
    PixbufRef& operator=(PixbufRef&& other) noexcept {
        std::swap(pixbuf, other.pixbuf);
        return *this;
    }
    ~PixbufRef() {
        if (pixbuf) g_object_unref(pixbuf);
    }
};

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

template <class T>
using PendingPtr = std::shared_ptr<MainLoopReply<T>>;

// Whether the reader still waits for the read its requests belong to.
using Wanted = std::function<bool()>;

// A read whose request went out on the main loop but got no answer within the bound waited on
// the program that owns the clipboard (one that hangs), not on the main loop: the text says so.
// A new owner ends the wait at once: what the hung one holds is no longer what the clipboard
// holds, and copies made meanwhile would be lost to all but the last. GTK itself gives up on the
// old request later; its answer then finds nobody waiting, and the requests still waiting for
// their turn are not sent.
template <class T>
ClipboardResult<T> read_from_owner(const std::stop_token& stop, const std::stop_token& owner_changed,
                                   std::chrono::milliseconds bound, std::function<void(PendingPtr<T>, Wanted)> request) {
    std::stop_source given_up;
    std::stop_callback on_stop(stop, [&given_up] { given_up.request_stop(); });
    std::stop_callback on_new_owner(owner_changed, [&given_up] { given_up.request_stop(); });
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    Wanted wanted = [abandoned] { return !abandoned->load(); };
    auto answer = ask_main_loop<T>(given_up.get_token(), bound,
                                   [asked, wanted, request = std::move(request)](PendingPtr<T> pending) {
                                       request(std::move(pending), wanted);
                                       asked->store(true);
                                   });
    if (!answer) abandoned->store(true);
    if (answer || stop.stop_requested()) return answer;
    if (owner_changed.stop_requested()) {
        return std::unexpected(ClipboardError(ClipboardFault::owner_changed, kOwnerChangedText));
    }
    if (asked->load()) return fail(kOwnerSilentText + std::to_string(bound.count()) + " ms");
    return answer;
}

// What password managers put beside a password they copy (KDE's convention, followed on X11).
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr std::string_view kSecretHint = "secret";

// The owner's bytes for the target chosen, not yet decoded: the waiting thread decodes them, so
// that a large text or image costs the main loop no more than its copy.
struct Offered {
    std::string target;
    std::optional<std::string> bytes;  // none: no such target, or the owner refused it
    bool marked_secret = false;
};

// One read, one request at a time: the targets, the target chosen from them, then the password
// hint when it is wanted and offered. Nothing is asked that the owner does not list.
struct TargetRead {
    PendingPtr<Offered> pending;
    Wanted wanted;
    std::function<std::optional<std::string>(const std::vector<std::string>&)> choose;
    bool wants_hint = false;
    bool hint_offered = false;
    Offered offered;
};
using TargetReadPtr = std::shared_ptr<TargetRead>;

void give(const TargetReadPtr& read) { read->pending->give(std::move(read->offered)); }

void with_hint(const TargetReadPtr& read, const OwnerAnswer& hint) {
    read->offered.marked_secret = hint.bytes == kSecretHint;
    give(read);
}

void with_contents(const TargetReadPtr& read, OwnerAnswer contents) {
    read->offered.bytes = std::move(contents.bytes);
    if (!read->offered.bytes || !read->wants_hint || !read->hint_offered) return give(read);
    ask_owner(kPasswordHintTarget, read->wanted, [read](OwnerAnswer hint) { with_hint(read, hint); });
}

void with_targets(const TargetReadPtr& read, const OwnerAnswer& targets) {
    read->hint_offered = std::ranges::find(targets.targets, kPasswordHintTarget) != targets.targets.end();
    auto chosen = read->choose(targets.targets);
    if (!chosen) return give(read);
    read->offered.target = std::move(*chosen);
    ask_owner(read->offered.target, read->wanted, [read](OwnerAnswer contents) { with_contents(read, std::move(contents)); });
}

template <class Choose>
ClipboardResult<Offered> read_target(const std::stop_token& stop, const std::stop_token& owner_changed,
                                     std::chrono::milliseconds bound, bool wants_hint, Choose choose) {
    return read_from_owner<Offered>(stop, owner_changed, bound, [wants_hint, choose](auto pending, Wanted wanted) {
        auto read = std::make_shared<TargetRead>(TargetRead{std::move(pending), std::move(wanted), choose, wants_hint});
        ask_owner("TARGETS", read->wanted, [read](OwnerAnswer targets) { with_targets(read, targets); });
    });
}

// The media types the image decoder reads, as gdk-pixbuf lists them.
const std::vector<std::string>& loadable_image_types() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> found;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* at = formats; at; at = at->next) {
            gchar** mime_types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(at->data));
            for (gchar** type = mime_types; type && *type; ++type) found.emplace_back(*type);
            g_strfreev(mime_types);
        }
        g_slist_free(formats);
        return found;
    }();
    return types;
}

// The image in `bytes` as the owner labelled it; nothing when they do not decode as that.
PixbufRef decode_image(const std::string& media_type, const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(media_type.c_str(), nullptr);
    if (!loader) return PixbufRef();
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    PixbufRef decoded(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
    g_object_unref(loader);
    return decoded;
}

Result<ClipboardImage> image_of(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return fail("the clipboard image is not 8-bit RGB");
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if ((channels == 4) != static_cast<bool>(gdk_pixbuf_get_has_alpha(pixbuf)))
        return fail("the clipboard image has an unknown pixel layout");
    return pack_rgba_rows(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_byte_length(pixbuf),
                          gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                          gdk_pixbuf_get_rowstride(pixbuf), channels);
}

}  // namespace

struct GtkClipboard::OwnerChanges {
    ClipboardChanges changes;
    std::atomic<bool> counted{false};  // set once the signal is connected
};

GtkClipboard::GtkClipboard(std::stop_token stop, std::chrono::milliseconds bound)
    : stop_(std::move(stop)), bound_(bound), owner_changes_(std::make_shared<OwnerChanges>()) {
    // The signal's closure holds the counter, not this object: the connection may stay for the
    // display's life, past this object.
    invoke_on_main([owner_changes = owner_changes_] {
        ::GtkClipboard* clipboard = system_clipboard();
        // GDK asked the server for the notices when it made the clipboard object.
        if (!gdk_display_supports_selection_notification(gtk_clipboard_get_display(clipboard))) return;
        using Held = std::shared_ptr<OwnerChanges>;
        auto on_owner_change = +[](::GtkClipboard*, GdkEvent*, gpointer data) {
            (*static_cast<Held*>(data))->changes.changed(owner_differs_from_request());
        };
        auto release = +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); };
        g_signal_connect_data(clipboard, "owner-change", G_CALLBACK(on_owner_change), new Held(owner_changes), release,
                              GConnectFlags{});
        owner_changes->counted.store(true, std::memory_order_release);
    });
}

GtkClipboard::~GtkClipboard() { owner_changes_->changes.set_listener(nullptr); }

std::optional<uint64_t> GtkClipboard::change_count() const {
    if (!owner_changes_->counted.load(std::memory_order_acquire)) return std::nullopt;
    return owner_changes_->changes.count();
}

void GtkClipboard::on_change(std::function<void()> listener) {
    owner_changes_->changes.set_listener(std::move(listener));
}

ClipboardResult<std::optional<ClipboardText>> GtkClipboard::read_offered_text(bool with_hint) {
    if (on_main_thread()) return fail(kOnMainThreadText);
    // Taken before the request goes out: an owner that changes while it is on its way counts.
    const std::stop_token owner_changed = owner_changes_->changes.next_change();
    auto offered = TRY(read_target(stop_, owner_changed, bound_, with_hint, choose_text_target));
    if (!offered.bytes) return std::optional<ClipboardText>();
    auto text = decode_text_target(offered.target, *offered.bytes);
    if (!text) return std::optional<ClipboardText>();
    return ClipboardText{std::move(*text), offered.marked_secret};
}

ClipboardResult<std::optional<std::string>> GtkClipboard::read_text() {
    auto text = TRY(read_offered_text(false));
    if (!text) return std::optional<std::string>();
    return std::move(text->text);
}

ClipboardResult<std::optional<ClipboardText>> GtkClipboard::read_marked_text() { return read_offered_text(true); }

ClipboardResult<std::optional<ClipboardImage>> GtkClipboard::read_image() {
    if (on_main_thread()) return fail(kOnMainThreadText);
    const std::stop_token owner_changed = owner_changes_->changes.next_change();
    auto choose = [](const std::vector<std::string>& targets) {
        return choose_image_target(targets, loadable_image_types());
    };
    auto offered = TRY(read_target(stop_, owner_changed, bound_, false, choose));
    if (!offered.bytes) return std::optional<ClipboardImage>();
    const PixbufRef decoded = decode_image(offered.target, *offered.bytes);
    if (!decoded.pixbuf) return std::optional<ClipboardImage>();
    return TRY(image_of(decoded.pixbuf));
}

ClipboardStatus GtkClipboard::write_text(const std::string& text) {
    auto placed = ask_main_loop<bool>(stop_, bound_, [text](auto pending) {
        gtk_clipboard_set_text(system_clipboard(), text.data(), static_cast<gint>(text.size()));
        pending->give(true);
    });
    if (!placed) return fail(placed.error());
    return {};
}

ClipboardStatus GtkClipboard::write_image(const ClipboardImage& image) {
    TRY(check_rgba_image(image));
    // The pixbuf gets its own copy of the pixels: GTK keeps it for as long as the clipboard is ours.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto pixbuf = std::make_shared<PixbufRef>(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4)));
    g_bytes_unref(bytes);
    if (!pixbuf->pixbuf) return fail("Could not place the specified image to the clipboard");
    auto placed = ask_main_loop<bool>(stop_, bound_, [pixbuf](auto pending) {
        gtk_clipboard_set_image(system_clipboard(), pixbuf->pixbuf);
        pending->give(true);
    });
    if (!placed) return fail(placed.error());
    return {};
}

}  // namespace brimel::platform
