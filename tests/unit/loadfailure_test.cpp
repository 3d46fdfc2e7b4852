#include "browserwindow/hostrules/loadfailure.h"
#include "errorpagehtml.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <tuple>

namespace {

using namespace loaderror;
using namespace std::chrono_literals;

struct FailureCase {
    std::string_view domain;
    int code;
    LoadFailure expected;
};

TEST(LoadFailure, ErrorsOfTheEngineAndGLibInPlainCategories) {
    const FailureCase cases[] = {
        {webkitNetworkDomain, networkCancelled, LoadFailure::None},    // stopped, or replaced by another load
        {webkitPolicyDomain, policyInterrupted, LoadFailure::None},    // became a download
        {webkitPolicyDomain, policyCannotShowUri, LoadFailure::None},  // another application's address
        {webkitPolicyDomain, policyCannotShowMimeType, LoadFailure::None},
        {webkitNetworkDomain, networkUnknownProtocol, LoadFailure::None},
        {webkitMediaDomain, mediaWillHandleLoad, LoadFailure::None},  // the media player took it
        {webkitPolicyDomain, 103, LoadFailure::Other},                // a port browsers never use
        {webkitPolicyDomain, 199, LoadFailure::Other},
        {webkitNetworkDomain, 300, LoadFailure::Other},  // transport
        {webkitNetworkDomain, 399, LoadFailure::Other},
        {webkitMediaDomain, networkCancelled, LoadFailure::Other},  // a code means nothing out of its domain
        {ioDomain, ioConnectionRefused, LoadFailure::Refused},
        {ioDomain, ioTimedOut, LoadFailure::TimedOut},
        {ioDomain, ioHostNotFound, LoadFailure::UnknownName},
        {ioDomain, ioHostUnreachable, LoadFailure::Offline},
        {ioDomain, ioNetworkUnreachable, LoadFailure::Offline},
        {ioDomain, 44, LoadFailure::Other},  // connection closed
        {ioDomain, 19, LoadFailure::Other},  // cancelled by the network layer itself (seen in TLS handshakes)
        {resolverDomain, resolverNotFound, LoadFailure::UnknownName},
        {resolverDomain, resolverTemporary, LoadFailure::Offline},  // no name server answers
        {resolverDomain, 2, LoadFailure::Other},
        {tlsDomain, 0, LoadFailure::Insecure},
        {tlsDomain, 2, LoadFailure::Insecure},                         // bad certificate
        {tlsDomain, 4, LoadFailure::Insecure},                         // handshake
        {"g-unknown-quark", ioConnectionRefused, LoadFailure::Other},  // a code means nothing out of its domain
        {"", 0, LoadFailure::Other},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(classifyLoadFailure(c.domain, c.code), c.expected) << c.domain << " " << c.code;
}

TEST(LoadFailure, LoadsTakenOverByTheEngineADownloadOrAnotherApplicationAreNoFailure) {
    const std::tuple<std::string_view, int, bool> cases[] = {
        {webkitPolicyDomain, policyInterrupted, true},
        {webkitPolicyDomain, policyCannotShowUri, true},
        {webkitPolicyDomain, policyCannotShowMimeType, true},
        {webkitNetworkDomain, networkUnknownProtocol, true},
        {webkitMediaDomain, mediaWillHandleLoad, true},
        // Stopped by the user or replaced by another load: no failure, but nothing took it over.
        {webkitNetworkDomain, networkCancelled, false},
        {webkitPolicyDomain, 103, false},
        {webkitNetworkDomain, mediaWillHandleLoad, false},
        {ioDomain, ioConnectionRefused, false},
    };
    for (const auto& [domain, code, takenOver] : cases)
        EXPECT_EQ(loadTakenOver(domain, code), takenOver) << domain << " " << code;
}

TEST(LoadFailure, EachFailureHasASentenceOfItsOwn) {
    const LoadFailure failures[] = {LoadFailure::Offline,  LoadFailure::UnknownName, LoadFailure::Refused,
                                    LoadFailure::TimedOut, LoadFailure::Insecure,    LoadFailure::Other};
    std::set<std::string_view> sentences;
    for (LoadFailure failure : failures) {
        std::string_view sentence = explainLoadFailure(failure);
        EXPECT_TRUE(sentence.ends_with(".")) << sentence;
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), std::size(failures));
}

TEST(LoadFailure, RetriesDoubleFromOneSecondUpToThirty) {
    const std::chrono::seconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
    for (unsigned attempt = 0; attempt < std::size(expected); ++attempt)
        EXPECT_EQ(retryDelay(attempt), expected[attempt]) << attempt;
    EXPECT_EQ(retryDelay(31), 30s);
    EXPECT_EQ(retryDelay(32), 30s);
    EXPECT_EQ(retryDelay(~0u), 30s);
}

struct FillCase {
    std::string_view page, host, reason, address, expected;
};

TEST(ErrorPage, FieldsAreFilledInOnceAndEscaped) {
    const FillCase cases[] = {
        {"<h1>{{host}}</h1><p>{{reason}}</p><a href=\"{{address}}\">", "example.org", "Gone.",
         "https://example.org/a?b=1&c=2",
         "<h1>example.org</h1><p>Gone.</p><a href=\"https://example.org/a?b=1&amp;c=2\">"},
        {"{{host}}", "<script>alert(1)</script>", "", "", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"{{address}}\"", "", "", "x\" onclick='y'", "\"x&quot; onclick=&#39;y&#39;\""},
        {"{{host}}{{host}}", "a", "", "", "aa"},
        {"{{host}}", "{{reason}}", "no", "", "{{reason}}"},  // filled text is not filled in again
        {"{{other}} {{ {{", "h", "", "", "{{other}} {{ {{"},
        {"", "h", "r", "a", ""},
    };
    for (const FillCase& c : cases) EXPECT_EQ(fillErrorPage(c.page, c.host, c.reason, c.address), c.expected) << c.page;
}

void expectNoScript(const std::string& page) {
    const std::regex tag("<[^>]*>"),
        element("^<\\s*/?\\s*(script|iframe|object|embed|img|svg|form)\\b", std::regex::icase),
        handler("\\son[a-z]+\\s*=", std::regex::icase), scriptAddress("javascript:", std::regex::icase),
        quoted("\"[^\"]*\"");
    int tags = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), tag), end; it != end; ++it, ++tags) {
        std::string markup = it->str();
        EXPECT_FALSE(std::regex_search(markup, element)) << markup;
        EXPECT_FALSE(std::regex_search(std::regex_replace(markup, quoted, "\"\""), handler)) << markup;
        EXPECT_FALSE(std::regex_search(markup, scriptAddress)) << markup;
    }
    EXPECT_GT(tags, 10);
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
}

// The page shim is added to every top-level document, the error page's too, and the page shown
// in place of one that keeps crashing: with no script in them, and a policy that forbids any,
// nothing in them can post a message to the host.
TEST(ErrorPage, TheCompiledInPageHasNoScriptAndForbidsAny) {
    const std::string address = "https://example.org/\" onmouseover=\"x()";
    for (const std::string& page :
         {fillErrorPage(errorPageHtml, "<script>x()</script>", "\"><img src=x onerror=y()>", address),
          fillStoppedPage(errorPageHtml, address)}) {
        SCOPED_TRACE(page);
        expectNoScript(page);
    }
    for (std::string_view field :
         {"{{lang}}", "{{title}}", "{{reason}}", "{{retrying}}", "{{tryAgain}}", "{{address}}"})
        EXPECT_NE(std::string_view(errorPageHtml).find(field), std::string_view::npos) << field;
}

TEST(ErrorPage, TheStoppedPageReloadsItsAddress) {
    std::string page =
        fillStoppedPage("<h1>{{title}}</h1><a href=\"{{address}}\">{{tryAgain}}</a>", "https://a.example/?x=1&y=2");
    EXPECT_EQ(page, "<h1>The Page Stopped Working</h1><a href=\"https://a.example/?x=1&amp;y=2\">Reload</a>");
}

}  // namespace
