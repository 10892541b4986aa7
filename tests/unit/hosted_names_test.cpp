// Which host files a list entry names on a hosted machine: a pattern read both ways (DOS's
// fields against the DOS name, and the host's reading of the host name, Linux's or
// Windows's), and an exact name by its spelling, its one case twin, or an alias.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/hosted/pattern_walk.hpp"
#include "platform/sim/sim_files.hpp"

namespace tidyrun::hosted {
namespace {

using Names = std::vector<std::string>;

/// A case that folds more than ASCII, as a Windows volume does: here the Latin-1 letters
/// too (U+00E0 to U+00FE but U+00F7), enough to show names meeting beyond ASCII.
class LatinCase final : public NameCase {
  public:
    char32_t upper(char32_t c) const override {
        if (c >= U'\u00E0' && c <= U'\u00FE' && c != U'\u00F7') return c - 0x20;
        return NameCase::upper(c);
    }
};

const LatinCase latin_case;

/// The names an entry reaches in a folder of these host names, as a machine of these rules
/// sees them: a pattern through the walk, an exact name through the view.
Names reached(const Names& files, const std::string& entry, const NameRules& rules) {
    DosView view;
    view.set_name_case(*rules.name_case);
    std::string listing;
    for (const std::string& name : files) listing.append(name).push_back('\0');
    view.update(std::move(listing));
    Names found;
    if (dos_names::has_wildcards(entry)) {
        PatternWalk walk;
        walk.start(entry, rules);
        while (std::optional<std::string_view> host = walk.next(view)) found.emplace_back(*host);
    } else if (std::optional<std::string_view> host = view.reach(entry).host) {
        found.emplace_back(*host);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(HostReading, PatternsAgainstHostNamesOnLinuxAndWindows) {
    struct Row {
        const char* name;
        Names files;
        std::string entry;
        Names on_linux;
        Names on_windows;
    };
    const Row rows[] = {
        // Each row of the hosts' table.
        {"a star reads on to the end",
         {"a_old.txt", "report.txt"},
         "*_old.txt",
         {"a_old.txt"},
         {"a_old.txt"}},
        {"brackets after a star", {"a.pdf", "a(1).pdf"}, "*(1).pdf", {"a(1).pdf"}, {"a(1).pdf"}},
        {"a tilde at the end",
         {"Makefile", "README", "notes~", "a.txt~"},
         "*~",
         {"notes~"},
         {"notes~"}},
        {"no alias cuts an extension",
         {"page.htm", "page.html"},
         "*.HTM",
         {"page.htm"},
         {"page.htm"}},
        {"star dot star",
         {"Makefile", "a.txt", "page.html"},
         "*.*",
         {"a.txt", "page.html"},
         {"Makefile", "a.txt", "page.html"}},
        {"a lone star", {"Makefile", "a.txt"}, "*", {"Makefile"}, {"Makefile"}},
        {"question marks at a field's end",
         {"A.TXT", "AB.TXT", "ABC.TXT"},
         "A??.TXT",
         {"ABC.TXT"},
         {"A.TXT", "AB.TXT", "ABC.TXT"}},
        {"a star in the extension",
         {"photo.jpeg", "x.jpg"},
         "*.jp*",
         {"photo.jpeg", "x.jpg"},
         {"photo.jpeg", "x.jpg"}},
        // Every byte of the name field is literal, so the walk's shortcut takes all eight.
        {"an eight-byte name with a wildcard in its extension alone",
         {"ABCDEFGH.TXT", "abcdefgh.tyt", "ABCDEFGH.DOC", "ABCDEFG.TXT", "ABCDEFGHI.TXT"},
         "ABCDEFGH.T?T",
         {"ABCDEFGH.TXT", "abcdefgh.tyt"},
         {"ABCDEFGH.TXT", "abcdefgh.tyt"}},
        // What DOS's reading alone would take too.
        {"a tilde after any extension",
         {"a.txt~", "notes~", "a.txt"},
         "*.*~",
         {"a.txt~"},
         {"a.txt~"}},
        {"a letter after a star", {"abc", "abz"}, "a*z", {"abz"}, {"abz"}},
        {"a letter after a star in the extension",
         {"a.txt", "a.tmp"},
         "*.t*p",
         {"a.tmp"},
         {"a.tmp"}},
        {"a question mark is a character, not a byte",
         {"a\xC3\xA9"
          "b long.txt",
          "axyb long.txt", "axb long.txt"},
         "a??b long.txt",
         {"axyb long.txt"},
         {"axyb long.txt"}},
        {"one question mark, one UTF-8 character",
         {"a\xC3\xA9"
          "b long.txt",
          "axb long.txt"},
         "a?b long.txt",
         {"a\xC3\xA9"
          "b long.txt",
          "axb long.txt"},
         {"a\xC3\xA9"
          "b long.txt",
          "axb long.txt"}},
        // An 8.3 pattern's DOS reading counts bytes: the two of an é are two characters there.
        {"a byte that is no UTF-8 is one character",
         {"a\xFF"
          "b.txt",
          "a\xC3\xA9"
          "b.txt"},
         "a?b.txt",
         {"a\xFF"
          "b.txt"},
         {"a\xFF"
          "b.txt"}},
        // cmd's own rules on Windows.
        {"a question mark at the end may match none",
         {"A", "AB", "ABC"},
         "A?",
         {"AB"},
         {"A", "AB"}},
        {"dot star at the end takes names without an extension",
         {"abc", "abc.txt", "abcd"},
         "abc.*",
         {"abc.txt"},
         {"abc", "abc.txt"}},
        {"a trailing dot: names without an extension",
         {"Makefile", "a.txt"},
         "*.",
         {},
         {"Makefile"}},
        {"a long star dot star",
         {"Makefile", "a b.txt", "c d"},
         "* *.*",
         {"a b.txt"},
         {"a b.txt", "c d"}},
        // Case as the host compares it.
        {"ASCII case either way",
         {"notes.txt", "README.Txt"},
         "*.TXT",
         {"README.Txt", "notes.txt"},
         {"README.Txt", "notes.txt"}},
        {"case beyond ASCII meets on Windows alone",
         {"\xC3\x84rger 1.txt", "\xC3\xA4rger 2.txt"},
         "\xC3\xA4rger *.txt",
         {"\xC3\xA4rger 2.txt"},
         {"\xC3\x84rger 1.txt", "\xC3\xA4rger 2.txt"}},
        {"an exact long name beyond ASCII",
         {"\xC3\xA4rger.txt"},
         "\xC3\x84RGER.TXT",
         {},
         {"\xC3\xA4rger.txt"}},
    };
    const NameRules on_linux{};
    const NameRules on_windows{&latin_case, WildcardReading::windows, true};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Names linux_expected = row.on_linux;
        Names windows_expected = row.on_windows;
        std::sort(linux_expected.begin(), linux_expected.end());
        std::sort(windows_expected.begin(), windows_expected.end());
        EXPECT_EQ(reached(row.files, row.entry, on_linux), linux_expected) << "on Linux";
        EXPECT_EQ(reached(row.files, row.entry, on_windows), windows_expected) << "on Windows";
    }
}

TEST(HostReading, AViewGivenACaseLaterHashesItsNamesAnew) {
    DosView view;
    view.update(std::string("\xC3\xA4rger.txt\0other.txt\0", 21));
    EXPECT_FALSE(view.reach("\xC3\x84RGER.TXT").host);
    view.set_name_case(latin_case);
    EXPECT_EQ(view.reach("\xC3\x84RGER.TXT").host, "\xC3\xA4rger.txt");
    EXPECT_EQ(view.reach("other.txt").host, "other.txt");
    view.forget_all();
    EXPECT_EQ(&view.name_case(), &latin_case);
}

// The exact-name rules on the simulated PC with the hosts' case rules, entry after entry
// as the core deletes: the file each one deletes, and why a name that is there was not.
TEST(NamesAndCase, ExactNamesTable) {
    struct Step {
        std::string entry;
        std::string deletes; // "" for none
        std::string reason;
    };
    struct Row {
        const char* name;
        Names files;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"the byte-exact name first",
         {"README.TXT", "readme.txt"},
         {{"readme.txt", "readme.txt", ""}, {"README.TXT", "README.TXT", ""}}},
        {"the one name it is but for case", {"Notes.txt"}, {{"NOTES.TXT", "Notes.txt", ""}}},
        {"several twins and none exact: nothing",
         {"A.txt", "a.TXT"},
         {{"a.txt", "", "2 names differ from it only in case: 'A.txt', 'a.TXT'"}}},
        {"an alias", {"a-very-long-name.txt"}, {{"A-VERY~1.TXT", "a-very-long-name.txt", ""}}},
        {"an alias beside its plain twin",
         {"A.TXT", "a.txt"},
         {{"A~1.TXT", "a.txt", ""}, {"A~1.TXT", "", ""}}},
        {"never the 8.3 form of another name", {"notes"}, {{"notes.", "", ""}}},
        {"a spelling deleted reaches no twin after",
         {"notes.txt", "Notes.txt"},
         {{"notes.txt", "notes.txt", ""}, {"notes.txt", "", ""}, {"Notes.txt", "Notes.txt", ""}}},
        {"twins as the run met them: one deleted, the other is still not reached",
         {"x.txt", "X.TXT"},
         {{"X.TXT", "X.TXT", ""},
          {"X.TXT", "", ""},
          {"x.TXT", "",
           "2 names differ from it only in case: 'X.TXT', 'x.txt' (deleted by this run: 1)"},
          {"x.txt", "x.txt", ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::SimFiles files;
        files.long_names = files.case_rules = files.host_wildcards = true;
        for (const std::string& name : row.files) files.add_file("C:\\" + name);
        FindRecord record{};
        files.set_disk_transfer_address(record);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.entry);
            Names before = files.names_in("C:");
            std::string deleted;
            if (files.find_first(("C:\\" + step.entry).c_str(), 0).ok()) {
                deleted = files.found_name();
                EXPECT_TRUE(files.delete_file(("C:\\" + deleted).c_str()).ok());
            }
            EXPECT_EQ(deleted, step.deletes);
            EXPECT_EQ(files.take_not_found_reason(), step.reason);
            Names after = files.names_in("C:");
            EXPECT_EQ(after.size() + (step.deletes.empty() ? 0 : 1), before.size());
        }
    }
}

// A view read again, after the run deleted names, numbers the rest as the first reading
// did: no alias moves to another file.
TEST(NamesAndCase, AViewReadAgainKeepsItsAliases) {
    const std::string listing("longname1\0longname2\0longname3\0", 30);
    DosView first;
    first.update(listing);
    ASSERT_EQ(first.host_name("LONGNA~2"), "longname2");
    // longname1 deleted, then the view dropped and read again.
    DosView again;
    again.update(std::string("longname2\0longname3\0", 20), std::string("longname1\0", 10));
    EXPECT_EQ(again.host_name("LONGNA~2"), "longname2");
    EXPECT_EQ(again.host_name("LONGNA~3"), "longname3");
    EXPECT_FALSE(again.host_name("LONGNA~1"));
    // A name made since takes a number no name had.
    again.add(std::string("longname0\0", 10));
    EXPECT_EQ(again.dos_name("longname0"), "LONGNA~4");
}

} // namespace
} // namespace tidyrun::hosted
