#include "browserwindow/gtk/downloads.h"

#include "browserwindow/gtk/automaticdownloads.h"
#include "browserwindow/gtk/downloadfiles.h"
#include "browserwindow/gtk/downloadpanel.h"
#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/popupwindow.h"
#include "browserwindow/hostrules/downloadrules.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One download on its way to disk; it lives as long as the download object.
struct Saving {
    DownloadFiles files;
    std::string failure;  // why the program stopped it
    bool ended = false;
    std::string site;               // of the page it shows with
    bool deciding = true;           // whether it may go is not known yet
    bool destinationAsked = false;  // the engine waits to be told where the data goes
    std::string suggested;          // the name the page or the server gives it
    GtkWidget* row = nullptr;       // the panel's, while it exists

    ~Saving() {
        if (row) g_object_remove_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&row));
    }
};

// The downloads under way, each held until it ends, and who waits for them to stop.
std::vector<WebKitDownload*> running;
std::function<void()> whenStopped;

Saving& savingOf(WebKitDownload* download) {
    return *static_cast<Saving*>(g_object_get_data(G_OBJECT(download), "mirvane-saving"));
}

void stopped() {
    if (std::function<void()> waiting = std::exchange(whenStopped, nullptr)) waiting();
}

// Once per download, whichever way it ends.
void ended(WebKitDownload* download) {
    Saving& saving = savingOf(download);
    if (saving.ended) return;
    saving.ended = true;
    std::erase(running, download);
    g_object_unref(download);
    if (running.empty()) stopped();
}

void fail(WebKitDownload* download, std::string reason) {
    Saving& saving = savingOf(download);
    saving.files.remove();
    if (saving.row) showDownloadFailed(saving.row, reason.c_str());
    ended(download);
}

// Where the data goes, once the engine asks and the download may go.
void chooseDestination(WebKitDownload* download) {
    Saving& saving = savingOf(download);
    const std::string folder = downloadFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    const std::string name = downloadName(saving.suggested, type ? type : "");
    if (saving.row) showDownloadName(saving.row, name.c_str());
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
        saving.failure = formatted(_("Could not save in %s: %s"), folder.c_str(), std::strerror(errno));
    else
        saving.files.reserve(folder, name, saving.failure);
    if (!saving.failure.empty()) return webkit_download_cancel(download);
    // The panel names the file as it will be called; should another file take that name before
    // the data is whole, the file gets the next free one, and the panel says so then.
    if (saving.row) {
        g_autofree char* planned = g_filename_display_basename(saving.files.plannedPath().c_str());
        showDownloadName(saving.row, planned);
    }
    webkit_download_set_destination(download, saving.files.dataPath().c_str());
}

// The engine holds the download until it has a destination: one that waits for the user's answer
// gets it then.
gboolean decideDestination(WebKitDownload* download, const char* suggested) {
    Saving& saving = savingOf(download);
    saving.suggested = suggested ? suggested : "";
    saving.destinationAsked = true;
    if (!saving.deciding && !saving.ended) chooseDestination(download);
    return true;
}

// A refused download goes without a row, and the engine has written nothing of it.
void decided(WebKitDownload* download, WebKitWebView* page, bool allowed) {
    Saving& saving = savingOf(download);
    saving.deciding = false;
    if (saving.ended) return;
    if (!allowed) return webkit_download_cancel(download);
    if (page) {
        saving.row = addDownloadRow(page, download);
        if (saving.row) g_object_add_weak_pointer(G_OBJECT(saving.row), reinterpret_cast<gpointer*>(&saving.row));
    }
    if (saving.destinationAsked) chooseDestination(download);
}

// How many downloads of `site` go (the ones waiting for an answer do not).
std::size_t goingFrom(const std::string& site) {
    return std::ranges::count_if(running, [&](WebKitDownload* download) {
        const Saving& saving = savingOf(download);
        return !saving.deciding && saving.site == site;
    });
}

// The length the server announced, 0 when unknown. A compressed body is counted as it arrives
// unpacked, so its announced length says nothing about the file's.
std::uint64_t expectedLength(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return 0;
    // A page's own data (blob:, data:) comes without HTTP headers, and with its length.
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return 0;
    return webkit_uri_response_get_content_length(response);
}

void finished(WebKitDownload* download) {
    Saving& saving = savingOf(download);
    if (saving.ended) return;
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    const std::uint64_t expected = expectedLength(download);
    GStatBuf file;
    const std::uint64_t written = g_stat(saving.files.dataPath().c_str(), &file) == 0 ? file.st_size : 0;
    if (!arrivedWhole(received, expected, written)) {
        const bool early = received < expected;
        g_autofree char* got = g_format_size(early ? received : written);
        g_autofree char* total = g_format_size(early ? expected : received);
        return fail(download, early ? formatted(_("The server ended the download early: %s of %s"), got, total)
                                    : formatted(_("Only part of the download was saved: %s of %s"), got, total));
    }
    std::string failure;
    const std::string data = saving.files.dataPath();
    const std::string path = saving.files.claim(failure);
    if (saving.row && !path.empty()) showDownloadSaved(saving.row, path.c_str());
    if (saving.row && path.empty()) {
        g_autofree char* planned = g_filename_display_basename(saving.files.plannedPath().c_str());
        g_autofree char* shown = g_filename_display_name(data.c_str());
        showDownloadKept(saving.row,
                         formatted(_("Could not save as “%s”: %s. The downloaded data is in %s"), planned,
                                   failure.c_str(), shown)
                             .c_str(),
                         data.c_str());
    }
    ended(download);
}

void failed(WebKitDownload* download, GError* error) {
    Saving& saving = savingOf(download);
    if (saving.ended) return;
    if (!saving.failure.empty())
        fail(download, saving.failure);
    else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        fail(download, _("Cancelled"));
    else
        fail(download, formatted(_("Failed: %s"), error ? error->message : ""));
}

void started(WebKitNetworkSession*, WebKitDownload* download) {
    auto* saving = new Saving;
    g_object_set_data_full(
        G_OBJECT(download), "mirvane-saving", saving, +[](gpointer saving) { delete static_cast<Saving*>(saving); });
    running.push_back(static_cast<WebKitDownload*>(g_object_ref(download)));
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    g_signal_connect(download, "received-data", G_CALLBACK(+[](WebKitDownload* download, guint64) {
                         if (GtkWidget* row = savingOf(download).row)
                             showDownloadProgress(row, webkit_download_get_received_data_length(download),
                                                  expectedLength(download));
                     }),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);

    // It shows with the page the user sees (a popup that had none closes), whose site it counts for.
    WebKitWebView* view = webkit_download_get_web_view(download);
    WebKitWebView* page = view ? downloadShownFor(view, download) : nullptr;
    saving->site = downloadSite(page);
    std::shared_ptr<GWeakRef> shown(g_new0(GWeakRef, 1), [](GWeakRef* reference) {
        g_weak_ref_clear(reference);
        g_free(reference);
    });
    g_weak_ref_init(shown.get(), page);
    std::shared_ptr<WebKitDownload> held(static_cast<WebKitDownload*>(g_object_ref(download)), g_object_unref);
    allowDownload(page, download, saving->site, goingFrom(saving->site), [held, shown](bool allowed) {
        g_autoptr(WebKitWebView) page = WEBKIT_WEB_VIEW(g_weak_ref_get(shown.get()));
        decided(held.get(), page, allowed);
    });
}

}  // namespace

void keepDownloads(WebKitNetworkSession* session) {
    g_signal_connect(session, "download-started", G_CALLBACK(started), nullptr);
}

std::size_t runningDownloads() {
    return std::ranges::count_if(running, [](WebKitDownload* download) { return !savingOf(download).deciding; });
}

void stopDownloads(std::function<void()> stopped) {
    if (running.empty()) return stopped();
    whenStopped = std::move(stopped);
    // The engine confirms each cancel once it no longer writes; until then its file may come back.
    for (WebKitDownload* download : std::vector<WebKitDownload*>(running)) webkit_download_cancel(download);
    g_timeout_add_seconds(
        1,
        +[](gpointer) {
            // The engine did not answer for some: their files go all the same.
            for (WebKitDownload* download : std::vector<WebKitDownload*>(running)) fail(download, _("Cancelled"));
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void removeLeftoverDownloads() {
    removeLeftoverDownloads(downloadFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir()));
}
