// The host's words in the user's language: gettext's catalogs for the program and its rules.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

// The user's locale, and the program's catalogs found: beside the program (../share/locale, as
// built and as installed), else where the install rules put them. Words with no translation
// there stay English. Log lines stay English on purpose: they are for bug reports. A locale the
// C library lacks (not generated) leaves the program and the engine's processes in C.UTF-8,
// without a warning at each start. Before GTK starts.
void useUsersLanguage();

// The user's languages as the locale names them, in their order (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG: "de_AT.UTF-8", "de_AT", …, "C"), as they were at the start.
const std::vector<std::string>& usersLocaleNames();

// printf's `format`, a translated one (`_("Saved — %s")`), with its values filled in; the
// compiler checks the values against the English message id.
std::string formatted(const char* format, ...) G_GNUC_PRINTF(1, 2);
