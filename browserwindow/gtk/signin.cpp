#include "browserwindow/gtk/signin.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"
#include "browserwindow/hostrules/bounded.h"

#include <glib/gi18n.h>

#include <memory>
#include <string>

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

gboolean signIn(WebKitWebView* view, WebKitAuthenticationRequest* request) {
    if (!asksForPassword(request)) return false;  // the engine's own handling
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
        gtk_editable_set_text(GTK_EDITABLE(user), webkit_credential_get_username(proposed));
        webkit_credential_free(proposed);
    }

    // The server's words, cut to what a dialog can lay out.
    const char* server = webkit_authentication_request_get_host(request);
    std::string host = boundedHost(server ? server : "");
    const char* realm = webkit_authentication_request_get_realm(request);
    std::string heading = webkit_authentication_request_is_for_proxy(request)
                              ? formatted(_("Sign In to the Proxy %s"), host.c_str())
                              : formatted(_("Sign In to %s"), host.c_str());
    std::string body = webkit_authentication_request_is_retry(request) ? _("The user name or password was not accepted.") : "";
    if (realm && *realm) {
        // TRANSLATORS: the realm, the site's own words, in quotes so that they cannot pass for
        // the program's.
        std::string says = formatted(_("The site says: \u201c%s\u201d"), boundedText(realm).c_str());
        body = body.empty() ? says : body + " " + says;
    }
    Question question{_("Sign In"), heading, body, _("_Cancel"), _("_Sign In"), false, fields};

    std::shared_ptr<WebKitAuthenticationRequest> held(
        WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)), g_object_unref);
    GtkWidget* dialog = ask(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))), question,
                            [held, user, password](bool accepted) {
        // Without credentials the load goes on, and shows what the server sent with its 401.
        WebKitCredential* credential =
            accepted ? webkit_credential_new(gtk_editable_get_text(GTK_EDITABLE(user)),
                                             gtk_editable_get_text(GTK_EDITABLE(password)),
                                             WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION)
                     : nullptr;
        webkit_authentication_request_authenticate(held.get(), credential);
        if (credential) webkit_credential_free(credential);
    });
    gtk_widget_grab_focus(user);
    // The page went elsewhere, or stopped: nothing left to answer.
    g_signal_connect_object(request, "cancelled", G_CALLBACK(dismissQuestion), dialog, G_CONNECT_SWAPPED);
    return true;
}

} // namespace

void askToSignIn(WebKitWebView* view) { g_signal_connect(view, "authenticate", G_CALLBACK(signIn), nullptr); }
