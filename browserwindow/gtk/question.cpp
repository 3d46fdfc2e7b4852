/*
 * Shows a Question as a libadwaita dialog and turns its response into one bool for the caller.
 * Both builds of `ask` use the response ids "cancel" and "accept", park the callback on the dialog
 * through `keepAnswered`, and present the dialog last, so the handler is in place before the user
 * can respond. `responded` takes the callback off the dialog and calls it, while `dismissQuestion`
 * deletes it unused.
 */
#include "browserwindow/gtk/question.h"

#include <adwaita.h>

#include <memory>

namespace {

using Answered = std::function<void(bool)>;

constexpr const char* answeredKey = "mirvane-answered";

// Once: the dialog closes itself after a response, and a dismissed one has no call left.
void responded(GtkWidget* dialog, const char* response) {
    // Stealing skips the destroy notify, so the callback has one owner here, and the key is empty
    // before the call: a second response finds null.
    std::unique_ptr<Answered> answered(static_cast<Answered*>(g_object_steal_data(G_OBJECT(dialog), answeredKey)));
    if (answered) (*answered)(g_strcmp0(response, "accept") == 0);
}

void keepAnswered(GtkWidget* dialog, Answered answered) {
    // The destroy notify frees a callback that was never called, when the dialog is finalized or
    // the key is set to null.
    g_object_set_data_full(G_OBJECT(dialog), answeredKey, new Answered(std::move(answered)),
                           [](gpointer answered) { delete static_cast<Answered*>(answered); });
    g_signal_connect(dialog, "response", G_CALLBACK(responded), nullptr);
}

}  // namespace

// libadwaita 1.6 replaced the dialog window by a dialog widget; each release gets its own.
#if ADW_CHECK_VERSION(1, 6, 0)

GtkWidget* ask(GtkWindow* parent, const Question& question, Answered answered) {
    AdwAlertDialog* dialog = ADW_ALERT_DIALOG(adw_alert_dialog_new(question.heading.c_str(), question.body.c_str()));
    adw_dialog_set_title(ADW_DIALOG(dialog), question.title.c_str());
    adw_alert_dialog_add_response(dialog, "cancel", question.cancel.c_str());
    adw_alert_dialog_add_response(dialog, "accept", question.accept.c_str());
    adw_alert_dialog_set_response_appearance(dialog, "accept",
                                             question.destructive ? ADW_RESPONSE_DESTRUCTIVE : ADW_RESPONSE_SUGGESTED);
    adw_alert_dialog_set_extra_child(dialog, question.fields);
    // The sign-in passes fields, so Return submits them; the question about stopping downloads
    // passes none, so a stray Return keeps them running.
    adw_alert_dialog_set_default_response(dialog, question.fields ? "accept" : "cancel");
    adw_alert_dialog_set_close_response(dialog, "cancel");
    keepAnswered(GTK_WIDGET(dialog), std::move(answered));
    adw_dialog_present(ADW_DIALOG(dialog), GTK_WIDGET(parent));
    return GTK_WIDGET(dialog);
}

void dismissQuestion(GtkWidget* dialog) {
    // Has to precede the close, so that a response emitted by closing finds no callback.
    g_object_set_data(G_OBJECT(dialog), answeredKey, nullptr);  // no answer
    adw_dialog_force_close(ADW_DIALOG(dialog));
}

#else

GtkWidget* ask(GtkWindow* parent, const Question& question, Answered answered) {
    AdwMessageDialog* dialog =
        ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, question.heading.c_str(), question.body.c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    // This dialog is a toplevel of its own, so blocking the parent has to be requested.
    gtk_window_set_modal(GTK_WINDOW(dialog), true);
    adw_message_dialog_add_response(dialog, "cancel", question.cancel.c_str());
    adw_message_dialog_add_response(dialog, "accept", question.accept.c_str());
    adw_message_dialog_set_response_appearance(
        dialog, "accept", question.destructive ? ADW_RESPONSE_DESTRUCTIVE : ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_extra_child(dialog, question.fields);
    adw_message_dialog_set_default_response(dialog, question.fields ? "accept" : "cancel");
    adw_message_dialog_set_close_response(dialog, "cancel");
    keepAnswered(GTK_WIDGET(dialog), std::move(answered));
    gtk_window_present(GTK_WINDOW(dialog));
    return GTK_WIDGET(dialog);
}

void dismissQuestion(GtkWidget* dialog) {
    g_object_set_data(G_OBJECT(dialog), answeredKey, nullptr);  // no answer
    // The caller's pointer is not to be used after this.
    gtk_window_destroy(GTK_WINDOW(dialog));
}

#endif
