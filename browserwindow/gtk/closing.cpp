#include "browserwindow/gtk/closing.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"
#include "browserwindow/gtk/weakref.h"
#include "browserwindow/hostrules/schemes.h"

#include <glib/gi18n.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* closingKey = "mirvane-closing";
constexpr const char* answeredKey = "mirvane-answered-on-close";

// The engine closes a page that has not answered within 50 ms, which on a busy machine a page with
// unsaved work may not have managed: its question can still come after that. A close that comes
// no sooner is the engine's, and the window waits this long for the question: a page cannot hold
// the close.
constexpr gint64 answerTime = 50'000;      // µs
constexpr guint lateQuestionBound = 3000;  // ms

struct Closing {
    Closer closer;
    WebKitWebView* view = nullptr;  // goes with the window
    bool underWay = false;          // the page has been asked, or the user is
    bool leaveChosen = false;       // the user chose to leave in this close
    bool asking = false;            // the question about leaving is up in this close
    unsigned requests = 0;          // close requests heard, numbering the closes
    unsigned awaiting = 0;          // the close whose page the engine has closed, while its question may come
    gint64 pageAsked = 0;           // when the page was asked, on the monotonic clock

    void finish() {
        underWay = false;
        awaiting = 0;
        // A copy: closing may take the window, and this with it.
        auto close = closer.close;
        close(std::exchange(leaveChosen, false));
    }
};

Closing* closingOf(GtkWindow* window) {
    return window ? static_cast<Closing*>(g_object_get_data(G_OBJECT(window), closingKey)) : nullptr;
}

GtkWindow* windowOf(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The engine's beforeunload question, asked in the host's: Stay, the default, keeps the page.
gboolean scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return false;
    GtkWindow* window = windowOf(view);
    if (!window) return false;
    Closing* closing = closingOf(window);
    bool closingNow = closing && closing->underWay;
    const char* address = webkit_web_view_get_uri(view);
    std::string site = siteOf(address ? address : "");
    std::string body = _("Changes you made may not be saved.");
    std::string note = closingNow && closing->closer.note ? closing->closer.note() : "";
    if (!note.empty()) body += " " + note;
    Question question{.title = _("Leave Page"),
                      .heading = site.empty() ? _("Leave Page?") : formatted(_("Leave %s?"), site.c_str()),
                      .body = body,
                      .cancel = _("_Stay"),
                      .accept = _("_Leave"),
                      .destructive = true};
    // The engine waits for the answer until the dialog is closed: when answered, or unanswered
    // (staying) when the question goes with its window.
    std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog), [](WebKitScriptDialog* dialog) {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    });
    if (closingNow) closing->asking = true;
    // A question asked before this close (on reloading) has no say in it.
    unsigned close = closingNow ? closing->requests : 0;
    ask(window, question, [held, asked = weakRef(window), close](bool leave) {
        webkit_script_dialog_confirm_set_confirmed(held.get(), leave);
        g_autoptr(GtkWindow) window = GTK_WINDOW(g_weak_ref_get(asked.get()));
        Closing* closing = closingOf(window);
        if (!closing || !closing->underWay || closing->requests != close) return;
        closing->asking = false;
        // Leaving, the engine says the page may close, or has already; staying ends this close.
        closing->leaveChosen = leave;
        closing->underWay = leave;
        if (!leave)
            closing->awaiting = 0;
        else if (closing->awaiting)
            closing->finish();
    });
    return true;
}

// A close request that GTK dropped (no close was requested since it came): made again.
struct SeenClose {
    std::shared_ptr<GWeakRef> window;
    unsigned requests;  // those of the window before it
};

gboolean closeIfDropped(gpointer data) {
    std::unique_ptr<SeenClose> seen(static_cast<SeenClose*>(data));
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_weak_ref_get(seen->window.get()));
    Closing* closing = closingOf(window);
    if (closing && closing->requests == seen->requests) gtk_window_close(window);
    return G_SOURCE_REMOVE;
}

// Emission hooks run before the surface's handlers, GTK's among them, which drop a close request
// to a window under another's grab; once the event has been handled, it shows whether it was.
gboolean closeSeen(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
    if (gdk_event_get_event_type(event) != GDK_DELETE) return true;
    GtkNative* native = gtk_native_get_for_surface(GDK_SURFACE(g_value_get_object(&values[0])));
    Closing* closing = GTK_IS_WINDOW(native) ? closingOf(GTK_WINDOW(native)) : nullptr;
    if (closing)
        g_idle_add_full(G_PRIORITY_DEFAULT, closeIfDropped, new SeenClose{weakRef(native), closing->requests}, nullptr);
    return true;  // stays hooked
}

// Once the bound has passed, the window goes, unless the page asked.
struct AwaitedClose {
    std::shared_ptr<GWeakRef> window;
    unsigned close;
};

void finishAwaitedClose(const AwaitedClose& awaited) {
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_weak_ref_get(awaited.window.get()));
    Closing* closing = closingOf(window);
    if (closing && closing->underWay && !closing->asking && closing->awaiting == awaited.close) closing->finish();
}

void awaitLateQuestion(GtkWindow* window, Closing* closing) {
    if (closing->awaiting) return;
    closing->awaiting = closing->requests;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, lateQuestionBound,
        [](gpointer data) {
            finishAwaitedClose(*static_cast<AwaitedClose*>(data));
            return G_SOURCE_REMOVE;
        },
        new AwaitedClose{weakRef(window), closing->requests},
        [](gpointer data) { delete static_cast<AwaitedClose*>(data); });
}

void pageClosed(WebKitWebView* view) {
    GtkWindow* window = windowOf(view);
    Closing* closing = closingOf(window);
    if (!closing) return;
    bool answered = closing->leaveChosen || g_get_monotonic_time() - closing->pageAsked < answerTime;
    if (closing->underWay && answered)
        closing->finish();
    else if (closing->underWay)
        awaitLateQuestion(window, closing);
    else if (closing->closer.pageMayClose)
        std::function<void(bool)>(closing->closer.close)(false);  // a copy, which may outlive the window
}

}  // namespace

void closeGivingThePageItsSay(GtkWindow* window, WebKitWebView* view, Closer closer) {
    auto* closing = new Closing{.closer = std::move(closer), .view = view};
    g_object_set_data_full(G_OBJECT(window), closingKey, closing,
                           [](gpointer closing) { delete static_cast<Closing*>(closing); });
    g_signal_connect(view, "close", G_CALLBACK(pageClosed), nullptr);
}

void askBeforeLeaving(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(scriptDialog), nullptr);
}

void requestClose(GtkWindow* window) {
    Closing* closing = closingOf(window);
    if (!closing) return;
    ++closing->requests;
    if (closing->underWay) {
        // A second close: the user means it, and is asked no more.
        closeDialogsOver(gtk_window_get_application(window), window);
        closing->leaveChosen = true;
        return closing->finish();
    }
    closing->underWay = true;
    closeDialogsOver(gtk_window_get_application(window), window);
    // The engine gives the page a moment, then closes it unanswered; a page that spins in its
    // handler, holds an alert or whose web process is stuck is waited for within the bound only.
    closing->pageAsked = g_get_monotonic_time();
    webkit_web_view_try_close(closing->view);
}

void closeDialogsOver(GtkApplication* application, GtkWindow* over) {
    // Answering one may bring up the next that waited (a permission prompt's queue): again until
    // none is left that has not been answered.
    for (bool answered = true; answered;) {
        answered = false;
        GListModel* toplevels = gtk_window_get_toplevels();
        std::vector<GtkWindow*> dialogs;
        for (guint at = 0; at < g_list_model_get_n_items(toplevels); ++at) {
            auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, at));
            bool dialog = gtk_window_get_application(window) != application &&
                          (!over || gtk_window_get_transient_for(window) == over) &&
                          !g_object_get_data(G_OBJECT(window), answeredKey);
            if (dialog)
                dialogs.push_back(window);
            else
                g_object_unref(window);
        }
        for (GtkWindow* dialog : dialogs) {
            answered = true;
            g_object_set_data(G_OBJECT(dialog), answeredKey, GINT_TO_POINTER(1));
            // GTK's own dialogs (the engine's print and file dialogs) are answered as their close
            // button answers, but left for their owners to destroy: the engine destroys its print
            // dialog itself once the dialog's loop has returned, and warns of one already gone.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (GTK_IS_DIALOG(dialog))
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
            else
                gtk_window_close(dialog);
            G_GNUC_END_IGNORE_DEPRECATIONS
            g_object_unref(dialog);
        }
    }
}

void hearClosesUnderDialogs() {
    // A surface's signals exist once its class does, which on Wayland no surface has made yet at
    // start-up; the class is kept for the program's life.
    g_type_class_ref(GDK_TYPE_SURFACE);
    guint event = g_signal_lookup("event", GDK_TYPE_SURFACE);
    g_signal_add_emission_hook(event, 0, closeSeen, nullptr, nullptr);
}
