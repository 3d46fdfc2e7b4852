#include "browserwindow/gtk/enginesettings.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/hostrules/languages.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Web platform features browsers give pages that the engine ships off, by its identifiers (an
// engine without one has none to turn on).
constexpr std::string_view browserFeatures[] = {
    "StorageAPI",
    "StorageAPIEstimate",  // navigator.storage: persist(), estimate()
    // The origin-private file system (getDirectory()); its files' createWritable() needs AccessHandle
    // too; handles through postMessage and IndexedDB.
    "FileSystem",
    "FileSystemWritableStream",
    "AccessHandle",
    "FileSystemHandleSerialization",
    "AltitudeAngle",
    "AzimuthAngle",  // a pen's angles on pointer events
    "ScreenOrientationAPI",
    "EnableElementCurrentCSSZoom",
};

}  // namespace

void applyPageSettings(WebKitSettings* settings) {
    // RTCPeerConnection for video calls, where the engine is built with WebRTC. Media streams
    // (getUserMedia, which asks the user) and element full screen are on by default.
    webkit_settings_set_enable_webrtc(settings, true);
    g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
    for (gsize at = 0; at < webkit_feature_list_get_length(features); ++at) {
        WebKitFeature* feature = webkit_feature_list_get(features, at);
        const char* identifier = webkit_feature_get_identifier(feature);
        if (identifier &&
            std::find(std::begin(browserFeatures), std::end(browserFeatures), identifier) != std::end(browserFeatures))
            webkit_settings_set_feature_enabled(settings, feature, true);
    }
}

namespace {

// The list as the engine takes it: pointers into `list`, ending with null.
std::vector<const char*> nullTerminated(const std::vector<std::string>& list) {
    std::vector<const char*> pointers;
    for (const std::string& item : list) pointers.push_back(item.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void useUsersLanguages(WebKitWebContext* context) {
    std::vector<std::string> tags = pageLanguages(usersLocaleNames());
    webkit_web_context_set_preferred_languages(context, nullTerminated(tags).data());
    std::vector<std::string> languages = spellingLanguages(usersLocaleNames());
    // The C locale names no language: the engine would pick one of its own choosing.
    if (languages.empty()) return;
    // The engine drops the languages that have no dictionary.
    webkit_web_context_set_spell_checking_languages(context, nullTerminated(languages).data());
    webkit_web_context_set_spell_checking_enabled(context, true);
}
