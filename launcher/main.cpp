// Mirvane: the web application in a window of its own, or, without the WebView2 Runtime,
// a notice and the way to get it.
#include "browserwindow/browserwindow.h"
#include "launcher/constants.h"
#include "launcher/notices.h"
#include "support/log.h"
#include "support/path.h"
#include "support/wide.h"

#include <windows.h>
#include <objbase.h>

namespace {

// Creates `folder` and any missing parents; failures are left for the browser to meet.
void createFolders(const std::string& folder) {
    std::wstring path = toWide(folder);
    for (std::size_t end = path.find(L'\\', 1); end != std::wstring::npos; end = path.find(L'\\', end + 1))
        CreateDirectoryW(path.substr(0, end).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

} // namespace

int main() {
    // The UI thread is a single-threaded apartment for its whole life, as WebView2 requires.
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) logLine("Warning: CoInitializeEx call failed: E=" + hex8(result));

    std::string profileFolder = joinPath(environmentVariable(L"LOCALAPPDATA"), productName);
    createFolders(profileFolder);

    BrowserWindowSettings settings;
    settings.developerTools = false;
    settings.profileFolder = profileFolder;
    settings.focusOnActivate = true;
    settings.title = productName;
    settings.width = 1200;
    settings.height = 820;
    settings.iconResourceId = 1;
    settings.centerOnScreen = true;

    if (BrowserWindow* window = createBrowserWindow(settings)) {
        struct DestroyOnExit {
            BrowserWindow* window;
            ~DestroyOnExit() { window->destroy(); }
        } destroyOnExit{window};
        window->navigate(std::string(appAddress));
        window->run();
        return 0;
    }

    msg(missingRuntimeText);
    open(runtimeDownloadAddress);
    open(appAddress);
    return 0;
}
