/*
 * Ties the edition's view to the page bridge and the window's task queue.
 */
#include "browserwindow/browserwindow.h"

#include "browserwindow/bridge.h"

void BrowserWindow::createView(const BrowserWindowSettings& settings) {
    // Both lambdas capture the window, since the view member is still unassigned while
    // createWebView runs.
    view = createWebView(settings, makeBridge([this](Task task) { postTask(std::move(task)); },
                                              [this](const std::string& script) { view->executeScript(script); }));
}

bool BrowserWindow::embedView(NativeWindow window, const BrowserWindowSettings& settings) {
    if (!view->embed(window)) return false;
    view->resize();
    view->applySettings(settings.developerTools);
    return true;
}
