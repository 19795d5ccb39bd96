#include "platform/linux/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clipboard_changes.hpp"
#include "platform/pixel_rows.hpp"
#include "platform/linux/gtk_main_thread.hpp"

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

template <class T>
using PendingPtr = std::shared_ptr<MainLoopReply<T>>;

// A read whose request went out on the main loop but got no answer within the bound waited on
// the program that owns the clipboard (one that hangs), not on the main loop: the text says so.
// A new owner ends the wait at once: what the hung one holds is no longer what the clipboard
// holds, and copies made meanwhile would be lost to all but the last. GTK itself gives up on the
// old request later; its answer then finds nobody waiting.
template <class T>
ClipboardResult<T> read_from_owner(const std::stop_token& stop, const std::stop_token& owner_changed,
                          std::chrono::milliseconds bound, std::function<void(PendingPtr<T>)> request) {
    std::stop_source given_up;
    std::stop_callback on_stop(stop, [&given_up] { given_up.request_stop(); });
    std::stop_callback on_new_owner(owner_changed, [&given_up] { given_up.request_stop(); });
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto answer = ask_main_loop<T>(given_up.get_token(), bound,
                                   [asked, request = std::move(request)](PendingPtr<T> pending) {
                                       request(std::move(pending));
                                       asked->store(true);
                                   });
    if (answer || stop.stop_requested()) return answer;
    if (owner_changed.stop_requested()) {
        return std::unexpected(ClipboardError(ClipboardFault::owner_changed, kOwnerChangedText));
    }
    if (asked->load()) return fail(kOwnerSilentText + std::to_string(bound.count()) + " ms");
    return answer;
}

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Text that is not UTF-8 counts as no text.
std::optional<std::string> utf8_text(const gchar* text) {
    if (text && g_utf8_validate(text, -1, nullptr)) return std::string(text);
    return std::nullopt;
}

void on_text(::GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<PendingPtr<std::optional<std::string>>> pending(
        static_cast<PendingPtr<std::optional<std::string>>*>(data));
    (*pending)->give(utf8_text(text));
}

// What password managers put beside a password they copy (KDE's convention, followed on X11).
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr std::string_view kSecretHint = "secret";

// A text read with the owner's targets asked for beside it, at the same time: the targets cost no
// round trip of their own, and the hint is asked for only when they offer it. Lives on the main
// loop from the requests to the last answer.
struct MarkedTextRead {
    PendingPtr<std::optional<ClipboardText>> pending;
    std::optional<std::string> text;
    bool marked_secret = false;
    int answers_due = 2;  // the text's and the targets' (or, in their place, the hint's)

    // The last answer gives the read and ends it.
    static void answered(MarkedTextRead* read) {
        if (--read->answers_due > 0) return;
        std::unique_ptr<MarkedTextRead> done(read);
        if (!done->text) return done->pending->give(std::nullopt);
        done->pending->give(ClipboardText{std::move(*done->text), done->marked_secret});
    }
};

void on_marked_text(::GtkClipboard*, const gchar* text, gpointer data) {
    auto* read = static_cast<MarkedTextRead*>(data);
    read->text = utf8_text(text);
    MarkedTextRead::answered(read);
}

void on_password_hint(::GtkClipboard*, GtkSelectionData* selection, gpointer data) {
    auto* read = static_cast<MarkedTextRead*>(data);
    const gint length = gtk_selection_data_get_length(selection);
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(selection));
    read->marked_secret = bytes && length == static_cast<gint>(kSecretHint.size()) &&
                          std::string_view(bytes, kSecretHint.size()) == kSecretHint;
    MarkedTextRead::answered(read);
}

void on_targets(::GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
    auto* read = static_cast<MarkedTextRead*>(data);
    const GdkAtom hint = gdk_atom_intern_static_string(kPasswordHintTarget);
    for (gint i = 0; i < count; ++i) {
        if (targets[i] != hint) continue;
        // The hint's answer takes the place of this one; `read` may be gone once it is asked.
        gtk_clipboard_request_contents(clipboard, hint, on_password_hint, read);
        return;
    }
    MarkedTextRead::answered(read);
}

void on_image(::GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
    std::unique_ptr<PendingPtr<PixbufRef>> pending(static_cast<PendingPtr<PixbufRef>*>(data));
    // The pixels are converted by the waiting thread, not on the main loop.
    (*pending)->give(PixbufRef(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr));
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
            (*static_cast<Held*>(data))->changes.changed();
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

ClipboardResult<std::optional<std::string>> GtkClipboard::read_text() {
    if (on_main_thread()) return fail(kOnMainThreadText);
    // Taken before the request goes out: an owner that changes while it is on its way counts.
    const std::stop_token owner_changed = owner_changes_->changes.next_change();
    return read_from_owner<std::optional<std::string>>(stop_, owner_changed, bound_, [](auto pending) {
        gtk_clipboard_request_text(system_clipboard(), on_text, new decltype(pending)(std::move(pending)));
    });
}

ClipboardResult<std::optional<ClipboardText>> GtkClipboard::read_marked_text() {
    if (on_main_thread()) return fail(kOnMainThreadText);
    const std::stop_token owner_changed = owner_changes_->changes.next_change();
    return read_from_owner<std::optional<ClipboardText>>(stop_, owner_changed, bound_, [](auto pending) {
        auto* read = new MarkedTextRead{std::move(pending)};
        ::GtkClipboard* clipboard = system_clipboard();
        gtk_clipboard_request_text(clipboard, on_marked_text, read);
        gtk_clipboard_request_targets(clipboard, on_targets, read);
    });
}

ClipboardResult<std::optional<ClipboardImage>> GtkClipboard::read_image() {
    if (on_main_thread()) return fail(kOnMainThreadText);
    const std::stop_token owner_changed = owner_changes_->changes.next_change();
    auto received = TRY(read_from_owner<PixbufRef>(stop_, owner_changed, bound_, [](auto pending) {
        gtk_clipboard_request_image(system_clipboard(), on_image, new decltype(pending)(std::move(pending)));
    }));
    if (!received.pixbuf) return std::optional<ClipboardImage>();
    return TRY(image_of(received.pixbuf));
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
