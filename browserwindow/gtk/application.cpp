#include "browserwindow/gtk/application.h"

#include "browserwindow/gtk/closing.h"
#include "browserwindow/gtk/downloads.h"
#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/mainmenu.h"
#include "support/log.h"

#include <adwaita.h>
#include <glib-unix.h>

#include <csignal>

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
    // GLib's messages may run over lines ("…\n\tUsing the fallback…"): one log line each.
    logLine((warning ? "Warning: " : "") + (domain.empty() ? "" : domain + ": ") + joinedLines(message));
    return G_LOG_WRITER_HANDLED;
}

// In the running instance only: a second start hands its activation over and ends.
void startUp(Application* browser) {
    addIconsBesideProgram();
    gtk_window_set_default_icon_name(applicationId);
    addApplicationActions(GTK_APPLICATION(browser->application));
    // Logging out, `kill` and `systemctl stop` end the program as closing its window does, but
    // without asking, whatever dialog is open: site data written, status 0. This also holds when
    // the program was started in the background, which leaves SIGINT ignored.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            number,
            +[](gpointer browser) -> gboolean {
                static_cast<Application*>(browser)->quit();
                return G_SOURCE_CONTINUE;
            },
            browser);
    hearClosesUnderDialogs();
    // What a run that ended with downloads under way (a crash, a power cut) left behind.
    removeLeftoverDownloads();
}

}  // namespace

void prepareUiThread() { g_log_set_writer_func(writeLogLine, nullptr, nullptr); }

BrowserWindow* createBrowserWindow(const BrowserWindowSettings& settings) {
    useUsersLanguage();
    // X11 desktops match the window to its launcher by WM_CLASS, the program's name to GTK.
    g_set_prgname(applicationId);
    if (!gtk_init_check()) {
        logLine("Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one that answers");
        return nullptr;
    }

    auto* browser = new Application;  // lives as long as the process
    browser->settings = settings;
    browser->createView(settings);
    // One Mirvane per desktop session, as one profile allows: the application's name on the
    // session bus makes a second start activate the first. libadwaita's application, so that the
    // host's windows and the pages follow the desktop's light or dark style, as GNOME's do.
    browser->application = GTK_APPLICATION(adw_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect_swapped(browser->application, "startup", G_CALLBACK(startUp), browser);
    g_signal_connect_swapped(browser->application, "activate", G_CALLBACK(+[](Application* browser) {
                                 if (!browser->opened)
                                     browser->openMainWindow();
                                 else if (browser->window)
                                     gtk_window_present(browser->window);
                             }),
                             browser);
    return browser;
}

// Returns once the application has no window left, or at once in a second start.
int Application::run(int argc, char** argv) { return g_application_run(G_APPLICATION(application), argc, argv); }

void Application::destroy() { quit(); }

void Application::postTask(Task task) {
    // Idle callbacks run in whichever loop iterates the main context, nested loops included.
    if (tasks.push(std::move(task)))
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer browser) {
                for (Task& queued : static_cast<Application*>(browser)->tasks.takeAll()) queued();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}
