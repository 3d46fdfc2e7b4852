#include "browserwindow/gtk/popupwindow.h"

#include "browserwindow/gtk/closing.h"
#include "browserwindow/gtk/enginesettings.h"
#include "browserwindow/gtk/headerbar.h"
#include "browserwindow/gtk/view.h"
#include "browserwindow/hostrules/loadfailure.h"
#include "browserwindow/hostrules/popuprules.h"

#include <limits>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace {

// Set on a popup's view, until its first page commits: its opener, weakly.
constexpr const char* openerKey = "mirvane-popup-opener";
// Set on a download that such a popup started: the popup's view.
constexpr const char* startedByKey = "mirvane-started-by";
// Set on a popup's window: the size of the screen it opens on.
constexpr const char* screenKey = "mirvane-screen";

// The work area of the monitor `window` is on (or of the first one): X11 tells where panels
// leave room; elsewhere GTK knows only the whole monitor. Without a monitor, no limit.
PopupSize screenOf(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    g_autoptr(GdkMonitor) first = GDK_MONITOR(g_list_model_get_item(gdk_display_get_monitors(display), 0));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (!monitor) monitor = first;
    if (!monitor) return {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
    G_GNUC_END_IGNORE_DEPRECATIONS
#endif
    if (area.width <= 0 || area.height <= 0) gdk_monitor_get_geometry(monitor, &area);
    return {area.width, area.height};
}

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
    auto* screen = static_cast<PopupSize*>(g_object_get_data(G_OBJECT(window), screenKey));
    PopupSize size = popupSize(asked.width, asked.height, *screen);
    gtk_window_set_default_size(window, size.width, size.height);
    gtk_window_present(window);
}

void rememberOpener(WebKitWebView* view, WebKitWebView* opener) {
    auto* reference = g_new(GWeakRef, 1);
    g_weak_ref_init(reference, opener);
    g_object_set_data_full(
        G_OBJECT(view), openerKey, reference, +[](gpointer reference) {
            g_weak_ref_clear(static_cast<GWeakRef*>(reference));
            g_free(reference);
        });
}

}  // namespace

WebKitWebView* openPopup(WebKitWebView* opener) {
    // The main view's settings but for developer tools: a popup has no inspector and no menu.
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    applyPageSettings(settings);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings, nullptr));
    // The application keeps running while the window exists, shown or not.
    GtkWindow* window = GTK_WINDOW(
        gtk_application_window_new(gtk_window_get_application(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(opener))))));
    // The engine reports this size for a page that asks for none.
    gtk_window_set_default_size(window, defaultPopupSize.width, defaultPopupSize.height);
    auto* screen = new PopupSize(screenOf(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(opener)))));
    g_object_set_data_full(G_OBJECT(window), screenKey, screen,
                           [](gpointer size) { delete static_cast<PopupSize*>(size); });
    setUpView(window, view);
    addPopupHeaderBar(window, view);
    rememberOpener(view, opener);
    // The view goes with its window, but the engine may still hold it and notify: the window's
    // handlers go with the window.
    g_signal_connect_object(view, "notify::title", G_CALLBACK(retitle), window, G_CONNECT_DEFAULT);
    g_signal_connect_object(view, "notify::uri", G_CALLBACK(retitle), window, G_CONNECT_DEFAULT);
    g_signal_connect_object(view, "ready-to-show", G_CALLBACK(show), window, G_CONNECT_DEFAULT);
    // Closing gives the page its say; its own window.close() closes it too.
    closeGivingThePageItsSay(
        window, view, {.note = {}, .close = [window](bool) { gtk_window_destroy(window); }, .pageMayClose = true});
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* window) -> gboolean {
                         requestClose(window);
                         return true;
                     }),
                     nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event) {
                         if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(view), openerKey, nullptr);
                     }),
                     nullptr);
    // A first load that something else took over leaves this window nothing to show. A download
    // shows in the opener's window, and this one goes once the download has started (the engine
    // reports it after the load's end, and drops it when the page has gone before).
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent, const char*, GError* error) -> gboolean {
                         if (!g_object_get_data(G_OBJECT(view), openerKey) ||
                             !loadTakenOver(g_quark_to_string(error->domain), error->code))
                             return false;
                         gtk_widget_set_visible(gtk_widget_get_ancestor(GTK_WIDGET(view), GTK_TYPE_WINDOW), false);
                         if (!g_error_matches(error, WEBKIT_POLICY_ERROR,
                                              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
                             closeUnusedPopup(view);
                         return false;
                     }),
                     nullptr);
    return view;
}

WebKitWebView* pageViewFor(WebKitWebView* view) {
    auto* reference = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(view), openerKey));
    auto* opener = reference ? static_cast<WebKitWebView*>(g_weak_ref_get(reference)) : nullptr;
    if (!opener) return view;
    g_object_unref(opener);  // alive as long as its window, which this turn of the main loop does not close
    return opener;
}

void closeUnusedPopup(WebKitWebView* view) {
    if (!g_object_get_data(G_OBJECT(view), openerKey)) return;
    // Not inside the engine's signal that brought us here: from the main loop, if still there.
    auto* window = g_new(GWeakRef, 1);
    g_weak_ref_init(window, gtk_widget_get_root(GTK_WIDGET(view)));
    g_idle_add(
        +[](gpointer reference) {
            auto* window = static_cast<GWeakRef*>(reference);
            if (g_autoptr(GtkWindow) shown = GTK_WINDOW(g_weak_ref_get(window))) gtk_window_destroy(shown);
            g_weak_ref_clear(window);
            g_free(window);
            return G_SOURCE_REMOVE;
        },
        window);
}

WebKitWebView* downloadShownFor(WebKitWebView* view, WebKitDownload* download) {
    WebKitWebView* shown = pageViewFor(view);
    if (shown == view) return view;
    g_object_set_data_full(G_OBJECT(download), startedByKey, g_object_ref(view), g_object_unref);
    closeUnusedPopup(view);
    return shown;
}
