#include "browserwindow/gtk/headerbar.h"

#include "browserwindow/gtk/mainmenu.h"
#include "browserwindow/gtk/stylesheet.h"
#include "browserwindow/hostrules/bounded.h"
#include "browserwindow/hostrules/popuprules.h"

#include <adwaita.h>
#include <glib/gi18n.h>

namespace {

// A window with a header bar draws its own frame where no compositor draws a shadow (libadwaita's
// solid-csd); in full screen there is nothing to frame, as GTK leaves the header bar out too.
constexpr const char* fullscreenStyle = "window.solid-csd.fullscreen { padding: 0; box-shadow: none; }";

GtkWidget* button(const char* icon, const char* name, const char* tooltip, const char* action) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    gtk_widget_set_focus_on_click(button, false);  // the keyboard stays in the page, as in a browser
    gtk_widget_set_tooltip_text(button, tooltip);
    // A screen reader has no other name for an icon; the tooltip, with the key, describes it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    return button;
}

// Reload, or Stop while the page loads.
void showLoading(WebKitWebView* view, GParamSpec*, GtkWidget* reload) {
    bool loading = webkit_web_view_is_loading(view);
    gtk_button_set_icon_name(GTK_BUTTON(reload), loading ? "process-stop-symbolic" : "view-refresh-symbolic");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(reload), loading ? "win.stop" : "win.reload");
    gtk_widget_set_tooltip_text(reload, loading ? _("Stop (Escape)") : _("Reload (F5)"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(reload), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   loading ? _("Stop") : _("Reload"), -1);
}

GtkWidget* navigation(WebKitWebView* view) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(box), button("go-previous-symbolic", _("Back"), _("Back (Alt+Left)"), "win.back"));
    gtk_box_append(GTK_BOX(box), button("go-next-symbolic", _("Forward"), _("Forward (Alt+Right)"), "win.forward"));
    GtkWidget* reload = button("view-refresh-symbolic", _("Reload"), _("Reload (F5)"), "win.reload");
    gtk_box_append(GTK_BOX(box), reload);
    showLoading(view, nullptr, reload);
    g_signal_connect_object(view, "notify::is-loading", G_CALLBACK(showLoading), reload, G_CONNECT_DEFAULT);
    return box;
}

// What the main window's header says of its page: the title, and the site while it is another
// than the application's. The site is the page's once it has committed: a navigation that never
// does (a download, a link another application takes) leaves the page, and its site, as they were.
struct PageTitle {
    PageTitle(GtkWidget* title, std::string startOrigin)
        : title(GTK_WIDGET(g_object_ref(title))), startOrigin(std::move(startOrigin)) {}
    ~PageTitle() { g_object_unref(title); }

    GtkWidget* title;
    std::string startOrigin;
    bool provisional = false;  // a load has started and not yet committed

    // A page's title and address are the page's to choose and may be megabytes long: the header
    // shows a bounded part, which it ellipsizes further to its width.
    void showTitle(WebKitWebView* view) {
        const char* page = webkit_web_view_get_title(view);
        // A page without a title: the window's own name.
        GtkRoot* window = gtk_widget_get_root(title);
        const char* shown = page && *page ? page : window ? gtk_window_get_title(GTK_WINDOW(window)) : nullptr;
        adw_window_title_set_title(ADW_WINDOW_TITLE(title), boundedText(shown ? shown : "").c_str());
    }

    void showSite(WebKitWebView* view) {
        const char* address = webkit_web_view_get_uri(view);
        std::string origin = originOf(address ? address : "");
        bool own = origin.empty() || origin == startOrigin;
        adw_window_title_set_subtitle(ADW_WINDOW_TITLE(title), own ? "" : boundedAddress(origin).c_str());
    }
};

void showPage(GtkWindow* window, WebKitWebView* view, const std::string& startAddress, GtkWidget* header) {
    GtkWidget* title = adw_window_title_new("", "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    // Lives as long as the view, whose signals use it.
    auto* page = new PageTitle(title, originOf(startAddress));
    g_object_set_data_full(G_OBJECT(view), "mirvane-page-title", page,
                           [](gpointer page) { delete static_cast<PageTitle*>(page); });
    gtk_window_set_titlebar(window, header);
    page->showTitle(view);
    g_signal_connect(view, "notify::title",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, PageTitle* page) { page->showTitle(view); }),
                     page);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, PageTitle* page) {
                         page->provisional = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
                         if (event == WEBKIT_LOAD_COMMITTED) page->showSite(view);
                     }),
                     page);
    // An address that changes within the page (history.pushState, a fragment) is the page's own.
    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, PageTitle* page) {
                         if (!page->provisional) page->showSite(view);
                     }),
                     page);
}

// History to go through: the popup's page has navigated since it opened.
void showNavigation(GtkWidget* navigation, WebKitBackForwardList* history) {
    gtk_widget_set_visible(navigation, webkit_back_forward_list_get_back_item(history) ||
                                           webkit_back_forward_list_get_forward_item(history));
}

}  // namespace

void addMainHeaderBar(GtkWindow* window, WebKitWebView* view, const std::string& startAddress) {
    addStyleSheet(gtk_widget_get_display(GTK_WIDGET(window)), fullscreenStyle);
    GtkWidget* header = adw_header_bar_new();
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), navigation(view));
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), mainMenuButton(view));
    showPage(window, view, startAddress, header);
}

void addPopupHeaderBar(GtkWindow* window, WebKitWebView* view) {
    addStyleSheet(gtk_widget_get_display(GTK_WIDGET(window)), fullscreenStyle);
    GtkWidget* header = adw_header_bar_new();
    GtkWidget* buttons = navigation(view);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), buttons);
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    showNavigation(buttons, history);
    g_signal_connect_object(history, "changed",
                            G_CALLBACK(+[](GtkWidget* buttons, WebKitBackForwardListItem*, gpointer,
                                           WebKitBackForwardList* history) { showNavigation(buttons, history); }),
                            buttons, G_CONNECT_SWAPPED);
    gtk_window_set_titlebar(window, header);
}
