/*
 * Shows a window's downloads as a card in the lower right corner of the overlay around its page,
 * one row for each download. addDownloadRow makes the card on first use, puts a new row at the top
 * and returns that row, which is the handle the showDownload functions take. A row starts with a
 * progress bar and Cancel; saving replaces these with Open and Show in Folder, while failing
 * leaves a reason. The state lives in data attached to the widgets, so it goes when they do and
 * needs no table of its own.
 */
#include "browserwindow/gtk/downloadpanel.h"
#include "browserwindow/gtk/language.h"

#include "browserwindow/hostrules/downloadrules.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <string>

namespace {

constexpr const char* panelKey = "mirvane-downloads";
constexpr const char* partsKey = "mirvane-download-row";
// What the panel shows of a name or a reason at most, in bytes: they come from pages and the
// engine, and a label lays out all it is given.
constexpr std::size_t longestShown = 1024;

// Null counts as empty text. The label takes plain text rather than markup, so a name holding < or
// & appears as it is.
void setText(GtkLabel* label, const char* text) {
    gtk_label_set_text(label, boundedText(text ? text : "", longestShown).c_str());
}

// The widgets are borrowed: they are descendants of the row's box, which also owns this struct.
// The path stays empty until the download is saved or kept, and the buttons that read it are
// hidden until then.
struct RowParts {
    GtkLabel* name;
    GtkProgressBar* progress;
    GtkLabel* status;
    GtkWidget* cancel;
    GtkWidget* open;
    GtkWidget* show;
    std::string path;  // once saved
};

// The row must be one that addDownloadRow returned, and not its null result: the data is
// dereferenced unchecked.
RowParts& parts(GtkWidget* row) { return *static_cast<RowParts*>(g_object_get_data(G_OBJECT(row), partsKey)); }

GtkWidget* rowsOf(GtkWidget* panel) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(panel), "rows")); }

// The window's panel, made hidden in its overlay the first time: a title with a close button,
// over the rows.
GtkWidget* panelOf(GtkOverlay* overlay) {
    if (auto* panel = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(overlay), panelKey))) return panel;
    // Adwaita's card, light or dark as the desktop is, on a view's opaque background rather than
    // the card's own, which the dark style makes see-through: the page must not show through.
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    for (const char* style : {"card", "view"}) gtk_widget_add_css_class(panel, style);
    gtk_widget_set_halign(panel, GTK_ALIGN_END);
    gtk_widget_set_valign(panel, GTK_ALIGN_END);
    gtk_widget_set_margin_end(panel, 12);
    gtk_widget_set_margin_bottom(panel, 12);
    // A minimum width of 360 pixels; the height follows the rows.
    gtk_widget_set_size_request(panel, 360, -1);

    GtkWidget* title = gtk_label_new(_("Downloads"));
    gtk_widget_add_css_class(title, "heading");
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_set_hexpand(title, true);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
    gtk_widget_add_css_class(close, "flat");
    gtk_widget_set_tooltip_text(close, _("Close"));
    // The button has only an icon, so screen readers need the label set here; -1 ends the property
    // list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Close"), -1);
    // Closing only hides the panel: its rows and their downloads carry on, and the next download
    // shows it again.
    g_signal_connect_swapped(close, "clicked",
                             G_CALLBACK(+[](GtkWidget* panel) { gtk_widget_set_visible(panel, false); }), panel);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(header), title);
    gtk_box_append(GTK_BOX(header), close);
    gtk_widget_set_margin_top(header, 12);
    gtk_box_append(GTK_BOX(panel), header);
    // The newest first; a long list scrolls rather than cover the page.
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    // With no horizontal scrolling, the rows' width sets the panel's. The height grows with the
    // rows up to 320 pixels, and from there on they scroll.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), true);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 320);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), rows);
    gtk_widget_set_margin_bottom(scrolled, 12);
    gtk_box_append(GTK_BOX(panel), scrolled);
    for (GtkWidget* part : {header, scrolled}) {
        gtk_widget_set_margin_start(part, 12);
        gtk_widget_set_margin_end(part, 12);
    }
    g_object_set_data(G_OBJECT(panel), "rows", rows);

    gtk_widget_set_visible(panel, false);
    // The overlay takes ownership of the panel here; the pointer stored next is only a way to find
    // it again.
    gtk_overlay_add_overlay(overlay, panel);
    g_object_set_data(G_OBJECT(overlay), panelKey, panel);
    return panel;
}

// The file in the desktop's default application for its type.
void openFile(GtkWidget* row) {
    // The conversion needs an absolute path and gives null for a relative one.
    g_autofree char* uri = g_filename_to_uri(parts(row).path.c_str(), nullptr, nullptr);
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(row));
    g_autoptr(GError) error = nullptr;
    // A failure takes the place of the saved size in the row's status; the buttons stay, so the
    // user can try again.
    if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error))
        setText(parts(row).status, formatted(_("Could not open the file: %s"), error->message).c_str());
    g_object_unref(context);
}

// The folder in the default application for folders; takes `uri`.
void openFolder(char* uri) {
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
}

// The file selected in the desktop's file manager, or its folder opened when no file manager
// answers.
void showInFolder(GtkWidget* row) {
    const std::string& path = parts(row).path;
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    // Not freed automatically, unlike its neighbours: it passes to openFolder or to the callback
    // below, and exactly one of them frees it.
    char* folderUri = g_filename_to_uri(folder, nullptr, nullptr);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return openFolder(folderUri);
    const char* items[] = {uri, nullptr};
    // The call does not block, and its callback uses just the folder's address, never the row,
    // which may be gone when the reply comes.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* bus, GAsyncResult* result, gpointer folderUri) {
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
            // No reply means the call failed, for instance because no file manager offers the
            // service or it timed out.
            if (reply)
                g_free(folderUri);
            else
                openFolder(static_cast<char*>(folderUri));
        },
        folderUri);
    // The pending call holds its own reference to the connection, so this one can go at once.
    g_object_unref(bus);
}

GtkWidget* button(const char* label, GtkWidget* box) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_box_append(GTK_BOX(box), button);
    return button;
}

}  // namespace

// Gives null, and shows nothing, when the page's direct parent is not an overlay.
GtkWidget* addDownloadRow(WebKitWebView* page, WebKitDownload* download) {
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(page));
    if (!GTK_IS_OVERLAY(overlay)) return nullptr;
    GtkWidget* panel = panelOf(GTK_OVERLAY(overlay));

    auto* row = new RowParts{};
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    g_object_set_data_full(G_OBJECT(box), partsKey, row, [](gpointer row) { delete static_cast<RowParts*>(row); });
    row->name = GTK_LABEL(gtk_label_new(_("Starting download…")));
    gtk_label_set_xalign(row->name, 0);
    // Shortening the middle keeps a long name from widening the panel and leaves its extension
    // readable.
    gtk_label_set_ellipsize(row->name, PANGO_ELLIPSIZE_MIDDLE);
    row->progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    row->status = GTK_LABEL(gtk_label_new(""));
    for (const char* style : {"caption", "dim-label"}) gtk_widget_add_css_class(GTK_WIDGET(row->status), style);
    gtk_label_set_xalign(row->status, 0);
    gtk_label_set_wrap(row->status, true);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(row->name));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(row->progress));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(row->status));

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    row->cancel = button(_("Cancel"), buttons);
    row->open = button(_("Open"), buttons);
    row->show = button(_("Show in Folder"), buttons);
    gtk_widget_set_visible(row->open, false);
    gtk_widget_set_visible(row->show, false);
    // The row can outlive its download: connecting this way drops the handler when the download is
    // finalized, and takes no reference to it. Swapped, the download becomes the argument of the
    // cancel call.
    g_signal_connect_object(row->cancel, "clicked", G_CALLBACK(webkit_download_cancel), download, G_CONNECT_SWAPPED);
    g_signal_connect_swapped(row->open, "clicked", G_CALLBACK(openFile), box);
    g_signal_connect_swapped(row->show, "clicked", G_CALLBACK(showInFolder), box);
    gtk_box_append(GTK_BOX(box), buttons);

    gtk_box_prepend(GTK_BOX(rowsOf(panel)), box);
    gtk_widget_set_visible(panel, true);
    return box;
}

void showDownloadName(GtkWidget* row, const char* name) { setText(parts(row).name, name); }

// An expected size of 0 stands for an unknown one: the bar moves a step on each call and only the
// received amount is shown, which also keeps 0 out of the division. With 1,200,000 of 3,400,000
// bytes the bar stands at about 0.35; a fraction above 1 is held at 1 by GTK.
void showDownloadProgress(GtkWidget* row, std::uint64_t received, std::uint64_t expected) {
    g_autofree char* got = g_format_size(received);
    if (expected == 0) {
        gtk_progress_bar_pulse(parts(row).progress);
        gtk_label_set_text(parts(row).status, got);
        return;
    }
    g_autofree char* total = g_format_size(expected);
    gtk_progress_bar_set_fraction(parts(row).progress, double(received) / double(expected));
    // TRANSLATORS: a download's progress, such as "1.2 MB of 3.4 MB".
    gtk_label_set_text(parts(row).status, formatted(_("%s of %s"), got, total).c_str());
}

// The path is kept byte for byte for opening the file, while the label gets a form of its last
// part that is valid UTF-8. The size is read from the disk, and shows as zero if that fails.
void showDownloadSaved(GtkWidget* row, const char* path) {
    RowParts& shown = parts(row);
    shown.path = path;
    g_autofree char* name = g_filename_display_basename(path);
    setText(shown.name, name);
    GStatBuf info;
    g_autofree char* size = g_format_size(g_stat(path, &info) == 0 ? info.st_size : 0);
    // TRANSLATORS: a download that is complete, with its size.
    gtk_label_set_text(shown.status, formatted(_("Saved — %s"), size).c_str());
    gtk_widget_set_visible(GTK_WIDGET(shown.progress), false);
    gtk_widget_set_visible(shown.cancel, false);
    gtk_widget_set_visible(shown.open, true);
    gtk_widget_set_visible(shown.show, true);
}

// Open and Show in Folder stay as they were, which is hidden for a row that was never saved.
void showDownloadFailed(GtkWidget* row, const char* reason) {
    setText(parts(row).status, reason);
    gtk_widget_set_visible(GTK_WIDGET(parts(row).progress), false);
    gtk_widget_set_visible(parts(row).cancel, false);
}

// A failure that still left a file at the path: the row can show where it is, but does not offer
// to open it.
void showDownloadKept(GtkWidget* row, const char* reason, const char* path) {
    showDownloadFailed(row, reason);
    parts(row).path = path;
    gtk_widget_set_visible(parts(row).show, true);
}
