#include "browserwindow/gtk/signin.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"
#include "browserwindow/gtk/weakref.h"
#include "browserwindow/hostrules/pagefloods.h"

#include <glib/gi18n.h>

#include <deque>
#include <string>
#include <utility>

namespace {

bool asksForPassword(WebKitAuthenticationRequest* request) {
    switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED: return false;
    default: return true;
    }
}

// A labelled field in the grid's next row; Return in it signs in. Tab goes from one to the next.
GtkWidget* addField(GtkGrid* grid, const char* label, GtkWidget* entry, int row) {
    GtkWidget* name = gtk_label_new_with_mnemonic(label);
    gtk_label_set_xalign(GTK_LABEL(name), 1);
    gtk_widget_add_css_class(name, "dim-label");
    gtk_label_set_mnemonic_widget(GTK_LABEL(name), entry);  // also its name for screen readers
    g_object_set(entry, "activates-default", true, nullptr);
    gtk_widget_set_hexpand(entry, true);
    gtk_grid_attach(grid, name, 0, row, 1, 1);
    gtk_grid_attach(grid, entry, 1, row, 1, 1);
    return entry;
}

// A sign-in a page's window is asked for: the site (host and port, and whether it is a proxy)
// and realm it is for, which a Cancel holds for.
std::string signInSite(WebKitAuthenticationRequest* request) {
    const char* host = webkit_authentication_request_get_host(request);
    return std::string(webkit_authentication_request_is_for_proxy(request) ? "proxy " : "") + (host ? host : "") + ":" +
           std::to_string(webkit_authentication_request_get_port(request));
}

std::string realmOf(WebKitAuthenticationRequest* request) {
    const char* realm = webkit_authentication_request_get_realm(request);
    return realm ? realm : "";
}

bool sameSignIn(WebKitAuthenticationRequest* one, WebKitAuthenticationRequest* other) {
    return signInSite(one) == signInSite(other) && realmOf(one) == realmOf(other);
}

// One program, one set of Cancels: the main window and its popups share them.
SignInRefusals refusals;

// A window's sign-ins: one dialog at a time, the rest waiting in turn.
struct SignIns {
    std::deque<WebKitAuthenticationRequest*> waiting;
    WebKitAuthenticationRequest* shown = nullptr;
    GtkWidget* dialog = nullptr;

    ~SignIns() {
        for (WebKitAuthenticationRequest* request : waiting) g_object_unref(request);
        if (shown) g_object_unref(shown);
    }
};

constexpr const char* signInsKey = "mirvane-sign-ins";
constexpr const char* goneKey = "mirvane-cancelled";  // the engine no longer waits for an answer

SignIns& signInsOf(GtkWindow* window) {
    auto* signIns = static_cast<SignIns*>(g_object_get_data(G_OBJECT(window), signInsKey));
    if (!signIns) {
        signIns = new SignIns;
        g_object_set_data_full(G_OBJECT(window), signInsKey, signIns,
                               [](gpointer signIns) { delete static_cast<SignIns*>(signIns); });
    }
    return *signIns;
}

// Without credentials the load goes on, and shows what the server sent with its 401.
void answer(WebKitAuthenticationRequest* request, const char* user, const char* password) {
    if (g_object_get_data(G_OBJECT(request), goneKey)) return;
    WebKitCredential* credential =
        user ? webkit_credential_new(user, password, WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION) : nullptr;
    webkit_authentication_request_authenticate(request, credential);
    if (credential) webkit_credential_free(credential);
}

void showNext(GtkWindow* window);

// The answer to the shown sign-in is the answer to those waiting for the same site and realm.
void answered(GtkWindow* window, const char* user, const char* password) {
    SignIns& signIns = signInsOf(window);
    WebKitAuthenticationRequest* request = std::exchange(signIns.shown, nullptr);
    signIns.dialog = nullptr;
    if (!user) refusals.refused(signInSite(request), realmOf(request), Clock::now());
    answer(request, user, password);
    std::erase_if(signIns.waiting, [&](WebKitAuthenticationRequest* waiting) {
        if (!sameSignIn(waiting, request)) return false;
        answer(waiting, user, password);
        g_object_unref(waiting);
        return true;
    });
    g_object_unref(request);
    showNext(window);
}

void askFor(GtkWindow* window, WebKitAuthenticationRequest* request) {
    GtkWidget* fields = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(fields), 6);
    gtk_grid_set_column_spacing(GTK_GRID(fields), 12);
    GtkWidget* user = addField(GTK_GRID(fields), _("_User Name"), gtk_entry_new(), 0);
    // A plain entry with its text hidden: GTK 4.8's password entry warns when its window closes.
    GtkWidget* password = addField(GTK_GRID(fields), _("_Password"), gtk_entry_new(), 1);
    gtk_entry_set_visibility(GTK_ENTRY(password), false);
    gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
    WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request);
    if (proposed) {
        const char* known = webkit_credential_get_username(proposed);
        gtk_editable_set_text(GTK_EDITABLE(user), known ? known : "");
        webkit_credential_free(proposed);
    }

    const char* host = webkit_authentication_request_get_host(request);
    if (!host) host = "";
    std::string realm = realmOf(request);
    std::string heading = webkit_authentication_request_is_for_proxy(request)
                              ? formatted(_("Sign In to the Proxy %s"), host)
                              : formatted(_("Sign In to %s"), host);
    std::string body =
        webkit_authentication_request_is_retry(request) ? _("The user name or password was not accepted.") : "";
    if (!realm.empty()) {
        // TRANSLATORS: the realm, the site's own words, in quotes so that they cannot pass for
        // the program's.
        std::string says = formatted(_("The site says: \u201c%s\u201d"), realm.c_str());
        body = body.empty() ? says : body + " " + says;
    }
    Question question{_("Sign In"), heading, body, _("_Cancel"), _("_Sign In"), false, fields};

    SignIns& signIns = signInsOf(window);
    signIns.shown = request;
    signIns.dialog = ask(window, question, [asked = weakRef(window), user, password](bool accepted) {
        g_autoptr(GtkWindow) window = GTK_WINDOW(g_weak_ref_get(asked.get()));
        if (!window) return;
        if (accepted)
            answered(window, gtk_editable_get_text(GTK_EDITABLE(user)), gtk_editable_get_text(GTK_EDITABLE(password)));
        else
            answered(window, nullptr, nullptr);
    });
    gtk_widget_grab_focus(user);
}

// The next waiting sign-in the engine still waits for and no Cancel holds, unless one is shown.
void showNext(GtkWindow* window) {
    SignIns& signIns = signInsOf(window);
    while (!signIns.shown && !signIns.waiting.empty()) {
        WebKitAuthenticationRequest* request = signIns.waiting.front();
        signIns.waiting.pop_front();
        if (g_object_get_data(G_OBJECT(request), goneKey)) {
            g_object_unref(request);
        } else if (refusals.held(signInSite(request), realmOf(request), Clock::now())) {
            answer(request, nullptr, nullptr);
            g_object_unref(request);
        } else {
            askFor(window, request);  // the queue's reference is the shown one's now
        }
    }
}

// The page went elsewhere, or stopped: nothing left to answer, and the next one's turn if it
// was shown.
void cancelled(WebKitAuthenticationRequest* request, gpointer reference) {
    g_object_set_data(G_OBJECT(request), goneKey, GINT_TO_POINTER(1));
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_weak_ref_get(static_cast<GWeakRef*>(reference)));
    if (!window) return;
    SignIns& signIns = signInsOf(window);
    if (signIns.shown != request) return;
    if (signIns.dialog) dismissQuestion(signIns.dialog);
    signIns.dialog = nullptr;
    signIns.shown = nullptr;
    g_object_unref(request);
    showNext(window);
}

gboolean signIn(WebKitWebView* view, WebKitAuthenticationRequest* request) {
    if (!asksForPassword(request)) return false;  // the engine's own handling
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    if (!window) return false;
    auto* reference = g_new(GWeakRef, 1);
    g_weak_ref_init(reference, window);
    g_signal_connect_data(
        request, "cancelled", G_CALLBACK(cancelled), reference,
        +[](gpointer reference, GClosure*) {
            g_weak_ref_clear(static_cast<GWeakRef*>(reference));
            g_free(reference);
        },
        G_CONNECT_DEFAULT);
    signInsOf(window).waiting.push_back(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)));
    showNext(window);
    return true;
}

}  // namespace

void askToSignIn(WebKitWebView* view) { g_signal_connect(view, "authenticate", G_CALLBACK(signIn), nullptr); }
