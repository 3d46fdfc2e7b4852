#include "browserwindow/gtk/permissions.h"

#include "browserwindow/gtk/question.h"
#include "browserwindow/hostrules/permissionrules.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// One program, one set of answers: the main window and its popups share them.
PermissionAnswers answers;

constexpr const char* promptsKey = "mirvane-permission-prompts";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// A request the user is asked about; the engine waits for its answer as long as it is held.
struct Request {
    WebKitWebView* view;
    std::string origin;
    Capabilities asked;
    std::unique_ptr<WebKitPermissionRequest, Unref> request;

    void answer(bool allowed) const {
        if (allowed)
            webkit_permission_request_allow(request.get());
        else
            webkit_permission_request_deny(request.get());
    }
};

Capabilities capabilitiesOf(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Location;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return Clipboard;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Notifications;
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return 0;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // A screen is video too: asking for it is not asking for the camera.
    Capabilities asked = 0;
    if (webkit_user_media_permission_is_for_audio_device(media)) asked |= Microphone;
    if (webkit_user_media_permission_is_for_display_device(media))
        asked |= Screen;
    else if (webkit_user_media_permission_is_for_video_device(media))
        asked |= Camera;
    return asked;
}

// The requests carry no origin of their own: it is that of the page the view shows, which is
// what the user sees (a frame may ask only where the page lets it). Where WebKit reads no origin
// in the address, the address stands for it.
std::string originOf(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    g_autofree char* text = webkit_security_origin_to_string(origin);
    webkit_security_origin_unref(origin);
    return text ? text : uri;
}

// One window's prompts: the first request is on screen, the others wait their turn.
class Prompts {
public:
    ~Prompts() { closeDialog(); }

    static Prompts* find(GtkWindow* window) {
        return static_cast<Prompts*>(g_object_get_data(G_OBJECT(window), promptsKey));
    }

    static Prompts& of(GtkWindow* window) {
        if (Prompts* prompts = find(window)) return *prompts;
        auto* prompts = new Prompts(window);
        g_object_set_data_full(G_OBJECT(window), promptsKey, prompts,
                               [](gpointer prompts) { delete static_cast<Prompts*>(prompts); });
        // The prompt goes with its window; the requests still waiting are left to the engine.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWindow* window) {
                             g_object_set_data(G_OBJECT(window), promptsKey, nullptr);
                         }),
                         nullptr);
        return *prompts;
    }

    void add(Request request) {
        waiting.push_back(std::move(request));
        if (!dialog) showNext();
    }

    // The page in `view` has been left: nobody asks its questions any more.
    void forget(WebKitWebView* view) {
        bool shown = dialog && waiting.front().view == view;
        if (shown) closeDialog();
        std::erase_if(waiting, [view](const Request& request) { return request.view == view; });
        if (shown) showNext();
    }

private:
    explicit Prompts(GtkWindow* window) : window(window) {}

    GtkWindow* window;
    std::deque<Request> waiting;
    GtkWidget* dialog = nullptr;

    // Answers what the user has answered before; asks about the first request that is left.
    void showNext() {
        while (!waiting.empty()) {
            const Request& next = waiting.front();
            std::optional<bool> known = answers.find(next.origin, next.asked);
            if (!known) break;
            next.answer(*known);
            waiting.pop_front();
        }
        if (waiting.empty()) return;
        // The site's address and wishes in the body, which wraps anywhere: libadwaita 1.7 sizes a
        // heading wider than the dialog badly (and GTK warns), and an address or a translation may be.
        Question question{.title = _("Permission Request"),
                          .heading = _("Allow Access?"),
                          .body = permissionQuestion(waiting.front().origin, waiting.front().asked) + " " +
                                  _("Your answer holds for this site until the application closes."),
                          .cancel = _("_Deny"),
                          .accept = _("_Allow")};
        // Return, Escape and the close button all deny: only Allow allows.
        dialog = ask(window, question, [this](bool allowed) {
            forgetDialog();  // it closes itself
            answered(allowed);
        });
        // It may go with its window before this does.
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    }

    void answered(bool allowed) {
        const Request& shown = waiting.front();
        answers.remember(shown.origin, shown.asked, allowed);
        shown.answer(allowed);
        waiting.pop_front();
        showNext();
    }

    GtkWidget* forgetDialog() {
        if (dialog) g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        return std::exchange(dialog, nullptr);
    }

    void closeDialog() {
        if (GtkWidget* shown = forgetDialog()) dismissQuestion(shown);
    }
};

GtkWindow* windowOf(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

void askForPermissions(WebKitWebView* view) {
    g_signal_connect(view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request) -> gboolean {
                         Capabilities asked = capabilitiesOf(request);
                         GtkWindow* window = windowOf(view);
                         switch (permissionHandling(asked)) {
                         case PermissionHandling::EngineDefault: return false;
                         case PermissionHandling::Deny: webkit_permission_request_deny(request); return true;
                         case PermissionHandling::Ask: break;
                         }
                         if (!window) return false;  // not on screen: nobody to ask
                         g_object_ref(request);
                         Prompts::of(window).add(
                             {view, originOf(view), asked, std::unique_ptr<WebKitPermissionRequest, Unref>(request)});
                         return true;
                     }),
                     nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event) {
                         GtkWindow* window = windowOf(view);
                         if (event != WEBKIT_LOAD_COMMITTED || !window) return;
                         if (Prompts* prompts = Prompts::find(window)) prompts->forget(view);
                     }),
                     nullptr);
}
