#include "platform/linux/owner_requests.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "util/secret_memory.hpp"

namespace brimel::platform {

namespace {

// An owner's answer comes in selection events (a large one in many property events), whose
// handling copies it through Xlib's and GTK's buffers: it may be a secret, so those copies go in
// a secret scope. Every other event is handled as GTK does.
void handle_event(GdkEvent* event, gpointer) {
    if (event->type == GDK_SELECTION_NOTIFY || event->type == GDK_PROPERTY_NOTIFY)
        run_in_secret_scope([event] { gtk_main_do_event(event); });
    else
        gtk_main_do_event(event);
}

// Xlib reads the server's answers through a buffer that lives as long as the connection and
// keeps the tail of an answer until later ones write over it. One answer larger than that buffer,
// asked for after each of the owner's, leaves nothing of what the owner sent there.
constexpr size_t kOverwriteBytes = 64 * 1024;

void overwrite_x_input_buffer() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = gdk_x11_display_get_xdisplay(display);
    static const Atom property = XInternAtom(x, "_BRIMEL_ZEROS", False);
    static const ::Window holder = [x] {
        const ::Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        const std::vector<unsigned char> zeros(kOverwriteBytes);
        XChangeProperty(x, window, property, XA_STRING, 8, PropModeReplace, zeros.data(),
                        static_cast<int>(zeros.size()));
        return window;
    }();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, holder, property, 0, kOverwriteBytes / 4, False, AnyPropertyType, &type, &format, &items,
                       &left, &data);
    if (data) XFree(data);
}

::Window selection_owner() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return None;
    return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                              gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
}

struct Waiting {
    std::string target;
    std::function<bool()> wanted;
    std::function<void(OwnerAnswer)> answer;
};

struct Line {
    bool busy = false;
    ::Window owner = None;  // the owner the request in flight went to
    std::deque<Waiting> waiting;
};

Line& line() {
    static Line the_line;
    return the_line;
}

struct Sent {
    ::Window owner;
    bool targets;
    std::function<void(OwnerAnswer)> answer;
};

void send_next();

void on_answer(::GtkClipboard*, GtkSelectionData* selection, gpointer data) {
    std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
    OwnerAnswer answer;
    const gint length = gtk_selection_data_get_length(selection);
    const guchar* bytes = gtk_selection_data_get_data(selection);
    if (length == 0) answer.bytes.emplace();
    if (length > 0 && bytes) answer.bytes.emplace(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    GdkAtom* atoms = nullptr;
    gint count = 0;
    if (sent->targets && gtk_selection_data_get_targets(selection, &atoms, &count)) {
        for (gint i = 0; i < count; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            answer.targets.emplace_back(name ? name : "");
            g_free(name);
        }
        g_free(atoms);
    }
    if (!sent->targets && length > 0) overwrite_x_input_buffer();
    Line& requests = line();
    if (requests.busy && requests.owner == sent->owner) requests.busy = false;
    sent->answer(std::move(answer));
    send_next();
}

void send_next() {
    Line& requests = line();
    while (!requests.busy && !requests.waiting.empty()) {
        Waiting next = std::move(requests.waiting.front());
        requests.waiting.pop_front();
        if (!next.wanted()) {
            next.answer(OwnerAnswer{});
            continue;
        }
        requests.busy = true;
        requests.owner = selection_owner();
        auto* sent = new Sent{requests.owner, next.target == "TARGETS", std::move(next.answer)};
        gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                       gdk_atom_intern(next.target.c_str(), FALSE), on_answer, sent);
    }
}

}  // namespace

void ask_owner(std::string target, std::function<bool()> wanted, std::function<void(OwnerAnswer)> answer) {
    static const bool events_handled = (gdk_event_handler_set(handle_event, nullptr, nullptr), true);
    (void)events_handled;
    Line& requests = line();
    // A request in flight to a program that is no longer the owner holds nobody up.
    if (requests.busy && selection_owner() != requests.owner) requests.busy = false;
    requests.waiting.push_back(Waiting{std::move(target), std::move(wanted), std::move(answer)});
    send_next();
}

bool owner_differs_from_request() {
    Line& requests = line();
    if (!requests.busy) return true;
    if (selection_owner() == requests.owner) return false;
    requests.busy = false;
    send_next();
    return true;
}

}  // namespace brimel::platform
