#include "browserwindow/hostrules/permissionrules.h"

namespace {

constexpr Capability everyCapability[] = {Location, Camera, Microphone, Screen, Clipboard, Notifications};

} // namespace

PermissionHandling permissionHandling(Capabilities asked) {
    if (asked == 0) return PermissionHandling::EngineDefault;
    if (asked & Notifications) return PermissionHandling::Deny;
    return PermissionHandling::Ask;
}

std::string permissionQuestion(const std::string& origin, Capabilities asked) {
    // Devices read as one list ("use your camera and microphone"); each other wish has its own words.
    std::string devices;
    if (asked & Camera) devices = "camera";
    if (asked & Microphone) devices += devices.empty() ? "microphone" : " and microphone";
    std::string wishes;
    auto add = [&wishes](const std::string& wish) { wishes += (wishes.empty() ? "" : " and ") + wish; };
    if (asked & Location) add("know your location");
    if (asked & Screen) add("share your screen");
    if (!devices.empty()) add("use your " + devices);
    if (asked & Clipboard) add("read your clipboard");
    return origin + " wants to " + wishes;
}

std::optional<bool> PermissionAnswers::find(const std::string& origin, Capabilities asked) const {
    bool allAllowed = true;
    for (Capability capability : everyCapability) {
        if (!(asked & capability)) continue;
        auto answer = answers.find({origin, capability});
        if (answer == answers.end())
            allAllowed = false;
        else if (!answer->second)
            return false;
    }
    if (allAllowed) return true;
    return std::nullopt;
}

void PermissionAnswers::remember(const std::string& origin, Capabilities asked, bool allowed) {
    for (Capability capability : everyCapability)
        if (asked & capability) answers[{origin, capability}] = allowed;
}
