#include "browserwindow/gtk/hostwindow.h"

#include "support/log.h"

#include <cstdlib>

namespace {

// The application's identity on the desktop: its D-Bus name, window grouping and icon name.
constexpr const char* applicationId = "org.tavri.Mirvane";

// The icon theme also looks in ../share/icons beside the program, so that the icon is found
// when it runs from the build tree just as when it is installed under /usr.
void addIconsBesideProgram() {
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    if (!program) return;
    g_autofree char* folder = g_path_get_dirname(program);
    g_autofree char* icons = g_build_filename(folder, "..", "share", "icons", nullptr);
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), icons);
}

// GLib's own messages take the program's line format, so standard error has one format.
GLogWriterOutput writeLogLine(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (g_log_writer_default_would_drop(level, nullptr)) return G_LOG_WRITER_HANDLED;
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        std::string_view key = fields[i].key;
        if (fields[i].length >= 0) continue;  // binary fields carry nothing for people
        if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    bool warning = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
    logLine((warning ? "Warning: " : "") + (domain.empty() ? "" : domain + ": ") + message);
    return G_LOG_WRITER_HANDLED;
}

} // namespace

void prepareUiThread() {
    g_log_set_writer_func(writeLogLine, nullptr, nullptr);
}

BrowserWindow* createBrowserWindow(const BrowserWindowSettings& settings) {
    // X11 desktops match the window to its launcher by WM_CLASS, the program's name to GTK.
    g_set_prgname(applicationId);
    if (!gtk_init_check()) {
        logLine("Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one that answers");
        return nullptr;
    }

    auto* browser = new HostWindow;  // lives as long as the process
    browser->focusOnActivate = settings.focusOnActivate;
    browser->createView(settings);

    browser->application = gtk_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS);
    GApplication* application = G_APPLICATION(browser->application);
    g_application_register(application, nullptr, nullptr);
    // One Mirvane per desktop session, as one profile allows: a second start brings the
    // running window to the front and ends.
    if (g_application_get_is_remote(application)) std::exit(g_application_run(application, 0, nullptr));
    g_signal_connect_swapped(application, "activate", G_CALLBACK(+[](HostWindow* browser) {
                                 if (browser->window) gtk_window_present(browser->window);
                             }),
                             browser);

    addIconsBesideProgram();
    // The window manager places the window; the size is in the desktop's logical pixels.
    browser->window = GTK_WINDOW(gtk_application_window_new(browser->application));
    gtk_window_set_title(browser->window, settings.title.c_str());
    gtk_window_set_default_size(browser->window, static_cast<int>(settings.width), static_cast<int>(settings.height));
    gtk_window_set_icon_name(browser->window, applicationId);
    g_signal_connect_swapped(browser->window, "notify::is-active", G_CALLBACK(+[](HostWindow* browser) {
                                 if (browser->focusOnActivate && gtk_window_is_active(browser->window))
                                     browser->view->focus();
                             }),
                             browser);
    g_signal_connect_swapped(browser->window, "destroy", G_CALLBACK(+[](HostWindow* browser) {
                                 browser->window = nullptr;
                             }),
                             browser);
    // Shown with the view already inside: a view added to a window on screen is set up on its
    // own afterwards, which cost the first page about 100 ms.
    if (!browser->embedView(browser->window, settings)) return nullptr;
    gtk_window_present(browser->window);
    return browser;
}

// Returns once the window is closed: the application then has no window left.
void HostWindow::run() { g_application_run(G_APPLICATION(application), 0, nullptr); }

void HostWindow::destroy() {
    if (window) gtk_window_close(window);
}

void HostWindow::postTask(Task task) {
    // Idle callbacks run in whichever loop iterates the main context, nested loops included.
    if (tasks.push(std::move(task)))
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer browser) {
            for (Task& queued : static_cast<HostWindow*>(browser)->tasks.takeAll()) queued();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
}
