/*
 * Checks the rules for where a download is saved, what it is called, whether it is complete and
 * which temporary files may be removed. Each test runs a table of inputs through one function, and
 * the tests share no state. Two of the functions build on a common limit of 255 bytes for a name:
 * safeFileName cuts down to it, and numberedName must stay within it after adding a number. The
 * kind that recogniseTemporary reports is also what leftOver takes, together with the state of the
 * reservation.
 */
#include "browserwindow/hostrules/downloadrules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Strings rather than char pointers, because one of the given names holds a NUL byte.
struct Case {
    std::string given;
    std::string expected;
};

TEST(DownloadRules, FolderIsTheConfiguredOneElseDownloadsInHome) {
    struct FolderCase {
        const char* configured;
        const char* home;
        const char* expected;
    };
    // Null, an empty string and the home folder itself all count as no configured folder, with or
    // without a trailing slash on either path. The fallback is joined with a single slash, even
    // when home is "/".
    const FolderCase cases[] = {
        {"/home/ann/Téléchargements", "/home/ann", "/home/ann/Téléchargements"},
        {"/data/incoming", "/home/ann", "/data/incoming"},
        {nullptr, "/home/ann", "/home/ann/Downloads"},
        {"", "/home/ann", "/home/ann/Downloads"},
        {"/home/ann", "/home/ann", "/home/ann/Downloads"},   // GLib's answer when none is set
        {"/home/ann/", "/home/ann", "/home/ann/Downloads"},  // a desktop's "unused" mark
        {"/home/ann", "/home/ann/", "/home/ann/Downloads"},
        {"/", "/", "/Downloads"},
    };
    // The message tests for null first, since streaming a null char pointer is undefined.
    for (const FolderCase& c : cases)
        EXPECT_EQ(downloadFolder(c.configured, c.home), c.expected) << (c.configured ? c.configured : "(none)");
}

TEST(DownloadRules, SafeFileNames) {
    const std::string longStem(300, 'a');
    const std::string accents = "\xC3\xA9";  // é, two bytes
    // The name with a NUL gives its length, 11, because construction from a plain literal would
    // stop at the NUL. "invoice" and "fdp.exe" are separate literals because the "f" and "d" would
    // otherwise be read as part of the hex escape. In the "bad" name, 0xC3 announces a two-byte
    // character but "(" cannot continue it, so the byte goes and "(" stays. For the long names,
    // 251 letters and ".pdf" make exactly 255.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"Quarterly report 2024.xlsx", "Quarterly report 2024.xlsx"},
        {"Überblick – März.pdf", "Überblick – März.pdf"},
        // Folder parts go, whichever separator they use.
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"folder/", "download"},
        // Nothing hidden or special: leading dots and blanks go, trailing blanks too.
        {".profile", "profile"},
        {"...  .hidden.txt", "hidden.txt"},
        {"notes.txt   ", "notes.txt"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"   ", "download"},
        // Control characters, direction overrides and bytes that are not UTF-8 are dropped.
        {"line\nbreak\r\t.txt", "linebreak.txt"},
        {std::string("nul\0led.txt", 11), "nulled.txt"},
        {"bell\x07\x7F.txt", "bell.txt"},
        {"c1\xC2\x85.txt", "c1.txt"},
        {"invoice\xE2\x80\xAE"
         "fdp.exe",
         "invoicefdp.exe"},
        {"mark\xE2\x80\x8F\xE2\x81\xA6.txt", "mark.txt"},
        {"bad\xFF\xC3(utf8.txt", "bad(utf8.txt"},
        {"overlong\xC0\xAF.txt", "overlong.txt"},
        {"surrogate\xED\xA0\x80.txt", "surrogate.txt"},
        {"\x01\x02\x03", "download"},
        // At most 255 bytes, keeping the extension, cut between characters.
        {longStem + ".pdf", std::string(251, 'a') + ".pdf"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(300, 'y') + "." + std::string(40, 'e'), std::string(255, 'y')},  // no extension to keep
    };
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.given), c.expected) << c.given;
    // Two-byte characters over the limit: the cut falls between them, never inside one.
    std::string wide;
    // 400 bytes of two-byte characters, well over the limit before the extension is added.
    for (int i = 0; i < 200; ++i) wide += accents;
    const std::string cut = safeFileName(wide + ".txt");
    EXPECT_EQ(cut.size(), 254u);  // 125 characters and ".txt": a 126th would make 256
    EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
    // The 250 bytes before ".txt" must be 125 whole characters; the lambda builds them and is
    // called on the spot.
    EXPECT_EQ(cut.substr(0, 250), [&] {
        std::string expected;
        for (int i = 0; i < 125; ++i) expected += accents;
        return expected;
    }());
}

TEST(DownloadRules, NumberedNames) {
    struct NumberCase {
        std::string name;
        unsigned number;
        std::string expected;
    };
    // Number 0 leaves the name alone. The number goes before the extension, and ".tar.gz" counts
    // as one, but in "tar.gz" the "tar" is the stem. A full name loses stem to make room: " (1)"
    // and ".pdf" take 8 bytes, leaving 247 letters, and " (10)" takes 5, leaving 250.
    const NumberCase cases[] = {
        {"report.pdf", 0, "report.pdf"},
        {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 12, "report (12).pdf"},
        {"README", 2, "README (2)"},
        {"photo.tar.gz", 1, "photo (1).tar.gz"},
        {"v1.2 notes", 1, "v1.2 notes (1)"},  // ".2 notes" is no extension
        {"data.extensiontoolong", 3, "data.extensiontoolong (3)"},
        {"tar.gz", 1, "tar (1).gz"},
        {std::string(251, 'a') + ".pdf", 1, std::string(247, 'a') + " (1).pdf"},
        {std::string(255, 'x'), 10, std::string(250, 'x') + " (10)"},
    };
    for (const NumberCase& c : cases) {
        const std::string name = numberedName(c.name, c.number);
        EXPECT_EQ(name, c.expected) << c.name << " #" << c.number;
        EXPECT_LE(name.size(), 255u);
    }
    std::string wide;
    // With ".txt" this is 254 bytes and fits, but " (1)" would bring it to 258. Dropping one
    // character gives 256, still too long, so two have to go.
    for (int i = 0; i < 125; ++i) wide += "\xC3\xA9";
    const std::string numbered = numberedName(wide + ".txt", 1);
    EXPECT_EQ(numbered.size(), 254u);  // 123 characters, " (1)" and ".txt": a 124th would make 256
    EXPECT_EQ(numbered.substr(246), " (1).txt");
}

TEST(DownloadRules, ArrivedWhole) {
    struct WholeCase {
        std::uint64_t received;
        // Zero stands for an unknown length, not for an empty file.
        std::uint64_t expected;
        std::uint64_t written;
        bool whole;
    };
    // Two things must hold: at least the expected bytes were received, and the file holds as many
    // as were received. So 1200 of 1000 is whole, while 1000 of 1000 with 600 written is not.
    const WholeCase cases[] = {
        {1000, 1000, 1000, true},
        {999, 1000, 999, false},
        {0, 1000, 0, false},
        {1200, 1000, 1200, true},
        // Length unknown: the end of the transfer is the end, if the file has what was delivered.
        {1000, 0, 1000, true},
        {0, 0, 0, true},
        {1000, 0, 999, false},
        {1000, 0, 0, false},
        {1000, 1000, 600, false},
    };
    for (const WholeCase& c : cases)
        EXPECT_EQ(arrivedWhole(c.received, c.expected, c.written), c.whole)
            << c.received << " of " << c.expected << ", " << c.written << " written";
}

TEST(DownloadRules, TheNameIsThePagesElseOneFromTheType) {
    struct NameCase {
        const char* suggested;
        const char* type;
        const char* expected;
    };
    // A suggestion with nothing usable in it, such as "...", counts as none, and the type then
    // supplies the extension. The type is matched without regard to case or to parameters after
    // ";", but as a whole, so "text/plainer" gets no extension.
    const NameCase cases[] = {
        {"flows.json", "application/json", "flows.json"},
        {"drawing.png", "application/octet-stream", "drawing.png"},
        {"../backup.zip", "application/zip", "backup.zip"},
        {"", "application/json", "download.json"},
        {"", "text/csv; charset=utf-8", "download.csv"},
        {"...", "Image/PNG", "download.png"},
        {"", "application/x-unheard-of", "download"},
        {"", "", "download"},
        {"", "text/plainer", "download"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(downloadName(c.suggested, c.type), c.expected) << c.suggested << c.type;
}

TEST(DownloadRules, BoundedTextIsCutBetweenCharacters) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct BoundCase {
        std::string text;
        std::size_t longest;
        std::string expected;
    };
    // The ellipsis takes three bytes of the limit, so 9 leaves "report". With a limit of 6, three
    // bytes remain for text: "a" and one two-byte character fill them, while after "ab" only half
    // a character would fit, so the result is 5 bytes long.
    const BoundCase cases[] = {
        {"report.pdf", 10, "report.pdf"},
        {"report.pdf", 9, "report\u2026"},
        {"", 5, ""},
        {std::string(2'000'000, 'x'), 1024, std::string(1021, 'x') + "\u2026"},
        {"ab" + e + e, 6, "ab" + e + e},           // fits as it is
        {"a" + e + e + e, 6, "a" + e + "\u2026"},  // the cut falls before a character
        {"ab" + e + e + e, 6, "ab\u2026"},         // never inside one
    };
    for (const BoundCase& c : cases) {
        const std::string bounded = boundedText(c.text, c.longest);
        // Prints just the first 40 bytes, as one of the texts is two million long.
        EXPECT_EQ(bounded, c.expected) << c.text.substr(0, 40) << " in " << c.longest;
        EXPECT_LE(bounded.size(), c.longest);
    }
}

TEST(DownloadRules, TheProgramsTemporariesAreRecognisedByName) {
    struct NameCase {
        const char* name;
        Temporary kind;
        // The name of the reservation file that a data or writing file belongs to; empty for names
        // that are not the program's.
        const char* reservation;
    };
    // A match needs the leading dot, the prefix and exactly six ASCII letters or digits, then
    // nothing, ".part" or ".part.wkdownload". Near misses must be refused, because a recognised
    // name can lead to the file being removed.
    const NameCase cases[] = {
        {".mirvane-download-Ab12yZ", Temporary::Reservation, ".mirvane-download-Ab12yZ"},
        {".mirvane-download-Ab12yZ.part", Temporary::Data, ".mirvane-download-Ab12yZ"},
        {".mirvane-download-Ab12yZ.part.wkdownload", Temporary::Writing, ".mirvane-download-Ab12yZ"},
        // Anything else is not the program's to touch.
        {"report.pdf", Temporary::NotOurs, ""},
        {"report.pdf.wkdownload", Temporary::NotOurs, ""},
        {".mirvane-download-Ab12yZ.wkdownload", Temporary::NotOurs, ""},
        {".mirvane-download-Ab12yZ.partial", Temporary::NotOurs, ""},
        {".mirvane-download-Ab12yZ7", Temporary::NotOurs, ""},
        {".mirvane-download-Ab12y", Temporary::NotOurs, ""},
        {".mirvane-download-Ab-2yZ", Temporary::NotOurs, ""},
        {".mirvane-download-Ab12y\xC3\xA9", Temporary::NotOurs, ""},
        {"mirvane-download-Ab12yZ", Temporary::NotOurs, ""},
        {".mirvane-download-", Temporary::NotOurs, ""},
        {"", Temporary::NotOurs, ""},
    };
    for (const NameCase& c : cases) {
        const TemporaryName found = recogniseTemporary(c.name);
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.reservation, c.reservation) << c.name;
    }
}

TEST(DownloadRules, WhatAnEarlierRunLeftIsRemovedUnlessInUseOrKeptOnPurpose) {
    struct LeftCase {
        Temporary kind;
        Reservation reservation;
        bool leftOver;
    };
    // A held reservation protects all three kinds of file and a free one releases them. When it is
    // missing, the kind decides: finished data is kept and a file still being written is removed.
    // A file that is not the program's is left alone even when the reservation is free.
    const LeftCase cases[] = {
        // Another program's download under way.
        {Temporary::Reservation, Reservation::Held, false},
        {Temporary::Data, Reservation::Held, false},
        {Temporary::Writing, Reservation::Held, false},
        // Its program ended first.
        {Temporary::Reservation, Reservation::Free, true},
        {Temporary::Data, Reservation::Free, true},
        {Temporary::Writing, Reservation::Free, true},
        // Whole data that could not take its name stays; what the engine was writing does not.
        {Temporary::Data, Reservation::Missing, false},
        {Temporary::Writing, Reservation::Missing, true},
        {Temporary::NotOurs, Reservation::Free, false},
        {Temporary::NotOurs, Reservation::Missing, false},
    };
    for (const LeftCase& c : cases)
        EXPECT_EQ(leftOver(c.kind, c.reservation), c.leftOver)
            << static_cast<int>(c.kind) << " with reservation " << static_cast<int>(c.reservation);
}

}  // namespace
