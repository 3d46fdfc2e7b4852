#include "browserwindow/gtk/linkstatus.h"

#include "browserwindow/gtk/stylesheet.h"
#include "browserwindow/hostrules/bounded.h"

#include <algorithm>
#include <string>

namespace {

constexpr int margin = 6;
constexpr int widestChars = 100;  // about two thirds of the window at its default size: the page stays in sight

// Adwaita's on-screen display colours, in a small rounded label.
constexpr const char* statusStyle = ".link-status { padding: 3px 8px; border-radius: 6px; }";

struct LinkStatus {
    explicit LinkStatus(GtkWidget* label) : label(GTK_WIDGET(g_object_ref(label))) {}
    ~LinkStatus() { g_object_unref(label); }

    GtkWidget* label;
    double x = -1;  // the pointer in the view; -1 while it is elsewhere
    double y = -1;

    // Bottom left, unless the pointer is inside that place: then bottom right, so that the
    // label never hides what the pointer is on.
    void place() {
        GtkWidget* page = gtk_widget_get_parent(label);
        int natural = 0;
        gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
        int width = std::min(natural, gtk_widget_get_width(page) - 2 * margin);
        int height = 0;
        gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
        bool underPointer = x >= 0 && x < margin + width && y >= gtk_widget_get_height(page) - margin - height;
        gtk_widget_set_halign(label, underPointer ? GTK_ALIGN_END : GTK_ALIGN_START);
    }

    // A link's address shows whole where it fits; a longer one (a data: address can be
    // megabytes) is cut at its end, so that its scheme and host, which say where it goes, stay
    // in sight. A screen reader reads the same text: GTK 4.8 names a status label by its text;
    // 4.18 names no status at all (nor takes a name given to one) and gives the text it shows.
    void show(const char* link) {
        if (!link) {
            gtk_widget_set_visible(label, false);
            gtk_label_set_text(GTK_LABEL(label), "");
            return;
        }
        std::string address = boundedAddress(link);
        gtk_label_set_text(GTK_LABEL(label), address.c_str());
        place();
        gtk_widget_set_visible(label, true);
    }
};

}  // namespace

void showLinkStatus(WebKitWebView* view) {
    addStyleSheet(gtk_widget_get_display(GTK_WIDGET(view)), statusStyle);
    // A status for screen readers: they read its text when it changes.
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
    for (const char* style : {"osd", "link-status"}) gtk_widget_add_css_class(label, style);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(label), widestChars);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_valign(label, GTK_ALIGN_END);
    gtk_widget_set_margin_start(label, margin);
    gtk_widget_set_margin_end(label, margin);
    gtk_widget_set_margin_bottom(label, margin);
    gtk_widget_set_can_target(label, false);  // the pointer goes through to the page
    gtk_widget_set_visible(label, false);
    gtk_overlay_add_overlay(GTK_OVERLAY(gtk_widget_get_parent(GTK_WIDGET(view))), label);

    // Lives as long as the view, whose signals use it.
    auto* status = new LinkStatus(label);
    g_object_set_data_full(G_OBJECT(view), "mirvane-link-status", status,
                           [](gpointer status) { delete static_cast<LinkStatus*>(status); });
    g_signal_connect(view, "mouse-target-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, LinkStatus* status) {
                         status->show(webkit_hit_test_result_context_is_link(hit)
                                          ? webkit_hit_test_result_get_link_uri(hit)
                                          : nullptr);
                     }),
                     status);
    GtkEventController* pointer = gtk_event_controller_motion_new();
    g_signal_connect(pointer, "motion",
                     G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, LinkStatus* status) {
                         status->x = x;
                         status->y = y;
                         if (gtk_widget_get_visible(status->label)) status->place();
                     }),
                     status);
    g_signal_connect(pointer, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, LinkStatus* status) {
                         status->x = status->y = -1;
                         status->show(nullptr);
                     }),
                     status);
    gtk_widget_add_controller(GTK_WIDGET(view), pointer);
}
