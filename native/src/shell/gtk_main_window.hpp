// The window `main`: created hidden from the configuration, never destroyed by the user (a close
// request hides it), shown and focused on demand.
#pragma once

#include <gtk/gtk.h>

#include "shell/app_config.hpp"
#include "util/result.hpp"

namespace brimel::shell {

// The default window icon as a pixbuf (a new reference), or the reason it cannot be made.
Result<GdkPixbuf*> window_icon_pixbuf(const WindowIcon& icon);

// A hidden top-level window with the configuration's title, sizes, task-bar and icon settings.
// With `hide_on_close` a close request hides the window and is cancelled.
GtkWidget* create_main_window(const MainWindowConfig& config, GdkPixbuf* icon, bool hide_on_close);

// Show, leave the minimised state, take the focus.
void show_main_window_internal(GtkWidget* window);
// The tray's left click: visible → hide; hidden → show and take the focus.
void toggle_main_window(GtkWidget* window);

}  // namespace brimel::shell
