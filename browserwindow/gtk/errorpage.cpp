#include "browserwindow/gtk/errorpage.h"

#include "browserwindow/hostrules/loadfailure.h"
#include "errorpagehtml.h"

#include <gio/gio.h>

#include <chrono>
#include <string>

static_assert(loaderror::networkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(loaderror::networkUnknownProtocol == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
static_assert(loaderror::policyCannotShowMimeType == WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE);
static_assert(loaderror::policyCannotShowUri == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
static_assert(loaderror::policyInterrupted == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
static_assert(loaderror::mediaWillHandleLoad == WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
static_assert(loaderror::ioTimedOut == G_IO_ERROR_TIMED_OUT);
static_assert(loaderror::ioHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
static_assert(loaderror::ioHostUnreachable == G_IO_ERROR_HOST_UNREACHABLE);
static_assert(loaderror::ioNetworkUnreachable == G_IO_ERROR_NETWORK_UNREACHABLE);
static_assert(loaderror::ioConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
static_assert(loaderror::resolverNotFound == G_RESOLVER_ERROR_NOT_FOUND);
static_assert(loaderror::resolverTemporary == G_RESOLVER_ERROR_TEMPORARY_FAILURE);

namespace {

// One view's error page. A failed load and the error page that replaces it both end with the
// failed address, so which page is on screen is kept here, not read from the view.
struct ErrorPage {
    explicit ErrorPage(WebKitWebView* view) : view(view) {
        // A network came or went (its routes changed), or NetworkManager now reaches further
        // (connected, or past a captive portal's sign-in): a moment to try again at once.
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        g_signal_connect_swapped(monitor, "network-changed", G_CALLBACK(networkChanged), this);
        g_signal_connect_swapped(monitor, "notify::connectivity", G_CALLBACK(networkChanged), this);
    }

    static void viewGone(gpointer page, GObject*) { delete static_cast<ErrorPage*>(page); }

    ~ErrorPage() {
        g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
        g_clear_handle_id(&timer, g_source_remove);
    }

    static void networkChanged(ErrorPage* self) {
        if (self->address.empty()) return;
        self->attempts = 0;  // a new network: start over
        if (!webkit_web_view_is_loading(self->view))
            self->retry();
        else if (self->timer)
            self->plan();  // the error page is on its way: the schedule's first try follows it
        // else a try is under way: should it fail, the schedule starts over from its failure
    }

    // Shows the error page for `uri` (unless it already says the same) and plans the next try.
    bool show(const char* uri, LoadFailure failure) {
        if (!uri) return false;  // nothing to show it for, nor to try again
        if (failure == LoadFailure::None) return false;
        if (failure != shown || address != uri) {
            address = uri;
            shown = failure;
            g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
            const char* host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : uri;
            std::string page = fillErrorPage(errorPageHtml, host, explainLoadFailure(failure), address);
            errorPageNext = true;
            webkit_web_view_load_alternate_html(view, page.c_str(), uri, uri);
        }
        plan();
        return true;
    }

    // The next try, as the schedule has it.
    void plan() {
        g_clear_handle_id(&timer, g_source_remove);
        // Not g_timeout_add_seconds, whose first second may be cut short.
        auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(retryDelay(attempts++));
        timer = g_timeout_add(
            static_cast<guint>(delay.count()),
            +[](gpointer self) {
                static_cast<ErrorPage*>(self)->timer = 0;
                static_cast<ErrorPage*>(self)->retry();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void retry() {
        errorPageNext = false;
        webkit_web_view_load_uri(view, address.c_str());
    }

    // A page committed: the error page, or a page of the address that loaded at last.
    void committed() {
        if (errorPageNext) {
            errorPageNext = false;
            return;
        }
        g_clear_handle_id(&timer, g_source_remove);
        address.clear();
        shown = LoadFailure::None;
        attempts = 0;
    }

    WebKitWebView* view;
    guint timer = 0;
    std::string address;                    // the address tried again; empty while nothing failed
    LoadFailure shown = LoadFailure::None;  // what the error page on screen says
    bool errorPageNext = false;             // the next page to commit is the error page
    unsigned attempts = 0;
};

}  // namespace

void showErrorPages(WebKitWebView* view) {
    auto* page = new ErrorPage(view);
    // Gone with the view, and its timer with it: a popup's view goes when its window closes.
    g_object_weak_ref(G_OBJECT(view), ErrorPage::viewGone, page);
    // The view reports its main frame's loads only: a frame that fails stays inside its page.
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                    ErrorPage* self) -> gboolean {
                         return self->show(uri, classifyLoadFailure(g_quark_to_string(error->domain), error->code));
                     }),
                     page);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(+[](WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                                    ErrorPage* self) -> gboolean { return self->show(uri, LoadFailure::Insecure); }),
                     page);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, ErrorPage* self) {
                         if (event == WEBKIT_LOAD_COMMITTED) self->committed();
                     }),
                     page);
}

void showStoppedPage(WebKitWebView* view, const std::string& address) {
    std::string page = fillStoppedPage(errorPageHtml, address);
    // Under the page's own address, which its Reload loads; its commit ends any retrying.
    webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), address.c_str());
}
