/*
 * Stages each download of a web context in a private file and completes it when WebKit reports the
 * end. The start signal connects three handlers; the destination handler creates the staged file
 * and hangs its state on the download object, where the later handlers find it. A failure only
 * sets a flag, and the finish handler then abandons or completes the file.
 */
#include "shell/gtk_downloads.hpp"

#include <cstdio>

#include "platform/downloads.hpp"

namespace brimel::shell {

namespace {

constexpr const char* kDownloadKey = "brimel-private-download";

struct DownloadState {
    platform::PrivateDownload download;
    bool failed = false;
};

// Null until a destination was staged, and still null for a refused download.
DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    // Without a home folder in the environment, the account's own.
    const auto folder = platform::download_folder(platform::known_folders_from_env()).value_or(g_get_home_dir());
    auto staged = platform::begin_private_download(folder, suggested_name ? suggested_name : "");
    if (!staged) {
        std::fprintf(stderr, "[shell] download refused: %s\n", staged.error().c_str());
        // No state is attached on this path, so the later handlers find nothing to clean up.
        webkit_download_cancel(download);
        return TRUE;
    }
    // The URI must be built before the staged download is moved into the state below.
    gchar* uri = g_filename_to_uri(staged->staged_file.c_str(), nullptr, nullptr);
    // The download object owns the state and deletes it when it is itself destroyed.
    g_object_set_data_full(G_OBJECT(download), kDownloadKey, new DownloadState{std::move(*staged)},
                           [](gpointer state) { delete static_cast<DownloadState*>(state); });
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// Comes before "finished" when the download fails or is cancelled.
void on_failed(WebKitDownload* download, GError*, gpointer) {
    if (auto* state = state_of(download)) state->failed = true;
}

void on_finished(WebKitDownload* download, gpointer) {
    auto* state = state_of(download);
    // Without state no file was staged, so there is nothing to finish or abandon.
    if (!state) return;
    if (state->failed) {
        platform::abandon_private_download(state->download);
        return;
    }
    if (auto saved = platform::finish_private_download(state->download); !saved)
        std::fprintf(stderr, "[shell] download kept at %s: %s\n", state->download.staged_file.c_str(),
                     saved.error().c_str());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void save_downloads_privately(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace brimel::shell
