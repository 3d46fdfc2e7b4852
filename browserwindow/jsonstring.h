// JSON string literals, the form in which the Linux edition's page shim hands page messages to
// the host: unlike the engine's own UTF-8 conversion, it keeps lone surrogates intact.
#pragma once

#include <string>
#include <string_view>

// Decodes `literal`, one JSON string literal and nothing else, into UTF-8 in `text`. A lone
// surrogate becomes U+FFFD, as Windows' UTF-16 to UTF-8 conversion makes it. Returns false,
// leaving `text` unchanged, when `literal` is not such a literal.
bool decodeJsonString(std::string_view literal, std::string& text);
