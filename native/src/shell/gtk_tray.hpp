// The notification-area icon (an XEmbed status icon): its menu on the right button, the left
// button's clicks, and the tooltip. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/tray_clicks.hpp"
#include "util/result.hpp"

namespace brimel::shell {

struct TrayHandlers {
    std::function<void(TrayAction)> on_click;             // ToggleWindow or QuickPaste
    std::function<void(std::string_view id)> on_menu_item;  // "open", "settings", "quit"
};

class Tray {
public:
    // The menu ("Ouvrir Brimel", "Parametres", a separator, "Quitter"), then the icon with the
    // tooltip "Brimel".
    static Result<std::unique_ptr<Tray>> create(GdkPixbuf* icon, TrayHandlers handlers);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    void set_tooltip(const std::string& text);

private:
    explicit Tray(TrayHandlers handlers) : handlers_(std::move(handlers)) {}
    static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void on_popup_menu(GtkStatusIcon*, guint button, guint activate_time, gpointer self);
    static void on_item_activate(GtkMenuItem* item, gpointer self);

    TrayHandlers handlers_;
    TrayClicks clicks_;
    GtkWidget* menu_ = nullptr;
    GtkStatusIcon* icon_ = nullptr;
};

}  // namespace brimel::shell
