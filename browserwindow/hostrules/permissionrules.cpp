#include "browserwindow/hostrules/permissionrules.h"

#include "browserwindow/hostrules/words.h"

namespace {

constexpr Capability everyCapability[] = {Location, Camera, Microphone, Screen, Clipboard, Notifications};

}  // namespace

PermissionHandling permissionHandling(Capabilities asked) {
    if (asked == 0) return PermissionHandling::EngineDefault;
    if (asked & Notifications) return PermissionHandling::Deny;
    return PermissionHandling::Ask;
}

std::string permissionQuestion(const std::string& origin, Capabilities asked) {
    // Each wish in words of its own, the devices as one ("use your camera and microphone"), joined
    // by "and"; whole phrases, so that each language can inflect them.
    const char* devices = (asked & Camera) && (asked & Microphone) ? tr("use your camera and microphone")
                          : asked & Camera                         ? tr("use your camera")
                          : asked & Microphone                     ? tr("use your microphone")
                                                                   : nullptr;
    std::string wishes;
    auto add = [&wishes](const char* wish) {
        // TRANSLATORS: two wishes of a site joined, as in "know your location and use your camera".
        wishes = wishes.empty() ? wish
                                : fillFields(tr("{{first}} and {{second}}"), {{"first", wishes}, {"second", wish}});
    };
    if (asked & Location) add(tr("know your location"));
    if (asked & Screen) add(tr("share your screen"));
    if (devices) add(devices);
    if (asked & Clipboard) add(tr("read your clipboard"));
    // TRANSLATORS: what a permission prompt asks about, a sentence; {{site}} is the site's
    // address, {{wishes}} one or more of the phrases like "use your camera".
    return fillFields(tr("{{site}} wants to {{wishes}}."), {{"site", origin}, {"wishes", wishes}});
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
