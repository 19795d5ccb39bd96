/*
 * Turns an accelerator text into passive key grabs and calls the handler when one of them is
 * pressed. grab works out the keycode and the modifier masks, asks the X server for each lock
 * variant and records them in grabs_; handle_x_event, fed by the filter on the root window, looks
 * key events up in that same list. Registering and unregistering go through on_main, so grabs_
 * needs no lock. The destructor works directly instead, and so belongs on the main thread.
 */
#include "platform/linux/x11_global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// Xlib names its result type Status, as the core names its own.
#undef Status

#include <algorithm>
#include <memory>
#include <optional>

#include "shortcut/accelerator.hpp"
#include "platform/linux/gtk_main_thread.hpp"

namespace brimel::platform {

namespace {

constexpr unsigned kAllModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                      Mod4Mask | Mod5Mask;

// Which of Mod1 … Mod5 carry Alt, Super and Num Lock on this keyboard.
struct ModifierBits {
    unsigned alt = 0;
    unsigned super = 0;
    unsigned num_lock = 0;
};

// Walks the server's modifier map, since keyboards may place Alt, Super and Num Lock on different
// bits. The first ModN found for a key wins. Alt and Super fall back to Mod1 and Mod4, while
// num_lock stays 0 when no key carries it, which grab allows for.
ModifierBits modifier_bits(Display* display) {
    ModifierBits bits;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return {Mod1Mask, Mod4Mask, Mod2Mask};
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map is one flat array with max_keypermod slots for each modifier, and 0 marks an
            // empty slot. With 4 slots, slot 1 of Mod4 (index 6) lies at 6 * 4 + 1 = 25, and its
            // bit is 1 << 6 = 64, which is Mod4Mask.
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
            if (code == 0) continue;
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            const unsigned bit = 1u << mod;
            if ((sym == XK_Alt_L || sym == XK_Alt_R) && !bits.alt) bits.alt = bit;
            if ((sym == XK_Super_L || sym == XK_Super_R) && !bits.super) bits.super = bit;
            if (sym == XK_Num_Lock && !bits.num_lock) bits.num_lock = bit;
        }
    }
    XFreeModifiermap(map);
    if (!bits.alt) bits.alt = Mod1Mask;
    if (!bits.super) bits.super = Mod4Mask;
    return bits;
}

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<X11GlobalShortcuts*>(self)->handle_x_event(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
Window x_root() { return GDK_WINDOW_XID(gdk_get_default_root_window()); }

}  // namespace

X11GlobalShortcuts::X11GlobalShortcuts(Handler on_press, std::stop_token stop)
    : on_press_(std::move(on_press)), stop_(std::move(stop)), main_thread_(std::this_thread::get_id()) {
    // The filter carries this object's address, so the destructor has to remove it with the same
    // function and pointer.
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
    ungrab_all();
    gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
}

Status X11GlobalShortcuts::unregister_all() {
    return on_main([this]() -> Status {
        ungrab_all();
        return {};
    });
}

Status X11GlobalShortcuts::register_shortcut(const std::string& accelerator) {
    return on_main([this, accelerator] { return grab(accelerator); });
}

Status X11GlobalShortcuts::on_main(std::function<Status()> work) {
    // The setup step registers before the main loop runs: the main thread does its work itself.
    if (std::this_thread::get_id() == main_thread_) return work();
    // There is no time bound, so a worker waits until the work has run or the stop is requested.
    // Two results are nested: the outer one fails when no answer came, the inner one is what the
    // work itself returned.
    auto answer = ask_main_loop<Status>(
        stop_, std::nullopt, [work = std::move(work)](auto reply) { reply->give(work()); });
    if (!answer) return fail("the program is ending: the global shortcut was not changed");
    return *answer;
}

Status X11GlobalShortcuts::grab(const std::string& accelerator) {
    const shortcut::Accelerator parsed = TRY(shortcut::parse_accelerator(accelerator));
    Display* display = x_display();
    const KeySym sym = XStringToKeysym(parsed.keysym.c_str());
    if (sym == NoSymbol) return fail("the key of the shortcut \"" + accelerator + "\" is unknown to X");
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return fail("no key of this keyboard makes the key of the shortcut \"" + accelerator + "\"");

    const ModifierBits bits = modifier_bits(display);
    unsigned base = 0;
    if (parsed.modifiers & shortcut::kModControl) base |= ControlMask;
    if (parsed.modifiers & shortcut::kModShift) base |= ShiftMask;
    if (parsed.modifiers & shortcut::kModAlt) base |= bits.alt;
    if (parsed.modifiers & shortcut::kModSuper) base |= bits.super;
    // The same combination with Caps Lock, with Num Lock, and with both.
    Grab grab{code, {}};
    // Ctrl+Shift gives base 5; with Num Lock on Mod2 (16) the masks are 5, 7, 21 and 23. Without a
    // Num Lock bit the last two repeat the first two and are dropped.
    for (unsigned locks : {0u, unsigned(LockMask), bits.num_lock, bits.num_lock | LockMask}) {
        const unsigned mask = base | locks;
        if (std::find(grab.masks.begin(), grab.masks.end(), mask) == grab.masks.end()) grab.masks.push_back(mask);
    }

    GdkDisplay* gdk_display = gdk_display_get_default();
    const Window root = x_root();
    // A refused grab comes back as an X error after XGrabKey has returned. The trap collects it
    // here and keeps it from GDK's own error handler, which would end the program.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned mask : grab.masks) XGrabKey(display, code, mask, root, False, GrabModeAsync, GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(gdk_display);  // syncs: every grab is answered
    if (error != 0) {
        // Some variants may have been granted before another client's grab refused the rest.
        gdk_x11_display_error_trap_push(gdk_display);
        // A shortcut is held whole or not at all; ungrabbing a variant that was not granted has no
        // effect.
        for (unsigned mask : grab.masks) XUngrabKey(display, code, mask, root);
        XSync(display, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        if (error == BadAccess)
            return fail("the shortcut \"" + accelerator + "\" is already taken by another program");
        return fail("the X server refused the shortcut \"" + accelerator + "\" (X error " + std::to_string(error) + ")");
    }
    // Recorded only once the server has granted all variants, so a refused shortcut leaves no
    // entry behind.
    grabs_.push_back(std::move(grab));
    return {};
}

void X11GlobalShortcuts::ungrab_all() {
    if (grabs_.empty()) return;
    GdkDisplay* gdk_display = gdk_display_get_default();
    Display* display = x_display();
    const Window root = x_root();
    gdk_x11_display_error_trap_push(gdk_display);
    for (const Grab& grab : grabs_)
        for (unsigned mask : grab.masks) XUngrabKey(display, grab.keycode, mask, root);
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    grabs_.clear();
}

bool X11GlobalShortcuts::handle_x_event(const void* xevent) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return false;
    const XKeyEvent& key = event->xkey;
    if (key.window != x_root()) return false;
    // Mouse buttons and the keyboard layout group also show in the state. Ctrl+Shift on a second
    // layout arrives as 0x2005 and is cut to 5, which matches.
    const unsigned state = key.state & kAllModifierBits;
    for (const Grab& grab : grabs_) {
        if (grab.keycode != key.keycode) continue;
        if (std::find(grab.masks.begin(), grab.masks.end(), state) == grab.masks.end()) continue;
        // A release of the keys does nothing.
        if (event->type == KeyPress && on_press_) on_press_();
        return true;
    }
    return false;
}

}  // namespace brimel::platform
