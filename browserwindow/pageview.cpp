/*
 * Carries a focus request over until the engine's view exists, and decides whether a page is
 * loaded again after its render process ended. The reload itself is left to the caller, which acts
 * on the returned bool.
 */
#include "browserwindow/pageview.h"

#include "browserwindow/bridge.h"
#include "support/log.h"

void PageView::focus() {
    if (viewExists())
        focusView();
    else
        focusPending = true;
}

void PageView::viewCreated() {
    if (focusPending) {
        focusPending = false;
        focusView();
    }
    addStartupScript(std::string(startupScript));
}

bool PageView::reloadAfterRenderProcessEnded(std::string_view how) {
    std::string what = "The page's render process " + std::string(how);
    if (!reloads.allow()) {
        logLine(what + " again; not reloading it more than " + std::to_string(reloadsPerMinute) + " times a minute");
        return false;
    }
    logLine(what + "; reloading the page");
    return true;
}
