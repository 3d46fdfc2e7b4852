// Reads the runtime double's journal back for the tests: one Entry per line.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct Entry {
    bool fault = false;
    long seq = 0;
    std::string thread;
    std::string call;
    std::map<std::string, std::string> args;  // JSON strings decoded; "null" stays the bare word
    std::string line;

    bool has(const std::string& key) const { return args.count(key) > 0; }
    std::string operator[](const std::string& key) const {
        auto found = args.find(key);
        return found == args.end() ? std::string("<missing>") : found->second;
    }
};

Entry parseLine(const std::string& line);
std::vector<Entry> readJournal(const std::wstring& path);
// The whole journal as text, for failure messages.
std::string dump(const std::vector<Entry>& entries);
