#include "browserwindow/gtk/downloads.h"

#include "browserwindow/hostrules/downloadrules.h"
#include "browserwindow/gtk/downloadpanel.h"
#include "browserwindow/gtk/language.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// One download on its way to disk; it lives as long as the download object.
struct Saving {
    std::string finalPath;      // claimed by an empty file of ours until the data replace it
    std::string temporaryPath;  // where the engine writes
    std::string failure;        // why the program stopped it
    bool failed = false;
    GtkWidget* row = nullptr;  // the panel's, while it exists

    ~Saving() {
        if (row) g_object_remove_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&row));
    }
};

Saving& savingOf(WebKitDownload* download) {
    return *static_cast<Saving*>(g_object_get_data(G_OBJECT(download), "mirvane-saving"));
}

std::string cannotSaveIn(const std::string& folder) {
    return formatted(_("Could not save in %s: %s"), folder.c_str(), std::strerror(errno));
}

// Takes the first free name of `name`'s numbered ones in `folder`, by creating it: another
// download of the same name, in this program or another, then takes the next. Empty, with
// `failure` set, when none can be made.
std::string claimName(const std::string& folder, const std::string& name, std::string& failure) {
    for (unsigned number = 0;; ++number) {
        g_autofree char* path = g_build_filename(folder.c_str(), numberedName(name, number).c_str(), nullptr);
        int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            return path;
        }
        if (errno != EEXIST) {
            failure = cannotSaveIn(folder);
            return {};
        }
    }
}

void removeFiles(const Saving& saving) {
    if (!saving.temporaryPath.empty()) {
        g_unlink(saving.temporaryPath.c_str());
        g_unlink((saving.temporaryPath + ".wkdownload").c_str());  // the engine's, while it writes
    }
    if (!saving.finalPath.empty()) g_unlink(saving.finalPath.c_str());
}

void fail(WebKitDownload* download, std::string reason) {
    Saving& saving = savingOf(download);
    saving.failed = true;
    removeFiles(saving);
    if (saving.row) showDownloadFailed(saving.row, reason.c_str());
}

// An empty file of a name of its own in `folder`, for the engine to write into; empty, with
// `failure` set, when none can be made.
std::string makeTemporary(const std::string& folder, std::string& failure) {
    g_autofree char* path = g_build_filename(folder.c_str(), ".mirvane-download-XXXXXX", nullptr);
    int file = g_mkstemp(path);
    if (file < 0) {
        failure = cannotSaveIn(folder);
        return {};
    }
    close(file);
    return path;
}

gboolean decideDestination(WebKitDownload* download, const char* suggested) {
    Saving& saving = savingOf(download);
    const std::string folder = downloadFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
    const std::string name = safeFileName(suggested ? suggested : "");
    if (saving.row) showDownloadName(saving.row, name.c_str());
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) saving.failure = cannotSaveIn(folder);
    if (saving.failure.empty()) saving.finalPath = claimName(folder, name, saving.failure);
    if (saving.failure.empty()) saving.temporaryPath = makeTemporary(folder, saving.failure);
    if (!saving.failure.empty()) {
        webkit_download_cancel(download);
        return true;
    }
    if (saving.row) {
        g_autofree char* claimed = g_filename_display_basename(saving.finalPath.c_str());
        showDownloadName(saving.row, claimed);
    }
    // The engine replaces the empty file made for it there.
    webkit_download_set_allow_overwrite(download, true);
    webkit_download_set_destination(download, saving.temporaryPath.c_str());
    return true;
}

// The length the server announced, 0 when unknown. A compressed body is counted as it arrives
// unpacked, so its announced length says nothing about the file's.
std::uint64_t expectedLength(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return 0;
    const char* encoding =
        soup_message_headers_get_one(webkit_uri_response_get_http_headers(response), "Content-Encoding");
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return 0;
    return webkit_uri_response_get_content_length(response);
}

void finished(WebKitDownload* download) {
    Saving& saving = savingOf(download);
    if (saving.failed) return;
    const std::uint64_t received = webkit_download_get_received_data_length(download);
    const std::uint64_t expected = expectedLength(download);
    if (!arrivedWhole(received, expected)) {
        g_autofree char* got = g_format_size(received);
        g_autofree char* total = g_format_size(expected);
        return fail(download, formatted(_("The server ended the download early: %s of %s"), got, total));
    }
    if (g_rename(saving.temporaryPath.c_str(), saving.finalPath.c_str()) != 0)
        return fail(download, formatted(_("Could not save the file: %s"), std::strerror(errno)));
    if (saving.row) showDownloadSaved(saving.row, saving.finalPath.c_str());
}

void failed(WebKitDownload* download, GError* error) {
    Saving& saving = savingOf(download);
    if (!saving.failure.empty())
        fail(download, saving.failure);
    else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        fail(download, _("Cancelled"));
    else
        fail(download, formatted(_("Failed: %s"), error->message));
}

void started(WebKitNetworkSession*, WebKitDownload* download) {
    auto* saving = new Saving;
    g_object_set_data_full(G_OBJECT(download), "mirvane-saving", saving,
                           +[](gpointer saving) { delete static_cast<Saving*>(saving); });
    if (WebKitWebView* view = webkit_download_get_web_view(download)) {
        saving->row = addDownloadRow(view, download);
        if (saving->row) g_object_add_weak_pointer(G_OBJECT(saving->row), reinterpret_cast<gpointer*>(&saving->row));
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    g_signal_connect(download, "received-data", G_CALLBACK(+[](WebKitDownload* download, guint64) {
                         if (GtkWidget* row = savingOf(download).row)
                             showDownloadProgress(row, webkit_download_get_received_data_length(download),
                                                  expectedLength(download));
                     }),
                     nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);
}

} // namespace

void keepDownloads(WebKitNetworkSession* session) {
    g_signal_connect(session, "download-started", G_CALLBACK(started), nullptr);
}
