// Reads what a running program shows, from outside it:
//   watcher box TITLE [dismiss]      the text of a message box (then presses OK)
//   watcher window CLASS TITLE       class, title, rectangle and style of a top-level window
//   watcher close CLASS TITLE        asks that window to close (WM_CLOSE), as its close button does
#include "probe.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"box" && argc >= 3) {
        HWND box = waitForWindow(L"#32770", argv[2], 0, 15000);
        if (!box) return 1;
        std::printf("text=%s\n", utf8(boxText(box)).c_str());
        if (argc >= 4 && std::wstring(argv[3]) == L"dismiss") dismissBox(box);
        return 0;
    }
    if (command == L"window" && argc >= 4) {
        HWND window = waitForWindow(argv[2], argv[3], 0, 15000);
        if (!window) return 1;
        WindowFacts facts = describe(window);
        std::printf("class=%s\ntitle=%s\nrect=%ld,%ld,%ld,%ld\nstyle=0x%08llx\n", utf8(facts.className).c_str(),
                    utf8(facts.title).c_str(), facts.rect.left, facts.rect.top, facts.rect.right, facts.rect.bottom,
                    static_cast<unsigned long long>(facts.style));
        return 0;
    }
    if (command == L"close" && argc >= 4) {
        HWND window = waitForWindow(argv[2], argv[3], 0, 15000);
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: watcher box TITLE [dismiss] | watcher window|close CLASS TITLE\n");
    return 2;
}
