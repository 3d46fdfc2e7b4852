// What the program does with a page's permission requests: which it asks the user about, how it
// words the question, and the user's answers for the rest of the run.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

// What a request asks for; one request may ask for several (camera and microphone).
enum Capability : unsigned {
    Location = 1,
    Camera = 2,
    Microphone = 4,
    Screen = 8,
    Clipboard = 16,
    Notifications = 32,
};
using Capabilities = unsigned;

enum class PermissionHandling {
    Ask,            // a prompt for the user
    Deny,           // at once, as WebView2 does for notifications its host does not grant
    EngineDefault,  // what the engine answers by itself
};

PermissionHandling permissionHandling(Capabilities asked);

// What the prompt asks about, such as "https://example.com wants to use your camera and microphone.";
// a long origin is cut, its scheme and host kept.
std::string permissionQuestion(const std::string& origin, Capabilities asked);

// The user's answers, per origin and capability, for as long as the program runs.
class PermissionAnswers {
public:
    // Denied when any of `asked` was denied, allowed when all were allowed, else not known.
    std::optional<bool> find(const std::string& origin, Capabilities asked) const;
    void remember(const std::string& origin, Capabilities asked, bool allowed);

private:
    std::map<std::pair<std::string, Capability>, bool> answers;
};
