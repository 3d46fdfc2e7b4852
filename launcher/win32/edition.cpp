// The Windows launcher: the profile under LOCALAPPDATA, and, without the WebView2 Runtime,
// a notice and the way to get it.
#include "launcher/edition.h"

#include "launcher/constants.h"
#include "launcher/win32/notices.h"
#include "support/path.h"
#include "support/wide.h"

#include <windows.h>

namespace {

// Creates `folder` and any missing parents; failures are left for the browser to meet.
void createFolders(const std::string& folder) {
    std::wstring path = toWide(folder);
    for (std::size_t end = path.find(L'\\', 1); end != std::wstring::npos; end = path.find(L'\\', end + 1))
        CreateDirectoryW(path.substr(0, end).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

ProfileFolders prepareProfileFolders() {
    std::string profile = joinPath(environmentVariable(L"LOCALAPPDATA"), productName);
    createFolders(profile);
    return {profile, {}};
}

int withoutWindow(std::string_view address) {
    msg(missingRuntimeText);
    open(runtimeDownloadAddress);
    open(address);
    return 0;
}
