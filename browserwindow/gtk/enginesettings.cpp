#include "browserwindow/gtk/enginesettings.h"

#include "browserwindow/hostrules/spelling.h"

void applyPageSettings(WebKitSettings* settings) {
    // RTCPeerConnection for video calls, where the engine is built with WebRTC. Media streams
    // (getUserMedia, which asks the user) and element full screen are on by default.
    webkit_settings_set_enable_webrtc(settings, true);
}

void checkSpelling(WebKitWebContext* context) {
    std::vector<std::string> localeNames;
    for (const char* const* name = g_get_language_names(); *name; ++name) localeNames.emplace_back(*name);
    std::vector<std::string> languages = spellingLanguages(localeNames);
    // The C locale names no language: the engine would pick one of its own choosing.
    if (languages.empty()) return;
    std::vector<const char*> names;
    for (const std::string& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    // The engine drops the languages that have no dictionary.
    webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, true);
}
