/*
 * Sets up a case folder with its own copy of Mirvane.exe, starts the program there and picks
 * entries out of the journal the double writes. Scenario, journal path and opens log reach the
 * program as environment variables, so all files and obstacles are in place before the Process is
 * made. The searches pass over fault entries, which faults() returns separately.
 */
#include "road.h"

#include <filesystem>
#include <fstream>

std::wstring doubleDll() { return binFolder() + L"\\double\\WebView2Loader.dll"; }

// Reads the whole journal afresh each round and looks at least once, even with a limit of 0. The
// unsigned subtraction stays right when the tick count wraps.
bool Road::waitFor(const std::string& call, DWORD milliseconds) const {
    DWORD start = GetTickCount();
    do {
        if (position(journal(), call) >= 0) return true;
        Sleep(20);
    } while (GetTickCount() - start < milliseconds);
    return false;
}

Road startRoad(const std::wstring& name, std::string scenario, const RoadOptions& options) {
    Road road;
    road.folder = freshFolder(name);
    road.localAppData = road.folder + L"\\Local";
    road.journalPath = road.folder + L"\\journal.txt";
    copyInto(binFolder() + L"\\Mirvane.exe", road.folder);
    if (options.loaderBesideProgram) copyInto(doubleDll(), road.folder);
    if (options.prepare) options.prepare(road.folder);
    if (!options.pageMessages.empty()) {
        std::wstring messages = road.folder + L"\\messages.txt";
        // Binary mode keeps '\n' a single byte, and the end of this block closes the file before
        // the program starts.
        std::ofstream file(std::filesystem::path(messages), std::ios::binary);
        for (const std::string& line : options.pageMessages) file << line << '\n';
        // "close=messages" becomes "close=messages;messages=<path>"; an empty scenario gets no
        // leading semicolon.
        scenario += (scenario.empty() ? "" : ";") + std::string("messages=") + utf8(messages);
    }

    Launch launch{road.folder + L"\\Mirvane.exe",
                  options.workingFolder.empty() ? road.folder : options.workingFolder,
                  {{L"LOCALAPPDATA", road.localAppData},
                   {L"MIRVANE_DOUBLE_JOURNAL", road.journalPath},
                   {L"MIRVANE_DOUBLE_SCENARIO", wide(scenario)},
                   {L"MIRVANE_RECORDER_LOG", road.folder + L"\\opens.txt"}}};
    launch.environment.insert(launch.environment.end(), options.environment.begin(), options.environment.end());
    // The working folder may be one nobody can write to; the output stays with the case.
    road.program = std::make_unique<Process>(launch, road.folder + L"\\stderr.txt");
    return road;
}

std::vector<Entry> entries(const std::vector<Entry>& journal, const std::string& call) {
    std::vector<Entry> found;
    for (const Entry& entry : journal)
        if (!entry.fault && entry.call == call) found.push_back(entry);
    return found;
}

// The index counts every entry of the journal, so positions found for different calls can be
// compared to tell their order.
long position(const std::vector<Entry>& journal, const std::string& call, const std::string& key,
              const std::string& value) {
    for (std::size_t i = 0; i < journal.size(); ++i)
        if (!journal[i].fault && journal[i].call == call && (key.empty() || journal[i][key] == value))
            return static_cast<long>(i);
    return -1;
}

std::vector<std::string> faults(const std::vector<Entry>& journal) {
    std::vector<std::string> lines;
    for (const Entry& entry : journal)
        if (entry.fault) lines.push_back(entry.line);
    return lines;
}
