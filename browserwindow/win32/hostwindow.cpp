#include "browserwindow/win32/hostwindow.h"

#include "browserwindow/geometry.h"
#include "support/log.h"
#include "support/wide.h"

#include <objbase.h>

namespace {

// Window messages reach the procedure only on the thread that created the window, so the
// record hangs on the window itself; it is attached once CreateWindowExW has returned.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* browser = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!browser) return DefWindowProcW(window, message, wParam, lParam);  // still inside CreateWindowExW
    switch (message) {
    case WM_APP: browser->drainTasks(); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_MOVE:
    case WM_MOVING: browser->view->notifyMoved(); return 0;
    case WM_SIZE: browser->view->resize(); return 0;
    case WM_ACTIVATE:
        // The high word only says whether the window is minimised; the low word says
        // whether it is being activated.
        if (LOWORD(wParam) != WA_INACTIVE && browser->focusOnActivate) browser->view->focus();
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_NCLBUTTONDOWN:
        // A click on the frame takes keyboard focus out of the page.
        SetFocus(window);
        return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

void prepareUiThread() {
    // A single-threaded apartment for the thread's whole life, as WebView2 requires.
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) logLine("Warning: CoInitializeEx call failed: E=" + hex8(result));
}

BrowserWindow* createBrowserWindow(const BrowserWindowSettings& settings) {
    auto* browser = new HostWindow;  // lives as long as the process
    browser->focusOnActivate = settings.focusOnActivate;
    browser->createView(settings);
    browser->open(settings);
    return browser->embedView(browser->window, settings) ? browser : nullptr;
}

void HostWindow::open(const BrowserWindowSettings& settings) {
    HMODULE module = nullptr;
    GetModuleHandleExW(0, nullptr, &module);
    auto icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(settings.iconResourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = module;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.lpszClassName = L"webview";
    RegisterClassExW(&windowClass);

    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (settings.centerOnScreen) {
        x = centredOrigin(GetSystemMetrics(SM_CXSCREEN), settings.width);
        y = centredOrigin(GetSystemMetrics(SM_CYSCREEN), settings.height);
    }
    window = CreateWindowExW(0, L"webview", toWide(settings.title).c_str(), WS_OVERLAPPEDWINDOW, x, y,
                             static_cast<int>(settings.width), static_cast<int>(settings.height), nullptr, nullptr,
                             module, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // Showing activates the window, which asks the view for focus before it exists.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetFocus(window);
}

int HostWindow::run(int, char**) {
    // A task may have been queued before the window existed, or its wake-up taken by a loop
    // that did not dispatch it.
    drainTasks();
    MSG message;
    for (;;) {
        GetMessageW(&message, nullptr, 0, 0);
        if (message.message == WM_QUIT) return 0;
        if (IsDialogMessageW(GetAncestor(message.hwnd, GA_ROOT), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void HostWindow::destroy() { PostMessageW(window, WM_CLOSE, 0, 0); }

// The wake-up goes to the window, not to the thread: every loop that pumps the thread's
// messages dispatches it there, also the system's own while the user moves or sizes the
// window, a menu is open or a message box is shown. A thread message would be dispatched to
// no window by those loops, and lost.
void HostWindow::postTask(Task task) {
    tasks.push(std::move(task));
    PostMessageW(window, WM_APP, 0, 0);
}

void HostWindow::drainTasks() {
    for (Task& task : tasks.takeAll()) task();
}
