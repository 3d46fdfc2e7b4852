/*
 * Replays short scripts of steps against an AutomaticDownloads object and compares what start()
 * decides for a download with the decision the step expects. Three kinds of step share one struct:
 * the loop looks for an answer first, then for a click, and takes what remains as a download.
 * Answers, clicks and earlier downloads change later decisions, so the order of steps within a
 * case matters.
 */
#include "browserwindow/hostrules/automaticdownloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One download starting; or instead the user's answer for a site, or a click in its page.
struct Step {
    std::string site;
    bool byUser = false;
    std::size_t running = 0;
    DownloadStart expected = DownloadStart::Go;
    // A set optional marks the step as an answer whatever it holds, so a refusal (false) still
    // counts as one and is not mistaken for a download.
    std::optional<bool> answer = std::nullopt;
    bool acted = false;
};

constexpr auto Go = DownloadStart::Go;
constexpr auto Ask = DownloadStart::Ask;
constexpr auto Refuse = DownloadStart::Refuse;
const std::string app = "https://app.example.com";
const std::string other = "https://other.example";

// Leaves `expected` at its default, which is not compared for a step that carries an answer.
Step answered(const std::string& site, bool allowed) {
    Step step{site};
    step.answer = allowed;
    return step;
}

Step acted(const std::string& site) {
    Step step{site};
    step.acted = true;
    return step;
}

TEST(AutomaticDownloads, OneGoesUnaskedMoreAskOnceForTheSiteAndTheUsersOwnAlwaysGo) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // With nothing running, a page's first download goes and its second asks; with one already
    // running, even the first asks. After the user allows the site, a download goes with five
    // running. After a denial the page gets Refuse, while a download the user started still goes.
    const Case cases[] = {
        {"a first one goes, the next asks", {{app, false, 0, Go}, {app, false, 0, Ask}}},
        {"one while another of the site's runs asks", {{app, false, 1, Ask}}},
        {"the user's own go, however many and whatever runs",
         {{app, true, 0, Go}, {app, true, 3, Go}, {app, true, 0, Go}}},
        {"the user's own leave the one unasked download to the page",
         {{app, true, 0, Go}, {app, false, 0, Go}, {app, false, 0, Ask}}},
        {"each site has its own first", {{app, false, 0, Go}, {other, false, 0, Go}, {other, false, 0, Ask}}},
        {"allowed: all go for the run",
         {{app, false, 0, Go}, {app, false, 0, Ask}, answered(app, true), {app, false, 5, Go}, {app, false, 0, Go}}},
        {"denied: the page's refused, the user's still go",
         {{app, false, 0, Go},
          {app, false, 0, Ask},
          answered(app, false),
          {app, false, 0, Refuse},
          {app, true, 0, Go},
          {app, false, 2, Refuse}}},
        {"a click in the page lets it start one by itself again",
         {{app, false, 0, Go},
          acted(app),
          {app, false, 0, Go},
          {app, false, 0, Ask},
          acted(other),
          {app, false, 0, Ask}}},
        {"a click changes no answer",
         {answered(app, false),
          acted(app),
          {app, false, 0, Refuse},
          answered(other, true),
          acted(other),
          {other, false, 1, Go}}},
        {"a click does not stop the question for one while another runs", {acted(app), {app, false, 1, Ask}}},
        {"an answer holds for its site alone",
         {answered(app, false), {other, false, 0, Go}, {app, false, 0, Refuse}, {other, false, 1, Ask}}},
    };
    for (const Case& c : cases) {
        // A fresh object for the case, so no answer or used-up first download leaks in from the
        // one before.
        AutomaticDownloads downloads;
        for (std::size_t at = 0; at < c.steps.size(); ++at) {
            const Step& step = c.steps[at];
            if (step.answer)
                downloads.answer(step.site, *step.answer);
            else if (step.acted)
                downloads.userActed(step.site);
            else
                EXPECT_EQ(downloads.start(step.site, step.byUser, step.running), step.expected)
                    << c.name << ", step " << at;
        }
    }
}

}  // namespace
