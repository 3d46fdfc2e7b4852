/*
 * Builds the header bar's menu button and its popover from a menu model, plus one row of real
 * widgets for the zoom. Entries and zoom buttons carry only action names: "win." names resolve in
 * the window the button sits in, "app." names in its application. The page itself is touched here
 * only to read its zoom level. The "app." actions exist once addApplicationActions has run; until
 * then their entries are insensitive.
 */
#include "browserwindow/gtk/mainmenu.h"

#include "browserwindow/gtk/about.h"
#include "browserwindow/gtk/shortcutswindow.h"

#include <glib/gi18n.h>

#include <cmath>
#include <iterator>

namespace {

// The button shows only an icon, so `name` is what a screen reader announces, while `tooltip` also
// tells the key. The action decides whether the button can be clicked: it greys out while the
// action is disabled or absent.
GtkWidget* zoomButton(const char* icon, const char* name, const char* tooltip, const char* action) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "circular");
    return button;
}

// Takes the arguments of a notify handler, so that zoomRow can both connect it and call it
// directly. Rounding matters: 0.29 * 100 comes out just under 29, which a plain cast would show as
// 28%.
void showZoom(WebKitWebView* view, GParamSpec*, GtkWidget* level) {
    long percent = std::lround(webkit_web_view_get_zoom_level(view) * 100);
    // TRANSLATORS: the page's zoom level in the main menu, a percentage.
    g_autofree char* text = g_strdup_printf(_("%ld%%"), percent);
    gtk_button_set_label(GTK_BUTTON(level), text);
}

// −, the level (which resets it) and +, as GNOME Web's menu has them.
GtkWidget* zoomRow(WebKitWebView* view) {
    GtkWidget* level = gtk_button_new();
    gtk_actionable_set_action_name(GTK_ACTIONABLE(level), "win.zoom-reset");
    gtk_widget_set_tooltip_text(level, _("Reset Zoom (Ctrl+0)"));
    gtk_widget_add_css_class(level, "flat");
    gtk_widget_set_hexpand(level, true);
    // Fills the label now; the signal below reports only later changes.
    showZoom(view, nullptr, level);
    // Tied to `level` as well as to the view, so the handler goes when the button does and is not
    // called with a freed widget.
    g_signal_connect_object(view, "notify::zoom-level", G_CALLBACK(showZoom), level, G_CONNECT_DEFAULT);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_start(row, 12);
    gtk_widget_set_margin_end(row, 12);
    gtk_box_append(GTK_BOX(row),
                   zoomButton("zoom-out-symbolic", _("Zoom Out"), _("Zoom Out (Ctrl+-)"), "win.zoom-out"));
    gtk_box_append(GTK_BOX(row), level);
    gtk_box_append(GTK_BOX(row), zoomButton("zoom-in-symbolic", _("Zoom In"), _("Zoom In (Ctrl++)"), "win.zoom-in"));
    return row;
}

// The key shows beside the entry; the key itself is the page's (shortcuts.cpp).
void appendWithKey(GMenu* menu, const char* label, const char* action, const char* key) {
    g_autoptr(GMenuItem) item = g_menu_item_new(label, action);
    g_menu_item_set_attribute(item, "accel", "s", key);
    g_menu_append_item(menu, item);
}

GMenuModel* menuModel() {
    GMenu* menu = g_menu_new();
    g_autoptr(GMenu) zoom = g_menu_new();
    g_autoptr(GMenuItem) row = g_menu_item_new(nullptr, nullptr);
    // A placeholder without label or action. Its id must equal the one mainMenuButton gives to
    // gtk_popover_menu_add_child, or the zoom row finds no place.
    g_menu_item_set_attribute(row, "custom", "s", "zoom");
    g_menu_append_item(zoom, row);
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(zoom));
    g_autoptr(GMenu) page = g_menu_new();
    appendWithKey(page, _("_Find…"), "win.find", "<Control>f");
    appendWithKey(page, _("_Print…"), "win.print", "<Control>p");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(page));
    g_autoptr(GMenu) application = g_menu_new();
    appendWithKey(application, _("_Keyboard Shortcuts"), "app.shortcuts", "<Control>question");
    g_menu_append(application, _("_About Mirvane"), "app.about");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(application));
    // The caller owns this reference; the menu holds its own to each section.
    return G_MENU_MODEL(menu);
}

// Null when the application has no window.
GtkWindow* activeWindow(gpointer application) {
    return gtk_application_get_active_window(GTK_APPLICATION(application));
}

const GActionEntry applicationActions[] = {
    {"shortcuts",
     [](GSimpleAction*, GVariant*, gpointer application) { showShortcuts(activeWindow(application)); },
     nullptr,
     nullptr,
     nullptr,
     {}},
    {"about",
     [](GSimpleAction*, GVariant*, gpointer application) { showAbout(activeWindow(application)); },
     nullptr,
     nullptr,
     nullptr,
     {}},
};

}  // namespace

GtkWidget* mainMenuButton(WebKitWebView* view) {
    g_autoptr(GMenuModel) model = menuModel();
    GtkWidget* popover = gtk_popover_menu_new_from_model(model);
    // Must follow the popover's creation from the model, which makes the "zoom" slot.
    gtk_popover_menu_add_child(GTK_POPOVER_MENU(popover), zoomRow(view), "zoom");
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
    gtk_widget_set_tooltip_text(button, _("Main Menu (F10)"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Main Menu"), -1);
    // F10 opens it, as in GNOME's applications. GTK's window takes the key before the page
    // sees it, in every window with a header bar.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), true);
    return button;
}

// The application is also the handlers' user data, which activeWindow casts back.
void addApplicationActions(GtkApplication* application) {
    g_action_map_add_action_entries(G_ACTION_MAP(application), applicationActions, std::size(applicationActions),
                                    application);
}
