#include "browserwindow/gtk/language.h"

#include "browserwindow/hostrules/words.h"

#include <glib/gi18n.h>

#include <clocale>
#include <cstdarg>

void useUsersLanguage() {
    constexpr const char* domain = "mirvane";
    std::setlocale(LC_ALL, "");
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    g_autofree char* folder = program ? g_path_get_dirname(program) : nullptr;
    g_autofree char* beside = folder ? g_build_filename(folder, "..", "share", "locale", nullptr) : nullptr;
    bindtextdomain(domain, beside && g_file_test(beside, G_FILE_TEST_IS_DIR) ? beside : MIRVANE_LOCALE_DIR);
    bind_textdomain_codeset(domain, "UTF-8");
    textdomain(domain);
    useLanguage([](const char* id) -> const char* { return gettext(id); },
                [](const char* one, const char* many, unsigned long count) -> const char* {
                    return ngettext(one, many, count);
                });
}

std::string formatted(const char* format, ...) {
    va_list values;
    va_start(values, format);
    g_autofree char* text = g_strdup_vprintf(format, values);
    va_end(values);
    return text;
}
