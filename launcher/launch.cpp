/*
 * Runs the program from start to exit status. The UI thread is prepared first, then the profile
 * folders, whose paths go into the settings the window is created from. A null window leads to
 * withoutWindow instead.
 */
#include "launcher/launch.h"

#include "browserwindow/browserwindow.h"
#include "launcher/constants.h"
#include "launcher/edition.h"

int launch(std::string_view address, int argc, char** argv) {
    prepareUiThread();
    ProfileFolders folders = prepareProfileFolders();

    BrowserWindowSettings settings;
    settings.developerTools = developerTools;
    settings.profileFolder = folders.profile;
    settings.focusOnActivate = true;
    settings.title = productName;
    settings.width = 1200;
    settings.height = 820;
    settings.iconResourceId = 1;
    settings.centerOnScreen = true;
    settings.cacheFolder = folders.cache;

    if (BrowserWindow* window = createBrowserWindow(settings)) {
        // The destructor runs once run has yielded the exit status, so the window stays alive
        // until then.
        struct DestroyOnExit {
            BrowserWindow* window;
            ~DestroyOnExit() { window->destroy(); }
        } destroyOnExit{window};
        window->navigate(std::string(address));
        return window->run(argc, argv);
    }
    return withoutWindow(address);
}
