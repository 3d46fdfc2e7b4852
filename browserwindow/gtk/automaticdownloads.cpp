#include "browserwindow/gtk/automaticdownloads.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"
#include "browserwindow/gtk/view.h"
#include "browserwindow/hostrules/automaticdownloads.h"
#include "browserwindow/hostrules/schemes.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <deque>
#include <utility>

namespace {

// One program, one set of answers: the main window and its popups share them.
AutomaticDownloads downloads;

constexpr const char* gesturesKey = "mirvane-navigation-gestures";
constexpr const char* askingKey = "mirvane-download-question";

// A view's latest navigations: the address and whether the user started it. A page can start
// many at once; the oldest are forgotten.
struct Navigation {
    std::string address;
    bool byUser;
};
using Navigations = std::deque<Navigation>;
constexpr std::size_t navigationsKept = 64;

// Whether the user started the navigation to `address` that became a download (its latest one),
// taking it from the list: the same address again is another navigation.
bool startedByUser(WebKitWebView* view, const char* address) {
    auto* navigations = static_cast<Navigations*>(g_object_get_data(G_OBJECT(view), gesturesKey));
    if (!navigations || !address) return false;
    for (auto navigation = navigations->rbegin(); navigation != navigations->rend(); ++navigation) {
        if (navigation->address != address) continue;
        const bool byUser = navigation->byUser;
        navigations->erase(std::next(navigation).base());
        return byUser;
    }
    return false;
}

// One window's question and the downloads waiting for an answer, in the order they came.
class Asking {
public:
    explicit Asking(GtkWindow* window) : window(window) {}
    // The window is gone: nobody answers for what still waits.
    ~Asking() {
        if (dialog) {
            g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
            dismissQuestion(std::exchange(dialog, nullptr));
        }
        for (Waiting& waiting : std::exchange(this->waiting, {})) waiting.decided(false);
    }

    static Asking& of(GtkWindow* window) {
        if (auto* asking = static_cast<Asking*>(g_object_get_data(G_OBJECT(window), askingKey))) return *asking;
        auto* asking = new Asking(window);
        g_object_set_data_full(G_OBJECT(window), askingKey, asking,
                               [](gpointer asking) { delete static_cast<Asking*>(asking); });
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWindow* window) {
                             g_object_set_data(G_OBJECT(window), askingKey, nullptr);
                         }),
                         nullptr);
        return *asking;
    }

    void add(std::string site, std::function<void(bool)> decided) {
        waiting.push_back({std::move(site), std::move(decided)});
        if (!dialog) showNext();
    }

private:
    struct Waiting {
        std::string site;
        std::function<void(bool)> decided;
    };

    GtkWindow* window;
    std::deque<Waiting> waiting;
    GtkWidget* dialog = nullptr;

    void showNext() {
        if (waiting.empty()) return;
        const std::string& site = waiting.front().site;
        // The site in the body, which wraps anywhere, as the other questions have it.
        const std::string asked = site.empty() ? _("Allow this page to download multiple files?")
                                               : formatted(_("Allow %s to download multiple files?"), site.c_str());
        Question question{.title = _("Download Multiple Files"),
                          .heading = _("Download Multiple Files?"),
                          .body = asked + " " + _("The site started a download by itself after another one.") + " " +
                                  _("Your answer holds for this site until the application closes."),
                          .cancel = _("_Deny"),
                          .accept = _("_Allow")};
        dialog = ask(window, question, [this](bool allowed) {
            g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
            dialog = nullptr;
            answered(allowed);
        });
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    }

    // The answer goes to every download of the site waiting, and holds for those to come.
    void answered(bool allowed) {
        const std::string site = waiting.front().site;
        downloads.answer(site, allowed);
        std::deque<Waiting> decided;
        std::erase_if(waiting, [&](Waiting& next) {
            if (next.site != site) return false;
            decided.push_back(std::move(next));
            return true;
        });
        for (Waiting& each : decided) each.decided(allowed);
        showNext();
    }
};

}  // namespace

void watchDownloadGestures(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), gesturesKey, new Navigations,
                           [](gpointer navigations) { delete static_cast<Navigations*>(navigations); });
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type) -> gboolean {
                         PolicyNavigation navigation = navigationOf(decision, type);
                         if (!navigation.address) return false;
                         auto* navigations = static_cast<Navigations*>(g_object_get_data(G_OBJECT(view), gesturesKey));
                         navigations->push_back(
                             {navigation.address, bool(webkit_navigation_action_is_user_gesture(navigation.action))});
                         if (navigations->size() > navigationsKept) navigations->pop_front();
                         return false;
                     }),
                     nullptr);
    // The user's clicks and keys, seen before the page gets them and left to it.
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    g_signal_connect(input, "event", G_CALLBACK(+[](GtkEventController* input, GdkEvent* event) -> gboolean {
                         const GdkEventType type = gdk_event_get_event_type(event);
                         if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN)
                             downloads.userActed(downloadSite(WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(input))));
                         return false;
                     }),
                     nullptr);
    gtk_widget_add_controller(GTK_WIDGET(view), input);
}

std::string downloadSite(WebKitWebView* view) {
    const char* address = view ? webkit_web_view_get_uri(view) : nullptr;
    return siteOf(address ? address : "");
}

void allowDownload(WebKitWebView* view, WebKitDownload* download, const std::string& site, std::size_t running,
                   std::function<void(bool allowed)> decided) {
    WebKitWebView* started = webkit_download_get_web_view(download);
    const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const bool byUser = started && startedByUser(started, address);
    switch (downloads.start(site, byUser, running)) {
    case DownloadStart::Go: return decided(true);
    case DownloadStart::Refuse: return decided(false);
    case DownloadStart::Ask: break;
    }
    GtkRoot* window = view ? gtk_widget_get_root(GTK_WIDGET(view)) : nullptr;
    if (!GTK_IS_WINDOW(window)) return decided(false);  // nobody to ask
    Asking::of(GTK_WINDOW(window)).add(site, std::move(decided));
}
