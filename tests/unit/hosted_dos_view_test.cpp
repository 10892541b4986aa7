// The DOS names a directory's host names are seen under.
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/long_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tidyrun::hosted {
namespace {

using Names = std::vector<std::string>;
using Seen = std::map<std::string, std::string>; ///< host name -> DOS name

// Copies each DOS name into a string, so the result can be held across later updates of the view
// and compared with a new one. A host name the view does not know becomes "(none)", which makes it
// show in a comparison.
Seen seen(const DosView& view, const Names& host_names) {
    Seen result;
    for (const std::string& host : host_names) {
        std::optional<std::string_view> dos = view.dos_name(host);
        result[host] = dos ? std::string(*dos) : "(none)";
    }
    return result;
}

// The zero pads one-digit numbers, so from 1 to 99 byte order is number order. At ten characters
// all are too long for a DOS name, so they compete for aliases on one basis.
Names long_names(int from, int to) {
    Names names;
    for (int i = from; i <= to; ++i)
        names.push_back("longname" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return names;
}

/// Names end to end, each followed by a zero byte, as a directory's listing gives them.
std::string concatenated(const Names& names) {
    std::string listing;
    for (const std::string& name : names) listing.append(name).push_back('\0');
    return listing;
}

/// The view's DOS names in the order a search walks them.
Names in_dos_name_order(const DosView& view) {
    Names order;
    // Carried from the first call to each later one to keep the walk's position. The next name is
    // asked for after the copy held in order, not after the view's own text.
    DosView::Place place;
    for (auto name = view.first_dos_name_from("", place); name;
         name = view.next_dos_name_after(order.back(), place))
        order.emplace_back(*name);
    return order;
}

// Basis, ~ and N together have at most eight characters. One digit leaves six for the basis, as in
// LONGNA~9, and two leave five, as in LONGN~10. A name that fits the 8.3 form needs no alias
// unless another name holds its upper-case form. Each expected name is also looked up backwards.
TEST(DosView, NamesHostNamesAsTheDesignTableDoes) {
    struct Row {
        const char* name;
        Names host_names;
        Seen expected;
    };
    const Row rows[] = {
        {"valid 8.3 names are seen in upper case",
         {"readme.txt", "Makefile"},
         {{"readme.txt", "README.TXT"}, {"Makefile", "MAKEFILE"}}},
        {"the host name already in upper case keeps the plain name",
         {"readme.txt", "README.TXT"},
         {{"README.TXT", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
        {"a long name", {"a-very-long-name.txt"}, {{"a-very-long-name.txt", "A-VERY~1.TXT"}}},
        {"a dot name has no extension", {".profile"}, {{".profile", "PROFIL~1"}}},
        {"dots before the last one are removed", {"a.b.c"}, {{"a.b.c", "AB~1.C"}}},
        {"blanks are removed, forbidden characters become _",
         {"my file.txt", "a+b.txt"},
         {{"my file.txt", "MYFILE~1.TXT"}, {"a+b.txt", "A_B~1.TXT"}}},
        {"bytes from 80h up are DOS characters",
         {"caf\xC3\xA9.txt"},
         {{"caf\xC3\xA9.txt", "CAF\xC3\xA9.TXT"}}},
        {"from ten on the basis gives up a character",
         long_names(1, 10),
         {{"longname01", "LONGNA~1"},
          {"longname02", "LONGNA~2"},
          {"longname03", "LONGNA~3"},
          {"longname04", "LONGNA~4"},
          {"longname05", "LONGNA~5"},
          {"longname06", "LONGNA~6"},
          {"longname07", "LONGNA~7"},
          {"longname08", "LONGNA~8"},
          {"longname09", "LONGNA~9"},
          {"longname10", "LONGN~10"}}},
        {"a host name that is an alias keeps it, the aliases skip it",
         {"LONGNA~1.TXT", "longname-notes.txt"},
         {{"LONGNA~1.TXT", "LONGNA~1.TXT"}, {"longname-notes.txt", "LONGNA~2.TXT"}}},
        {"a lower-case host name in alias form is skipped as well",
         {"longna~1.txt", "longname-notes.txt"},
         {{"longna~1.txt", "LONGNA~1.TXT"}, {"longname-notes.txt", "LONGNA~2.TXT"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DosView view;
        view.update(concatenated(row.host_names));
        EXPECT_EQ(seen(view, row.host_names), row.expected);
        for (const auto& [host, dos] : row.expected) {
            std::optional<std::string_view> back = view.host_name(dos);
            ASSERT_NE(back, std::nullopt) << dos;
            EXPECT_EQ(*back, host);
        }
    }
}

// Byte order settles who comes first once an upper-case name has had its turn: R (52h) is below r
// (72h), so Readme.txt beats readme.txt, and ReadMe.txt gets ~1 before readme.txt gets ~2. In the
// same way longnames.doc comes before longnames.txt and takes N = 1.
TEST(DosView, SettlesCollisionsAndOddNames) {
    struct Row {
        const char* name;
        Names host_names;
        Seen expected;
    };
    const Row rows[] = {
        {"without an upper-case one the byte-wise smallest keeps the plain name",
         {"readme.txt", "Readme.txt"},
         {{"Readme.txt", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
        {"the losers count up in byte order",
         {"readme.txt", "ReadMe.txt", "README.TXT"},
         {{"README.TXT", "README.TXT"},
          {"ReadMe.txt", "README~1.TXT"},
          {"readme.txt", "README~2.TXT"}}},
        {"N counts per basis, whatever the extension",
         {"longnames.txt", "longnames.doc"},
         {{"longnames.doc", "LONGNA~1.DOC"}, {"longnames.txt", "LONGNA~2.TXT"}}},
        {"the extension is cut to three characters",
         {"notes.text"},
         {{"notes.text", "NOTES~1.TEX"}}},
        {"a forbidden character in the extension", {"x.t+t"}, {{"x.t+t", "X~1.T_T"}}},
        {"a trailing dot leaves no extension", {"foo."}, {{"foo.", "FOO~1"}}},
        {"a control character becomes _", {"a\tb"}, {{"a\tb", "A_B~1"}}},
        {"a leading blank is removed", {" x.txt"}, {{" x.txt", "X~1.TXT"}}},
        {"a name of a dot name with an extension",
         {".config.old"},
         {{".config.old", "CONFIG~1.OLD"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DosView view;
        view.update(concatenated(row.host_names));
        EXPECT_EQ(seen(view, row.host_names), row.expected);
    }
}

// Each view is new, so the names can depend on the set listed but not on an earlier state.
// LONGNA~3 is in the set as a host name, so the 25 long names have to go round it whatever the
// order.
TEST(DosView, AnUnchangedDirectoryGetsTheSameNamesWhateverTheListingOrder) {
    Names names = long_names(1, 25);
    for (const char* extra : {"readme.txt", "README.TXT", "Readme.txt", ".profile", "LONGNA~3",
                              "a.b.c", "ab.c", "my file.txt"})
        names.push_back(extra);
    DosView first;
    first.update(concatenated(names));
    // A fixed seed, so a failing order comes again with the same library. Each round shuffles the
    // order the last one left.
    std::mt19937 shuffle_order(12345);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        std::shuffle(names.begin(), names.end(), shuffle_order);
        DosView again;
        again.update(concatenated(names));
        EXPECT_EQ(seen(again, names), seen(first, names));
    }
}

// A DOS name once given stays while its host name is listed. In a new view longname01 would take
// LONGNA~1 and README.TXT the plain name. Here both come later, so the first gets N = 4, after the
// three in use, and the second README~1.TXT.
TEST(DosView, NamesKeepTheirDosNamesAndLaterNamesTakeTheNextN) {
    DosView view;
    view.update(concatenated(Names{"longname02", "longname03", "longname04", "readme.txt"}));
    Seen before = seen(view, {"longname02", "longname03", "longname04", "readme.txt"});
    EXPECT_EQ(before.at("longname02"), "LONGNA~1");
    EXPECT_EQ(before.at("readme.txt"), "README.TXT");

    // longname01 sorts first and README.TXT is upper case, yet the names given stay.
    view.update(concatenated(
        Names{"longname01", "longname02", "longname03", "longname04", "readme.txt", "README.TXT"}));
    Seen after = seen(view, {"longname02", "longname03", "longname04", "readme.txt"});
    EXPECT_EQ(after, before);
    EXPECT_EQ(*view.dos_name("longname01"), "LONGNA~4");
    EXPECT_EQ(*view.dos_name("README.TXT"), "README~1.TXT");
}

TEST(DosView, ForgetsRemovedNamesAndKeepsTheOthers) {
    DosView view;
    view.update(concatenated(Names{"a.txt", "b.txt", "longname01", "longname02"}));
    // Leaves a gap: longname02 does not move up to LONGNA~1, since a DOS name already handed out
    // must go on meaning the same file.
    view.remove("longname01");
    EXPECT_EQ(view.host_name("LONGNA~1"), std::nullopt);
    EXPECT_EQ(*view.dos_name("longname02"), "LONGNA~2");

    // A listing without a name forgets it too.
    view.update(concatenated(Names{"a.txt", "longname02"}));
    EXPECT_EQ(view.host_name("B.TXT"), std::nullopt);
    EXPECT_EQ(*view.dos_name("a.txt"), "A.TXT");
    EXPECT_EQ(view.size(), 2u);
}

// Names removed before a first listing are named with it, then forgotten: the rest get
// the names a listing made before the removals would have given them.
TEST(DosView, NamesRemovedBeforeTheFirstListingStillShapeIt) {
    Names all{"A.TXT", "a.txt", "LONGNA~1", "longname01", "longname02", "b.txt"};
    DosView before;
    before.update(concatenated(all));
    // The names were given while all six were listed: a.txt gave way to A.TXT and became A~1.TXT,
    // and the two long names went round LONGNA~1 to N = 2 and 3. The removals leave that as it is.
    before.remove("A.TXT");
    before.remove("LONGNA~1");

    DosView after;
    std::string removed;
    // A.TXT comes twice, which must count as one name.
    for (const char* name : {"LONGNA~1", "A.TXT", "A.TXT", "b.txt"})
        removed.append(name).push_back('\0');
    // b.txt was removed and made anew: it is listed, so it stays.
    after.update(concatenated(Names{"a.txt", "longname01", "longname02", "b.txt"}), removed);
    Names left{"a.txt", "longname01", "longname02", "b.txt"};
    EXPECT_EQ(seen(after, left), seen(before, left));
    // Shows that the removed names took part in the naming. From the four listed names alone,
    // a.txt would be A.TXT and longname01 LONGNA~1.
    EXPECT_EQ(*after.dos_name("a.txt"), "A~1.TXT");
    EXPECT_EQ(*after.dos_name("longname01"), "LONGNA~2");
    EXPECT_EQ(after.host_name("A.TXT"), std::nullopt);
    EXPECT_EQ(after.host_name("LONGNA~1"), std::nullopt);
    EXPECT_EQ(after.size(), 4u);
}

TEST(DosView, AListingEndToEndNamesAsTheListDoesAndSurvivesLaterListings) {
    Names names = long_names(1, 12);
    for (const char* extra : {"readme.txt", "README.TXT", "b.txt", ".profile", "a.b.c"})
        names.push_back(extra);
    DosView from_list;
    from_list.update(concatenated(names));
    std::string listing = concatenated(names);
    listing.append("b.txt").push_back('\0'); // a name listed twice is one name
    DosView from_listing;
    from_listing.update(listing);
    EXPECT_EQ(seen(from_listing, names), seen(from_list, names));
    EXPECT_EQ(from_listing.size(), names.size());

    // Names forgotten from the middle of the pool: the others keep their names and their
    // host names' text, and a new name is named beside them.
    Seen before = seen(from_listing, names);
    // Removes one name before the listing that lacks it and leaves b.txt to be dropped by the
    // listing itself, so both ways of forgetting meet in one update.
    from_listing.remove("longname03");
    std::string later;
    for (const std::string& name : names)
        if (name != "longname03" && name != "b.txt") later.append(name).push_back('\0');
    later.append("longname99").push_back('\0');
    from_listing.update(later);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (name == "longname03" || name == "b.txt") {
            EXPECT_EQ(from_listing.dos_name(name), std::nullopt);
            continue;
        }
        EXPECT_EQ(std::string(*from_listing.dos_name(name)), before.at(name));
        EXPECT_EQ(std::string(*from_listing.host_name(before.at(name))), name);
    }
    // The twelve long names used N up to 12. The 3 set free by longname03 is not given again, so
    // the new name gets 13.
    EXPECT_EQ(*from_listing.dos_name("longname99"), "LONGN~13");
    // 17 names, less longname03 and b.txt, plus longname99, make 16.
    EXPECT_EQ(from_listing.size(), names.size() - 1);
    Names order = in_dos_name_order(from_listing);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.size(), from_listing.size());
}

// The order is that of the DOS name's bytes, dot and extension included: "-" (2Dh) is below "."
// (2Eh), so A-VERY~1.TXT comes before A.TXT.
TEST(DosView, GoesThroughTheNamesInDosNameOrder) {
    DosView view;
    view.update(concatenated(Names{"b.txt", "c", "a.txt", "a-very-long-name.txt"}));
    EXPECT_EQ(in_dos_name_order(view), (Names{"A-VERY~1.TXT", "A.TXT", "B.TXT", "C"}));

    // From a name no longer there, on to the next one.
    view.remove("a.txt");
    // A new place, which holds nothing of an earlier walk, so the name alone has to lead to the
    // next entry although A.TXT is gone.
    DosView::Place place;
    std::optional<std::string_view> next = view.next_dos_name_after("A.TXT", place);
    ASSERT_NE(next, std::nullopt);
    EXPECT_EQ(*next, "B.TXT");
}

// Many updates and removals in a random order: the lookups, the order and the walk with a
// place must agree with what the view holds after each step.
TEST(DosView, StaysConsistentThroughManyUpdatesAndRemovals) {
    // A third of the 3000 names are long and share one basis, so hundreds of aliases compete for
    // N. The others, such as f1.txt, fit the 8.3 form as they are.
    Names pool;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "long-file-name-%d.text" : "f%d.txt", i);
        pool.push_back(name);
    }
    std::mt19937 random(2024);
    DosView view;
    std::map<std::string, std::string> given; // host name -> DOS name, while present
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Names listing;
        // Leaves out about one name in three, chosen anew each round, so later updates both forget
        // names and meet new ones.
        for (const std::string& name : pool)
            if (random() % 3 != 0) listing.push_back(name);
        view.update(concatenated(listing));
        std::map<std::string, std::string> now;
        // Being sorted, the set also gives the order expected of a walk. An insert that fails
        // below means two host names were given one DOS name.
        std::set<std::string> dos_names;
        for (const std::string& host : listing) {
            std::optional<std::string_view> dos = view.dos_name(host);
            ASSERT_TRUE(dos) << host;
            ASSERT_EQ(view.host_name(*dos), std::optional<std::string_view>(host));
            ASSERT_TRUE(dos_names.insert(std::string(*dos)).second) << *dos;
            // A name present at the end of the last round must keep its DOS name; one that was
            // removed may come back under another.
            if (auto before = given.find(host); before != given.end()) {
                ASSERT_EQ(*dos, before->second) << host;
            }
            now[host] = std::string(*dos);
        }
        ASSERT_EQ(view.size(), listing.size());

        // Remove some names while walking the order with a place: the walk still visits
        // every name, in order.
        const std::vector<std::string> all(dos_names.begin(), dos_names.end());
        std::vector<std::string> walked;
        DosView::Place place;
        std::string last;
        for (auto name = view.first_dos_name_from("", place); name;
             name = view.next_dos_name_after(last, place)) {
            // Copied before anything is removed: name only points to text of the view, and last is
            // still needed to find the next name once its entry is gone.
            last.assign(*name);
            walked.push_back(last);
            if (random() % 4 == 0) {
                // A string of its own, since remove would otherwise be passed text belonging to
                // the entry it takes out.
                std::string host(*view.host_name(last));
                view.remove(host);
                now.erase(host);
                dos_names.erase(last);
            }
        }
        // A removed name was walked before it went, so it counts here. The second walk below must
        // find just those left.
        ASSERT_EQ(walked, all);
        ASSERT_EQ(in_dos_name_order(view), Names(dos_names.begin(), dos_names.end()));
        ASSERT_EQ(view.size(), now.size());
        given = now;
    }
}

} // namespace
} // namespace tidyrun::hosted

namespace tidyrun::hosted {
namespace {

// Which host name an exact component names, and which a pattern reaches, under long names.
TEST(LongNames, ExactComponentsAndPatterns) {
    DosView view;
    view.update(
        concatenated({"page.htm", "page.html", "README.TXT", "readme.txt", "Makefile", "makefile",
                      "file.tar.gz", "a-very-long-name.txt", ".profile", "notes"}));
    // An exact spelling comes first, so readme.txt is found beside README.TXT. Without one, a
    // spelling that differs in case is enough if a single host name fits it, as for FILE.TAR.GZ.
    // An alias such as README~1.TXT reaches its host name as well.
    struct Exact {
        const char* component;
        const char* host; // "" for none
    } exact[] = {
        {"page.html", "page.html"},
        {"PAGE.HTM", "page.htm"},
        {"readme.txt", "readme.txt"},
        // Two names are it without regard to case, neither exactly: none.
        {"Readme.Txt", ""},
        {"MAKEFILE", ""},
        {"makefile", "makefile"},
        {"FILE.TAR.GZ", "file.tar.gz"},
        {"A-VERY~1.TXT", "a-very-long-name.txt"},
        {"README~1.TXT", "readme.txt"},
        // NOTES is the upper-case form of notes, not an alias.
        {"NOTES.", ""},
        {"a-very-long-name", ""},
        {"FILETA~1.GZ", "file.tar.gz"},
        {"file.tar.g", ""},
    };
    for (const Exact& row : exact) {
        SCOPED_TRACE(row.component);
        std::optional<std::string_view> host = view.reach(row.component).host;
        EXPECT_EQ(host ? std::string(*host) : "", row.host);
    }

    // The DOS name alone does not decide. *.HTM does not reach page.html, though its DOS name is
    // PAGE~1.HTM, and *.html does. m?kefile reaches Makefile, seen as MAKEFILE, but not makefile,
    // seen as MAKEFI~1. A lone * reaches the names whose DOS name has no extension, .profile
    // (PROFIL~1) among them.
    struct Pattern {
        const char* pattern;
        Names reached; // in DOS-name order
    } patterns[] = {
        {"*.HTM", {"page.htm"}},
        {"*.html", {"page.html"}},
        {"*.TXT", {"a-very-long-name.txt", "README.TXT", "readme.txt"}},
        {"*.GZ", {"file.tar.gz"}},
        {"*.tar.*", {"file.tar.gz"}},
        {"*", {"Makefile", "makefile", "notes", ".profile"}},
        {"m?kefile", {"Makefile"}},
        {"*.h?ml", {"page.html"}},
    };
    for (const Pattern& row : patterns) {
        SCOPED_TRACE(row.pattern);
        ComponentPattern pattern(row.pattern, NameRules{});
        Names reached;
        // Gives the host name that belongs to the DOS name just found, so the pattern is tried on
        // the pair. The view does not change during this walk, so *name can be passed on without a
        // copy.
        DosView::Place place;
        for (auto name = view.first_dos_name_from("", place); name;
             name = view.next_dos_name_after(*name, place))
            if (pattern.matches(view.host_name_at(place), *name))
                reached.emplace_back(view.host_name_at(place));
        EXPECT_EQ(reached, row.reached);
    }
}

// An 8.3 pattern matches a DOS name under its own upper-case form as DOS's field match
// does, whatever the case, the wildcards and the lengths of either.
TEST(LongNames, ShortPatternsMatchAsDosFieldsDo) {
    std::mt19937 random(11);
    // The length runs from 0 to longest, both included, so a part can come out empty. The few
    // letters keep matches from being rare.
    auto text = [&](const char* alphabet, std::size_t longest) {
        std::string part(random() % (longest + 1), ' ');
        for (char& c : part) c = alphabet[random() % std::strlen(alphabet)];
        return part;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string pattern = text("Ab?*", 8);
        if (pattern.empty()) pattern = "?";
        if (random() % 3 != 0) pattern += "." + text("Ab?*", 3);
        std::string name = text("ABb", 8);
        if (name.empty()) name = "A";
        if (random() % 3 != 0) name += "." + text("ABb", 3);
        name = dos_names::upper_case(name);
        SCOPED_TRACE(pattern + " against " + name);
        ComponentPattern component(pattern, NameRules{.host_reading = false});
        // Makes sure the pattern is taken as an 8.3 one, since the expected value below comes from
        // comparing DOS fields.
        ASSERT_TRUE(component.is_short());
        bool expected =
            dos_names::matches(dos_names::pattern_fields(dos_names::upper_case(pattern)),
                               dos_names::name_fields(name));
        // name stands for the host name and the DOS name alike, as for a file whose name is
        // already its own upper-case DOS form.
        ASSERT_EQ(component.matches(name, name), expected);
    }
}

} // namespace
} // namespace tidyrun::hosted

namespace tidyrun::hosted {
namespace {

TEST(DosView, VolumeShortNamesComeFirstAndAliasesGoAroundThem) {
    // The volume calls "Long Name One.txt" LONGNA~2.TXT; the view's own alias for the other
    // long name must not take that name, nor one the listing gives to no name at all.
    DosView view;
    Names hosts = {"Long Name One.txt", "long name two.txt", "short.txt", "odd.txt"};
    // The second listing runs beside the first: LONGNA~2.TXT for the first name, nothing for the
    // next two and "bad name" for odd.txt. With a blank in it that is no DOS name, so odd.txt gets
    // ODD.TXT. The length is passed because a string made from the literal alone would end at its
    // first zero byte.
    view.update_with_short_names(concatenated(hosts),
                                 std::string("LONGNA~2.TXT\0\0\0bad name\0", 25));
    EXPECT_EQ(seen(view, hosts), (Seen{{"Long Name One.txt", "LONGNA~2.TXT"},
                                       {"long name two.txt", "LONGNA~1.TXT"},
                                       {"short.txt", "SHORT.TXT"},
                                       {"odd.txt", "ODD.TXT"}}));
    EXPECT_EQ(in_dos_name_order(view),
              (Names{"LONGNA~1.TXT", "LONGNA~2.TXT", "ODD.TXT", "SHORT.TXT"}));

    // A name made later with a short name another name holds now gets an alias instead.
    view.add_with_short_names(concatenated({"long name three.txt"}),
                              std::string("LONGNA~1.TXT\0", 13));
    // N = 1 and 2 are both in use, so the name gets 3 in place of the LONGNA~1.TXT it came with.
    EXPECT_EQ(view.dos_name("long name three.txt"), "LONGNA~3.TXT");
    // REPORT~9.DOC is free, so it is kept as it comes, though an alias made by the view would have
    // begun at N = 1.
    view.add_with_short_names(concatenated({"report for 2026.doc"}),
                              std::string("REPORT~9.DOC\0", 13));
    EXPECT_EQ(view.host_name("REPORT~9.DOC"), "report for 2026.doc");
}

} // namespace
} // namespace tidyrun::hosted
