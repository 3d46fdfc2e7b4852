#include "browserwindow/hostrules/permissionrules.h"

#include <gtest/gtest.h>

namespace {

const std::string site = "http://127.0.0.1:8080";
const std::string other = "https://example.com";

TEST(PermissionRules, WhichRequestsAreAskedAbout) {
    struct Case {
        Capabilities asked;
        PermissionHandling handling;
    };
    const Case cases[] = {
        {Location, PermissionHandling::Ask},
        {Camera, PermissionHandling::Ask},
        {Microphone, PermissionHandling::Ask},
        {Camera | Microphone, PermissionHandling::Ask},
        {Screen, PermissionHandling::Ask},
        {Clipboard, PermissionHandling::Ask},
        {Notifications, PermissionHandling::Deny},
        {0, PermissionHandling::EngineDefault},  // anything else: pointer lock, media keys, storage access
    };
    for (const Case& c : cases) EXPECT_EQ(permissionHandling(c.asked), c.handling) << c.asked;
}

TEST(PermissionRules, QuestionsInPlainWords) {
    struct Case {
        Capabilities asked;
        const char* question;
    };
    const Case cases[] = {
        {Location, "http://127.0.0.1:8080 wants to know your location."},
        {Camera, "http://127.0.0.1:8080 wants to use your camera."},
        {Microphone, "http://127.0.0.1:8080 wants to use your microphone."},
        {Camera | Microphone, "http://127.0.0.1:8080 wants to use your camera and microphone."},
        {Screen, "http://127.0.0.1:8080 wants to share your screen."},
        {Screen | Microphone, "http://127.0.0.1:8080 wants to share your screen and use your microphone."},
        {Clipboard, "http://127.0.0.1:8080 wants to read your clipboard."},
    };
    for (const Case& c : cases) EXPECT_EQ(permissionQuestion(site, c.asked), c.question) << c.asked;
}

TEST(PermissionRules, AnswersHoldPerOriginAndCapability) {
    PermissionAnswers answers;
    answers.remember(site, Location, true);
    answers.remember(site, Camera | Microphone, false);
    answers.remember(other, Camera, true);
    struct Case {
        const std::string& origin;
        Capabilities asked;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {site, Location, true},
        {other, Location, std::nullopt},  // another origin is asked anew
        {site, Clipboard, std::nullopt},  // and so is another capability
        {site, Camera | Microphone, false},
        {site, Microphone, false},  // denied together, denied alone
        {other, Camera, true},
        {other, Camera | Microphone, std::nullopt},  // the microphone was never answered
        {other, Camera | Screen, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(answers.find(c.origin, c.asked), c.answer) << c.origin << " " << c.asked;
}

TEST(PermissionRules, AnyDenialDeniesTheWholeRequest) {
    PermissionAnswers answers;
    answers.remember(site, Camera, true);
    answers.remember(site, Microphone, false);
    EXPECT_EQ(answers.find(site, Camera | Microphone), false);
    answers.remember(site, Camera | Microphone, true);  // a later answer replaces the earlier ones
    EXPECT_EQ(answers.find(site, Camera | Microphone), true);
}

}  // namespace
