#include "browserwindow/gtk/printing.h"

#include "browserwindow/gtk/gestures.h"
#include "browserwindow/hostrules/pagefloods.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

namespace {

constexpr const char* requestsKey = "mirvane-print-requests";

PrintRequests& requestsOf(WebKitWebView* view) {
    auto* requests = static_cast<PrintRequests*>(g_object_get_data(G_OBJECT(view), requestsKey));
    if (!requests) {
        requests = new PrintRequests;
        g_object_set_data_full(G_OBJECT(view), requestsKey, requests,
                               [](gpointer requests) { delete static_cast<PrintRequests*>(requests); });
    }
    return *requests;
}

// The engine's print dialog over `window` goes with it, as its close button would close it: the
// dialog's own main loop returns. Otherwise a dialog that opened as the program was closing its
// windows would stay, alone, and keep the program running.
void closePrintDialogsOver(GtkWindow* window) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint at = 0; at < g_list_model_get_n_items(toplevels); ++at) {
        g_autoptr(GtkWindow) dialog = GTK_WINDOW(g_list_model_get_item(toplevels, at));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GTK_IS_PRINT_UNIX_DIALOG(dialog) && gtk_window_get_transient_for(dialog) == window)
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

// Whether the user chose Print; returns once the dialog is closed, and the page prints after.
bool runDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    // Held: the dialog's own main loop may see the window go.
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_object_ref(gtk_widget_get_root(GTK_WIDGET(view))));
    g_object_ref(view);
    gulong closing = g_signal_connect(window, "destroy", G_CALLBACK(closePrintDialogsOver), nullptr);
    requestsOf(view).shown();
    bool printed = webkit_print_operation_run_dialog(operation, window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
    if (printed) g_signal_connect(g_object_ref(operation), "finished", G_CALLBACK(g_object_unref), nullptr);
    requestsOf(view).closed(printed, Clock::now(), gesturesIn(view).made());
    g_signal_handler_disconnect(window, closing);
    g_object_unref(view);
    return printed;
}

}  // namespace

void printPage(WebKitWebView* view) {
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
    runDialog(view, operation);
}

void limitPagePrinting(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(+[](WebKitWebView* view, WebKitPrintOperation* operation) -> gboolean {
                         // A window on its way out shows no more dialogs.
                         if (gtk_widget_get_mapped(GTK_WIDGET(view)) &&
                             requestsOf(view).mayShow(Clock::now(), gesturesIn(view).made()))
                             runDialog(view, operation);
                         return true;  // the engine's own dialog is not shown
                     }),
                     nullptr);
}
