#include "shell/gtk_tray.hpp"

#include "core/tray_tooltip.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the one tray API with clicks, double clicks,
// a tooltip and a menu on an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brimel::shell {

namespace {

constexpr const char* kItemIdKey = "brimel-tray-item-id";

struct MenuEntry {
    const char* id;     // nullptr: a separator
    const char* label;
};

constexpr MenuEntry kMenu[] = {
    {"open", "Ouvrir Brimel"},
    {"settings", "Parametres"},
    {nullptr, nullptr},
    {"quit", "Quitter"},
};

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(GdkPixbuf* icon, TrayHandlers handlers) {
    if (!icon) return fail("tray icon: no icon image");
    std::unique_ptr<Tray> tray(new Tray(std::move(handlers)));

    tray->menu_ = gtk_menu_new();
    if (!tray->menu_) return fail("tray menu: the menu could not be created");
    g_object_ref_sink(tray->menu_);
    for (const auto& entry : kMenu) {
        GtkWidget* item = entry.id ? gtk_menu_item_new_with_label(entry.label) : gtk_separator_menu_item_new();
        if (!item) return fail(std::string("tray menu: the item ") + (entry.id ? entry.id : "separator") +
                               " could not be created");
        if (entry.id) {
            g_object_set_data(G_OBJECT(item), kItemIdKey, const_cast<char*>(entry.id));
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), tray.get());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    }
    gtk_widget_show_all(tray->menu_);

    tray->icon_ = gtk_status_icon_new_from_pixbuf(icon);
    if (!tray->icon_) return fail("tray icon: the status icon could not be created");
    // No gtk_status_icon_set_name: on an icon already handed to the tray it hides, unrealizes and
    // shows it again, and the tray's map of the new window trips a Gdk-CRITICAL. The one tray icon
    // is this object; its window keeps the program's class.
    gtk_status_icon_set_title(tray->icon_, "Brimel");
    gtk_status_icon_set_tooltip_text(tray->icon_, kTrayTooltipAtStart);
    g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button_press), tray.get());
    g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button_release), tray.get());
    g_signal_connect(tray->icon_, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
    gtk_status_icon_set_visible(tray->icon_, TRUE);
    return tray;
}

Tray::~Tray() {
    if (icon_) {
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
    }
    if (menu_) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

void Tray::set_tooltip(const std::string& text) {
    if (icon_) gtk_status_icon_set_tooltip_text(icon_, text.c_str());
}

gboolean Tray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    TrayPointer kind;
    switch (event->type) {
        case GDK_BUTTON_PRESS: kind = TrayPointer::Press; break;
        case GDK_2BUTTON_PRESS: kind = TrayPointer::DoublePress; break;
        default: return FALSE;
    }
    const TrayAction action = tray->clicks_.on_event(kind, event->button);
    if (action != TrayAction::None && tray->handlers_.on_click) tray->handlers_.on_click(action);
    return FALSE;  // the status icon still opens the menu for the right button
}

gboolean Tray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    const TrayAction action = tray->clicks_.on_event(TrayPointer::Release, event->button);
    if (action != TrayAction::None && tray->handlers_.on_click) tray->handlers_.on_click(action);
    return FALSE;
}

void Tray::on_popup_menu(GtkStatusIcon* icon, guint button, guint activate_time, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button,
                   activate_time);
}

void Tray::on_item_activate(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (id && tray->handlers_.on_menu_item) tray->handlers_.on_menu_item(id);
}

}  // namespace brimel::shell

G_GNUC_END_IGNORE_DEPRECATIONS
