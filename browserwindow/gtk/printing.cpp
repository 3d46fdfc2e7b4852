#include "browserwindow/gtk/printing.h"

#include "browserwindow/gtk/gestures.h"
#include "browserwindow/hostrules/pagefloods.h"

#include <gtk/gtk.h>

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

// Whether the user chose Print; returns once the dialog is closed, and the page prints after.
bool runDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    requestsOf(view).shown();
    g_object_ref(view);  // the dialog's own main loop may see the window go
    bool printed = webkit_print_operation_run_dialog(operation, window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
    if (printed) g_signal_connect(g_object_ref(operation), "finished", G_CALLBACK(g_object_unref), nullptr);
    requestsOf(view).closed(printed, Clock::now(), gesturesIn(view).made());
    g_object_unref(view);
    return printed;
}

} // namespace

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
