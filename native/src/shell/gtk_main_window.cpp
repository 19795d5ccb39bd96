/*
 * Builds the main window and its icon, and switches the window between hidden and shown. Creation
 * only sets properties and never shows the window; the show and toggle functions do that later and
 * ignore a null window. Closing can be turned into hiding, so the same widget can be shown again.
 */
#include "shell/gtk_main_window.hpp"

#include <cmath>

namespace brimel::shell {

namespace {

gboolean hide_instead_of_close(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_widget_hide(window);
    return TRUE;  // the close is cancelled: the window lives as long as the process
}

// Rounds to the nearest pixel, halves away from zero: 400.5 becomes 401.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace

Result<GdkPixbuf*> window_icon_pixbuf(const WindowIcon& icon) {
    // Four bytes per pixel, so 32x32 needs exactly 4096. Widening to size_t first keeps the
    // product out of 32-bit arithmetic.
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != size_t(icon.width) * icon.height * 4)
        return fail("the default window icon is not " + std::to_string(icon.width) + "x" +
                    std::to_string(icon.height) + " RGBA");
    // g_bytes_new copies the pixels, so the image does not depend on the icon's buffer; the pixbuf
    // holds its own reference, which allows the unref below.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                  int(icon.height), int(icon.width) * 4);
    g_bytes_unref(bytes);
    if (!pixbuf) return fail("the default window icon could not be turned into an image");
    return pixbuf;
}

GtkWidget* create_main_window(const MainWindowConfig& config, GdkPixbuf* icon, bool hide_on_close) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, pixels(config.width), pixels(config.height));
    GdkGeometry hints{};
    hints.min_width = pixels(config.min_width);
    hints.min_height = pixels(config.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, TRUE);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The window takes its own reference; the caller still owns the one it passed.
    if (icon) gtk_window_set_icon(window, icon);
    if (hide_on_close) g_signal_connect(widget, "delete-event", G_CALLBACK(hide_instead_of_close), nullptr);
    return widget;
}

void show_main_window_internal(GtkWidget* window) {
    if (!window) return;
    gtk_widget_show(window);
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_window_present(GTK_WINDOW(window));
}

void toggle_main_window(GtkWidget* window) {
    if (!window) return;
    // This tests whether the window is shown, not whether it has the focus: one covered by other
    // windows is hidden.
    if (gtk_widget_get_visible(window)) {
        gtk_widget_hide(window);
        return;
    }
    // A hidden window is withdrawn, not minimised, so presenting it only maps and focuses it.
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace brimel::shell
