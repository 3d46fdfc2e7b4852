#include "browserwindow/gtk/language.h"

#include "browserwindow/hostrules/words.h"

#include <glib/gi18n.h>

#include <clocale>
#include <cstdarg>

namespace {

std::vector<std::string> localeNames;

}  // namespace

void useUsersLanguage() {
    constexpr const char* domain = "mirvane";
    for (const char* const* name = g_get_language_names(); *name; ++name) localeNames.emplace_back(*name);
    // Where the user's locale is not generated, GTK and every web process of the engine would
    // each warn at every start, and fall back to C. C.UTF-8 instead (glibc has it built in), in
    // the environment too, where GTK and the engine's processes read it: nothing to warn of, and
    // text stays UTF-8. The page still hears the user's languages, from the names read above.
    if (!std::setlocale(LC_ALL, "") && std::setlocale(LC_ALL, "C.UTF-8")) g_setenv("LC_ALL", "C.UTF-8", true);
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

const std::vector<std::string>& usersLocaleNames() { return localeNames; }

std::string formatted(const char* format, ...) {
    va_list values;
    va_start(values, format);
    g_autofree char* text = g_strdup_vprintf(format, values);
    va_end(values);
    return text;
}
