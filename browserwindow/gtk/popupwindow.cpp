#include "browserwindow/gtk/popupwindow.h"

#include "browserwindow/gtk/enginesettings.h"
#include "browserwindow/gtk/view.h"
#include "browserwindow/hostrules/popuprules.h"

namespace {

// The title names the page's origin besides its own title: what the task switcher shows of a
// sign-in window must tell where it really comes from.
void retitle(WebKitWebView* view, GParamSpec*, GtkWindow* window) {
    const char* title = webkit_web_view_get_title(view);
    const char* address = webkit_web_view_get_uri(view);
    gtk_window_set_title(window, popupTitle(title ? title : "", address ? address : "").c_str());
}

void show(WebKitWebView* view, GtkWindow* window) {
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    PopupSize size = popupSize(asked.width, asked.height);
    gtk_window_set_default_size(window, size.width, size.height);
    gtk_window_present(window);
}

} // namespace

WebKitWebView* openPopup(WebKitWebView* opener) {
    // The main view's settings but for developer tools: a popup has no inspector and no menu.
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    applyPageSettings(settings);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings, nullptr));
    // The application keeps running while the window exists, shown or not.
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_application(window, gtk_window_get_application(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(opener)))));
    // The engine reports this size for a page that asks for none.
    gtk_window_set_default_size(window, defaultPopupSize.width, defaultPopupSize.height);
    setUpView(window, view);
    g_signal_connect(view, "notify::title", G_CALLBACK(retitle), window);
    g_signal_connect(view, "notify::uri", G_CALLBACK(retitle), window);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(show), window);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_window_destroy), window);
    return view;
}
