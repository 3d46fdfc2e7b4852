/*
 * Searches a page for the text typed into a bar that floats over it. Each view gets one bar, made
 * when first asked for and kept as data on the view, so its text survives closing. Typing, keys
 * and buttons lead to search(), step() and close(), which drive the view's find controller; the
 * engine's answers come back later as signals that update the count and the entry's colour. The
 * view must already sit in a GtkOverlay when the bar is made.
 */
#include "browserwindow/gtk/findbar.h"

#include "browserwindow/hostrules/findcount.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

namespace {

// The search and the count take the same options, so that the number shown is of the matches being
// stepped through. With wrapping, a step forward from the last of 3 matches goes to the first.
constexpr guint32 findOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

struct FindBar {
    WebKitWebView* view;
    WebKitFindController* finder;
    GtkWidget* bar;
    GtkWidget* entry;
    GtkWidget* matches;
    FindCount count;

    void showCount() { gtk_label_set_text(GTK_LABEL(matches), count.text().c_str()); }

    // Makes two separate requests: the search highlights, and answers with found-text or
    // failed-to-find-text; the count answers with counted-matches. Neither has a result yet when
    // this returns.
    void search() {
        const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
        // Empty text is not sent to the engine, so no signal would come to clear the last number
        // or the red; both are cleared here.
        if (!*text) {
            webkit_find_controller_search_finish(finder);
            gtk_label_set_text(GTK_LABEL(matches), "");
            gtk_widget_remove_css_class(entry, "error");
            return;
        }
        webkit_find_controller_search(finder, text, findOptions, FindCount::limit);
        webkit_find_controller_count_matches(finder, text, findOptions, FindCount::limit);
    }

    void step(bool backwards) {
        // Not waiting for the count: the engine takes the steps in order after the search.
        if (!*gtk_editable_get_text(GTK_EDITABLE(entry))) return;
        // The engine does not report which match it is on, so the count is moved here, in the same
        // direction as the engine.
        if (backwards) {
            webkit_find_controller_search_previous(finder);
            count.previous();
        } else {
            webkit_find_controller_search_next(finder);
            count.next();
        }
        showCount();
    }

    // Escape or the close button: the highlights go and the page has the keyboard again.
    void close() {
        webkit_find_controller_search_finish(finder);
        gtk_widget_set_visible(bar, false);
        gtk_widget_grab_focus(GTK_WIDGET(view));
    }
};

// `clicked` receives the bar, not the button, because the signal is connected swapped.
GtkWidget* iconButton(const char* icon, const char* tooltip, FindBar* bar, void (*clicked)(FindBar*)) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    // A screen reader has nothing else to name an icon by (the tooltip is its description).
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(clicked), bar);
    return button;
}

// Called only when the view has no bar yet: storing a second one under the same key would delete
// the first while signal handlers still held its pointer.
FindBar* makeFindBar(WebKitWebView* view) {
    auto* find = new FindBar{view, webkit_web_view_get_find_controller(view), nullptr, nullptr, nullptr, {}};
    g_object_set_data_full(G_OBJECT(view), "mirvane-find-bar", find,
                           [](gpointer find) { delete static_cast<FindBar*>(find); });

    find->entry = gtk_search_entry_new();
    g_object_set(find->entry, "placeholder-text", _("Find in page"), nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(find->entry), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Find in page"), -1);
    gtk_widget_set_size_request(find->entry, 220, -1);
    g_signal_connect_swapped(find->entry, "search-changed", G_CALLBACK(+[](FindBar* find) { find->search(); }), find);
    // Enter and Ctrl+G go forward, Shift+Enter and Ctrl+Shift+G back; Escape closes.
    g_signal_connect_swapped(find->entry, "activate", G_CALLBACK(+[](FindBar* find) { find->step(false); }), find);
    g_signal_connect_swapped(find->entry, "next-match", G_CALLBACK(+[](FindBar* find) { find->step(false); }), find);
    g_signal_connect_swapped(find->entry, "previous-match", G_CALLBACK(+[](FindBar* find) { find->step(true); }), find);
    g_signal_connect_swapped(find->entry, "stop-search", G_CALLBACK(+[](FindBar* find) { find->close(); }), find);
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);  // before the entry's own Enter
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Shift>Return|<Shift>KP_Enter"),
                         gtk_callback_action_new(
                             +[](GtkWidget*, GVariant*, gpointer find) -> gboolean {
                                 static_cast<FindBar*>(find)->step(true);
                                 // Handled, so the entry does not see the key: its own activate
                                 // would step forward and undo the step back.
                                 return TRUE;
                             },
                             find, nullptr)));
    gtk_widget_add_controller(find->entry, keys);

    // The count as the engine reports it; the entry turns red when the text is not in the page.
    g_signal_connect_swapped(find->finder, "counted-matches", G_CALLBACK(+[](FindBar* find, guint matches) {
                                 // A new total makes the old position meaningless, so the count
                                 // restarts before it is drawn. The engine counts no further than
                                 // FindCount::limit.
                                 find->count.restart(matches);
                                 find->showCount();
                             }),
                             find);
    g_signal_connect_swapped(find->finder, "found-text",
                             G_CALLBACK(+[](FindBar* find) { gtk_widget_remove_css_class(find->entry, "error"); }),
                             find);
    g_signal_connect_swapped(find->finder, "failed-to-find-text",
                             G_CALLBACK(+[](FindBar* find) { gtk_widget_add_css_class(find->entry, "error"); }), find);

    find->matches = gtk_label_new("");
    gtk_widget_add_css_class(find->matches, "dim-label");
    gtk_widget_add_css_class(find->matches, "numeric");
    gtk_label_set_width_chars(GTK_LABEL(find->matches), 10);  // the bar keeps its width as the count changes
    GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(steps, "linked");
    gtk_box_append(GTK_BOX(steps), iconButton("go-up-symbolic", _("Previous match (Shift+Enter)"), find,
                                              [](FindBar* find) { find->step(true); }));
    gtk_box_append(GTK_BOX(steps), iconButton("go-down-symbolic", _("Next match (Enter)"), find,
                                              [](FindBar* find) { find->step(false); }));
    GtkWidget* close =
        iconButton("window-close-symbolic", _("Close (Escape)"), find, [](FindBar* find) { find->close(); });
    gtk_widget_add_css_class(close, "flat");

    find->bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (GtkWidget* part : {find->entry, find->matches, steps, close}) gtk_box_append(GTK_BOX(find->bar), part);
    for (const char* style : {"toolbar", "background", "frame"}) gtk_widget_add_css_class(find->bar, style);
    gtk_widget_set_halign(find->bar, GTK_ALIGN_END);
    gtk_widget_set_valign(find->bar, GTK_ALIGN_START);
    gtk_widget_set_margin_top(find->bar, 6);
    gtk_widget_set_margin_end(find->bar, 12);
    // As an overlay child the bar lies on top of the page and takes no room from it; the
    // alignments and margins above keep it in its corner.
    gtk_overlay_add_overlay(GTK_OVERLAY(gtk_widget_get_parent(GTK_WIDGET(view))), find->bar);
    return find;
}

FindBar* findBarOf(WebKitWebView* view) {
    auto* find = static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), "mirvane-find-bar"));
    return find ? find : makeFindBar(view);
}

}  // namespace

void openFindBar(WebKitWebView* view) {
    FindBar* find = findBarOf(view);
    gtk_widget_set_visible(find->bar, true);
    gtk_widget_grab_focus(find->entry);
    // Opened again: the text it had is searched for again, selected so that typing replaces it.
    gtk_editable_select_region(GTK_EDITABLE(find->entry), 0, -1);
    // Called directly, because text that has not changed emits no search-changed. With an empty
    // entry this only clears the count and the red.
    find->search();
}

void findAgain(WebKitWebView* view, bool backwards) {
    FindBar* find = findBarOf(view);
    // While the bar is hidden the direction is not used: opening it runs the search, which already
    // lands on a match, and a step on top would skip past it.
    if (!gtk_widget_get_visible(find->bar))
        openFindBar(view);
    else
        find->step(backwards);
}
