// Runs the real Mirvane.exe against the runtime double and reads back what the double saw.
#pragma once

#include "journalreader.h"
#include "probe.h"

#include <functional>
#include <memory>

// The double, built as WebView2Loader.dll, kept away from the folder that holds Mirvane.exe.
std::wstring doubleDll();

struct Road {
    std::wstring folder;        // the case's folder, holding Mirvane.exe
    std::wstring localAppData;  // what the program gets as LOCALAPPDATA
    std::wstring journalPath;
    std::unique_ptr<Process> program;

    std::vector<Entry> journal() const { return readJournal(journalPath); }
    // Waits until the journal has an entry for `call`; false after `milliseconds`.
    bool waitFor(const std::string& call, DWORD milliseconds = 20000) const;
    HWND hostWindow() const { return waitForWindow(L"webview", L"Mirvane", program->id(), 20000); }
};

struct RoadOptions {
    bool loaderBesideProgram = true;
    std::vector<std::string> pageMessages;  // lines of the double's messages file
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    std::wstring workingFolder;  // default: the case's folder
    // Runs in the case's folder before the program starts.
    std::function<void(const std::wstring& folder)> prepare;
};

// Starts Mirvane.exe from a fresh folder `name` with the double's `scenario`.
Road startRoad(const std::wstring& name, std::string scenario, const RoadOptions& options = {});

// Entries of `journal` for `call`, in order.
std::vector<Entry> entries(const std::vector<Entry>& journal, const std::string& call);
// Position of the first entry for `call` (and with `key`=`value`, when given); -1 if none.
long position(const std::vector<Entry>& journal, const std::string& call, const std::string& key = {},
              const std::string& value = {});
std::vector<std::string> faults(const std::vector<Entry>& journal);
