#include "launcher/gtk/xdg.h"

std::string xdgBaseFolder(const char* value, std::string_view home, std::string_view fallback) {
    if (value && value[0] == '/') return value;
    std::string folder(home);
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += fallback;
    return folder;
}
