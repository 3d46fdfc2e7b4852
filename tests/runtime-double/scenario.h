// What the runtime double is asked to do, read from MIRVANE_DOUBLE_SCENARIO each time an
// environment is requested: "key=value" items separated by ';', or, when the value holds no
// '=', the path of a file with one item per line. Keys: create, environment, controller (hex
// HRESULTs, or a comma list of them, one per environment), settings (get|contextmenus|devtools),
// messages (a file of "s:text" / "j:json" lines), delivery (paced|burst|manual), permissions
// (comma list of kinds), processfailed (comma list of process failure kinds), close
// (environment|controller|messages), delay and quiet (milliseconds). README.md describes them
// in full.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace webview2double {

struct PageMessage {
    bool isString = true;
    std::wstring text;  // the string itself, or the JSON text of a non-string message
};

enum class SettingsFailure { none, get, contextMenus, devTools };
enum class CloseMoment { never, environment, controller, messages };
enum class Delivery { paced, burst, manual };

struct Scenario {
    // The results for the environment being requested (the lists give one per environment).
    std::optional<HRESULT> create;       // returned at once by the entry point unless S_OK
    std::optional<HRESULT> environment;  // reported by the environment completion
    std::optional<HRESULT> controller;   // reported by the controller completion
    SettingsFailure settings = SettingsFailure::none;
    std::vector<PageMessage> messages;
    Delivery delivery = Delivery::paced;
    std::vector<int> permissions;      // permission kinds, in request order
    std::vector<int> processFailures;  // process failure kinds, raised one after another
    CloseMoment close = CloseMoment::never;
    DWORD delay = 0;                  // milliseconds before each completion
    DWORD quiet = 100;                // milliseconds without calls that end the page for close=messages
    std::wstring text;                // the scenario as given, for the journal
    std::vector<std::string> errors;  // what could not be understood
};

// The scenario for the environment requested `environmentIndex`-th in this run (from 0).
Scenario loadScenario(unsigned environmentIndex);

// 2 → "camera", 0 → "browser_process_exited" and so on; a value without a name as its number.
std::string permissionKindName(int kind);
std::string processFailedKindName(int kind);

}  // namespace webview2double
