#include "bridge.h"

#include <charconv>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/log.h"

namespace {

using Json = nlohmann::json;

// Parse errors quote the token being read, which for an unterminated string can
// be most of a message of many MiB.
constexpr std::size_t maxErrorLength = 300;

std::string describe(std::string_view what) {
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (const auto close = what.find("] "); !what.empty() && what.front() == '[' && close != what.npos) {
        what.remove_prefix(close + 2);
    }
    if (what.size() <= maxErrorLength) {
        return std::string(what);
    }
    std::size_t end = maxErrorLength;
    while (end > 0 && (static_cast<unsigned char>(what[end]) & 0xC0) == 0x80) {
        --end;  // keep UTF-8 sequences whole
    }
    return std::string(what.substr(0, end)) + "...";
}

template <class Integer>
void appendDecimal(std::string& out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the characters not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Receives the parser's events and fills a request as they arrive. Parameters
// are re-serialised event by event rather than through a document tree, whose
// printing recurses once per nesting level. Every occurrence of a key must hold
// a valid value; the last one counts.
class RequestReader {
public:
    RequestReader(BridgeRequest& request, std::string& error) : request_(request), error_(error) {}

    bool null() {
        if (inParams()) {
            return put("null");
        }
        if (depth_ == 1) {
            switch (field_) {
            case Field::id: request_.id = 0; break;
            case Field::method: request_.method.clear(); break;
            case Field::params: request_.params.clear(); break;
            case Field::other: break;
            }
        }
        return true;  // includes the text `null`, which is the empty request
    }

    bool boolean(bool value) { return inParams() ? put(value ? "true" : "false") : unexpected(); }

    bool number_integer(Json::number_integer_t value) {
        if (inParams()) {
            beginValue();
            appendDecimal(text(), value);
            return true;
        }
        if (depth_ == 1 && field_ == Field::id) {
            request_.id = value;
            return true;
        }
        return unexpected();
    }

    bool number_unsigned(Json::number_unsigned_t value) {
        if (inParams()) {
            beginValue();
            appendDecimal(text(), value);
            return true;
        }
        if (depth_ == 1 && field_ == Field::id) {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return fail("\"id\" is out of range");
            }
            request_.id = static_cast<std::int64_t>(value);
            return true;
        }
        return unexpected();
    }

    // `written` is the number as it appears in the message; keeping it avoids
    // any rounding through double.
    bool number_float(Json::number_float_t, const std::string& written) {
        if (inParams()) {
            return put(written);
        }
        if (depth_ == 1 && field_ == Field::id) {
            // Integers too large for 64 bits also arrive here.
            const bool integral = written.find_first_of(".eE") == std::string::npos;
            return fail(integral ? "\"id\" is out of range" : "\"id\" is not an integer");
        }
        return unexpected();
    }

    bool string(std::string& value) {
        if (inParams()) {
            beginValue();
            appendQuoted(text(), value);
            return true;
        }
        if (depth_ == 1 && field_ == Field::method) {
            request_.method = std::move(value);
            return true;
        }
        return unexpected();
    }

    // Required by the parser's interface; JSON text has no binary values.
    bool binary(Json::binary_t&) { return fail("binary value"); }

    bool start_object(std::size_t) {
        if (depth_ == maxBridgeNesting) {
            return tooDeep();
        }
        if (inParams()) {
            beginValue();
            text() += '{';
            needComma_ = false;
        } else if (depth_ > 0 && !unexpected()) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool key(std::string& name) {
        if (depth_ == 1) {
            field_ = equalsIgnoringCase(name, "id")       ? Field::id
                     : equalsIgnoringCase(name, "method") ? Field::method
                     : equalsIgnoringCase(name, "params") ? Field::params
                                                          : Field::other;
        } else if (inParams()) {
            if (needComma_) {
                text() += ',';
            }
            appendQuoted(text(), name);
            text() += ':';
            needComma_ = false;
        }
        return true;
    }

    bool end_object() { return close('}'); }

    bool start_array(std::size_t) {
        if (depth_ == maxBridgeNesting) {
            return tooDeep();
        }
        if (inParams()) {
            beginValue();
            text() += '[';
            needComma_ = false;
        } else if (depth_ == 1 && field_ == Field::params) {
            request_.params.clear();
        } else if (!unexpected()) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool end_array() { return close(']'); }

    bool parse_error(std::size_t, const std::string&, const Json::exception& problem) {
        return fail(describe(problem.what()));
    }

private:
    enum class Field { id, method, params, other };

    // Whether the value now arriving belongs to a parameter: depth 1 is the
    // request object and depth 2 the "params" array.
    bool inParams() const { return depth_ >= 2 && field_ == Field::params; }

    std::string& text() { return request_.params.back(); }

    void beginValue() {
        if (depth_ == 2) {
            request_.params.emplace_back();
        } else if (needComma_) {
            text() += ',';
        }
        needComma_ = true;
    }

    bool put(std::string_view value) {
        beginValue();
        text() += value;
        return true;
    }

    bool close(char bracket) {
        if (inParams() && depth_ > 2) {
            text() += bracket;
            needComma_ = true;
        }
        --depth_;
        return true;
    }

    // A value outside the parameters that its place does not take.
    bool unexpected() {
        if (depth_ == 0) {
            return fail("the message is not a JSON object");
        }
        if (depth_ > 1) {
            return true;  // inside a member that is ignored
        }
        switch (field_) {
        case Field::id: return fail("\"id\" is not an integer");
        case Field::method: return fail("\"method\" is not a string");
        case Field::params: return fail("\"params\" is not an array");
        case Field::other: break;
        }
        return true;
    }

    bool tooDeep() { return fail("nesting deeper than " + std::to_string(maxBridgeNesting) + " levels"); }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    BridgeRequest& request_;
    std::string& error_;
    std::size_t depth_ = 0;       // containers open
    Field field_ = Field::other;  // the top-level key last read
    bool needComma_ = false;      // whether the open container of a parameter already has an element
};

}  // namespace

bool decodeBridgeRequest(std::string_view text, BridgeRequest& request, std::string& error) noexcept {
    // The parser takes a NUL character for the end of the input, which would let
    // anything after one through. JSON text never contains one.
    if (const auto nul = text.find('\0'); nul != text.npos) {
        error = "NUL character at byte " + std::to_string(nul);
        return false;
    }
    try {
        BridgeRequest decoded;
        std::string problem;
        RequestReader reader(decoded, problem);
        if (!Json::sax_parse(text.data(), text.data() + text.size(), &reader)) {
            error = std::move(problem);
            return false;
        }
        request = std::move(decoded);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = describe(e.what());
    }
    return false;
}

std::string replyScript(std::int64_t id, std::string_view result) {
    std::string rpc = "window._rpc[";
    appendDecimal(rpc, id);
    rpc += ']';
    std::string script = rpc;
    script += ".resolve(";
    script += result;
    script += "); ";
    script += rpc;
    script += " = undefined";
    return script;
}

std::function<void(const std::string&)> makeBridge(std::function<void(Task)> postTask,
                                                   std::function<void(const std::string&)> executeScript) {
    return [postTask = std::move(postTask), executeScript = std::move(executeScript)](const std::string& message) {
        BridgeRequest request;
        std::string error;
        if (!decodeBridgeRequest(message, request, error)) {
            logLine("invalid RPC message: " + error);
            return;
        }
        // This program offers pages no host functions, so every method answers null.
        postTask([executeScript, script = replyScript(request.id, "null")] { executeScript(script); });
    };
}
