// Pattern deletion and the presence query on the simulated PC.
#include "support/pattern_deletion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_machine.hpp"
#include "support/conditions.hpp"
#include "support/list_input.hpp"
#include "support/presence.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;
using Names = std::vector<std::string>;

// A simulated PC with the parts under test wired to it. Members are initialised in the order they
// are declared, so machine, storage, strings and channels must stay ahead of the parts built from
// them. input and deletion are given the same channels, which is how a list opened through one can
// be refused by the other.
struct Disk {
    explicit Disk(SimMachine::Config config = {})
        : machine(config), host(machine), storage(64 * 1024), strings(storage), channels(machine),
          input(machine, host, strings, channels), deletion(machine, host, strings, channels),
          presence(machine, host, strings) {
        // C:\OLD in directory order; the current directory is C:\OLD.
        for (const char* name : {"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "X.T", "X.TX", "X.TXT",
                                 "NOEXT", "B.DOC", "AB.DOC"})
            machine.files.add_file(std::string("C:\\OLD\\") + name, name);
        machine.files.add_file("C:\\OLD\\HIDDEN.TXT", "", attribute::hidden);
        machine.files.add_file("C:\\OLD\\SYSTEM.TXT", "", attribute::system);
        // A folder named like a text file, so that patterns such as *.TXT match its name and only
        // its attribute keeps it from being taken for a file.
        machine.files.add_directory("C:\\OLD\\SUB.TXT");
        machine.files.add_file("C:\\OLD\\SUB.TXT\\INNER.TXT");
        machine.files.set_current_directory('C', "OLD");
    }
    // Returns 0 for success and otherwise the condition's number, so the tables can hold both in
    // one field.
    std::uint8_t remove(const std::string& specification) {
        Completion done = deletion.delete_matching(std::string_view(specification));
        return done ? 0 : done.failure().condition;
    }
    // Lists C:\OLD itself, in directory order and with hidden files and folders, but not what is
    // inside SUB.TXT.
    Names left() const { return machine.files.names_in("C:\\OLD"); }

    SimMachine machine;
    Host host;
    std::vector<std::uint8_t> storage;
    StringSpace strings;
    Channels channels;
    ListInput input;
    PatternDeletion deletion;
    PresenceQuery presence;
};

// The contents of C:\OLD as the constructor of Disk makes them. The vectors are compared in order,
// so a file added there must be added here in the same place.
const Names everything{"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT",   "X.T",        "X.TX",   "X.TXT",
                       "NOEXT", "B.DOC",  "AB.DOC",  "HIDDEN.TXT", "SYSTEM.TXT", "SUB.TXT"};

// Works on its own copy of names and keeps the order of the rest, so the result can be compared
// directly with left(). An empty gone gives the list back unchanged.
Names without(Names names, const Names& gone) {
    for (const std::string& name : gone) std::erase(names, name);
    return names;
}

TEST(DeleteMatching, WhatAPatternDeletes) {
    struct Row {
        const char* name;
        std::string specification;
        std::uint8_t condition;
        Names deleted;
    } rows[] = {
        {"exact name", "A.TXT", 0, {"A.TXT"}},
        {"lower case", "c:\\old\\a.txt", 0, {"A.TXT"}},
        {"trailing blanks", "A.TXT   ", 0, {"A.TXT"}},
        {"? matches the padding too", "A??.TXT", 0, {"A.TXT", "AB.TXT", "ABC.TXT"}},
        {"star in the extension", "X.T?", 0, {"X.T", "X.TX"}},
        {"star alone takes names without extension", "*", 0, {"NOEXT"}},
        {"*A.DOC acts as *.DOC", "*A.DOC", 0, {"B.DOC", "AB.DOC"}},
        {"*.* never hidden, system or directories",
         "*.*",
         0,
         {"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "X.T", "X.TX", "X.TXT", "NOEXT", "B.DOC",
          "AB.DOC"}},
        {"nothing matches", "NONE.TXT", condition::file_not_found, {}},
        {"only a hidden file matches", "H*.TXT", condition::file_not_found, {}},
        {"a directory never matches", "SUB.TXT", condition::file_not_found, {}},
        {"trailing separator deletes nothing inside",
         "C:\\OLD\\SUB.TXT\\",
         condition::file_not_found,
         {}},
        {"empty specification", "", condition::file_not_found, {}},
        {"blanks only", "   ", condition::file_not_found, {}},
        {"missing directory", "C:\\NOPE\\*.*", condition::file_not_found, {}},
        {"long name shaped to 8.3", "ABCDEFGHIJ", condition::file_not_found, {}},
        {"long name with its own dot", "LONGFILENAME.TXT", condition::bad_file_name, {}},
        {"bad character", "A+B.TXT", condition::bad_file_name, {}},
        {"no such drive", "Q:\\A.TXT", condition::device_unavailable, {}},
        {"relative path below", "SUB.TXT\\INNER.TXT", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new disk, because the deletions of one would be missing in the next.
        Disk disk;
        EXPECT_EQ(disk.remove(row.specification), row.condition);
        EXPECT_EQ(disk.left(), without(everything, row.deleted));
    }
    // The last row of the table can show only that C:\OLD is unchanged, as left() does not look
    // inside SUB.TXT. Here the file in the subfolder is checked itself.
    Disk disk;
    EXPECT_EQ(disk.remove("SUB.TXT\\INNER.TXT"), 0);
    EXPECT_FALSE(disk.machine.files.exists("C:\\OLD\\SUB.TXT\\INNER.TXT"));
}

TEST(DeleteMatching, StopsAtTheFirstFailureAndKeepsWhatWasDeleted) {
    struct Row {
        const char* name;
        sim::Service service;
        unsigned nth_call;
        Status failure;
        std::uint8_t condition;
        Names deleted;
    } rows[] = {
        {"access denied on the third",
         sim::Service::delete_file,
         3,
         sim::dos_failure(5),
         75,
         {"A.TXT", "AB.TXT"}},
        {"other error on the second",
         sim::Service::delete_file,
         2,
         sim::dos_failure(2),
         53,
         {"A.TXT"}},
        {"write-protected", sim::Service::delete_file, 1, sim::critical(0x00), 70, {}},
        {"not ready while searching on",
         sim::Service::find_next,
         2,
         sim::critical(0x02),
         71,
         {"A.TXT", "AB.TXT"}},
        {"find first fails for any reason",
         sim::Service::find_first,
         1,
         sim::dos_failure(3),
         53,
         {}},
        {"find next failing ends normally",
         sim::Service::find_next,
         1,
         sim::dos_failure(0x12),
         0,
         {"A.TXT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Disk disk;
        disk.machine.fail(row.service, row.nth_call, row.failure);
        EXPECT_EQ(disk.remove("A??.TXT"), row.condition);
        EXPECT_EQ(disk.left(), without(everything, row.deleted));
    }
}

TEST(DeleteMatching, UnderLongNamesAnExactNameSearchesNoFurther) {
    // Only where the machine's long names are followed is a last component known to hold no
    // wildcard, so that its one match ends the deletion; a pattern searches on to its end.
    for (bool long_names : {false, true}) {
        SCOPED_TRACE(long_names ? "long names" : "DOS names");
        SimMachine::Config config;
        config.long_names = long_names;
        Disk disk(config);
        EXPECT_EQ(disk.remove("AB.TXT"), 0);
        // Under DOS names one more search is made after AB.TXT, and it finds nothing.
        EXPECT_EQ(disk.machine.calls(sim::Service::find_next), long_names ? 0u : 1u);
        EXPECT_EQ(disk.remove("A?.DOC"), 0);
        // The calls add up over both deletions: the pattern adds one search in either case, giving
        // 0 + 1 or 1 + 1.
        EXPECT_EQ(disk.machine.calls(sim::Service::find_next), long_names ? 1u : 2u);
        EXPECT_EQ(disk.left(), without(everything, {"AB.TXT", "AB.DOC"}));
    }
}

TEST(DeleteMatching, ReadOnlyFilePartWayThroughAPattern) {
    Disk disk;
    // Adding the name again makes the existing file read-only in its old place, second among the
    // matches, so A.TXT is deleted before the failure and ABC.TXT is not reached.
    disk.machine.files.add_file("C:\\OLD\\AB.TXT", "", attribute::read_only);
    EXPECT_EQ(disk.remove("A??.TXT"), condition::path_file_access_error);
    EXPECT_EQ(disk.left(), without(everything, {"A.TXT"}));
}

// The rows spell one file in many ways, and each must be recognised as the list that is open, with
// the condition file_already_open and the file still there. Comparing the specification as text
// would miss nearly all of them.
TEST(DeleteMatching, NeverTheOpenListFile) {
    struct Row {
        const char* name;
        std::string specification;
        // Selects how the spelling is resolved: the default 6 has a canonical name to ask for, 2
        // has not.
        std::uint8_t dos_major = 6;
        bool second_mount = false;
    } rows[] = {
        {"plain", "C:\\OLD\\FILELIST"},
        {"relative", "FILELIST"},
        {"slashes", "C:/OLD/FILELIST"},
        {"a run of separators", "C:\\OLD\\\\FILELIST"},
        {"through the parent", "C:\\OLD\\SUB.TXT\\..\\FILELIST"},
        // Spellings DOS resolves to the list file: its canonical name says so.
        {"a folder's trailing dot", "C:\\OLD.\\FILELIST"},
        {"a folder's trailing blank", "C:\\OLD \\FILELIST"},
        {"a pattern through a folder's trailing dot", "..\\OLD.\\FILELIS?"},
        {"a second mount of the drive", "E:\\OLD\\FILELIST", 6, true},
        {"a run of leading separators, on the current drive", "//////\\OLD\\FILELIST"},
        // DOS 2 has no canonical name: the trailing dots and blanks are dropped as DOS drops
        // them.
        {"DOS 2: a folder's trailing dot", "C:\\OLD.\\FILELIST", 2},
        {"DOS 2: a folder's trailing blank", "C:\\OLD \\FILELIST", 2},
        {"DOS 2: two leading separators reach the current drive", "\\\\OLD\\FILELIST", 2},
        {"DOS 2: a run of leading separators", "\\\\\\\\OLD\\\\FILELIST", 2},
        {"DOS 2: leading slashes", "//OLD/FILELIST", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine::Config config;
        config.version = DosVersion{row.dos_major, 0};
        Disk disk(config);
        disk.machine.files.drive_e_mounts_c = row.second_mount;
        disk.machine.files.add_file("C:\\OLD\\FILELIST", "P\r\n");
        // Opening the list is what protects it. If this failed, the deletion below would be an
        // ordinary one, so the test must not go on.
        ASSERT_TRUE(disk.input.open_input("FILELIST", 1));
        EXPECT_EQ(disk.remove(row.specification), condition::file_already_open);
        EXPECT_TRUE(disk.machine.files.exists("C:\\OLD\\FILELIST"));
    }
    // *.* deletes what the search returns before the list file, then stops there.
    Disk disk;
    disk.machine.files.add_file("C:\\OLD\\FILELIST", "P\r\n");
    disk.machine.files.add_file("C:\\OLD\\LAST.TXT");
    ASSERT_TRUE(disk.input.open_input("FILELIST", 1));
    EXPECT_EQ(disk.remove("*.*"), condition::file_already_open);
    // The ordinary files of the constructor come before FILELIST in the directory and are gone;
    // LAST.TXT comes after it and stays. The inner parentheses keep the macro from taking the
    // commas of the braces as separate arguments.
    EXPECT_EQ(disk.left(), (Names{"HIDDEN.TXT", "SYSTEM.TXT", "SUB.TXT", "FILELIST", "LAST.TXT"}));
}

TEST(DeleteMatching, DisketteDrive) {
    struct Row {
        const char* name;
        bool not_ready;
        bool write_protected;
        std::uint8_t condition;
        // The number of disk resets the deletion has to cause: one for a write-protected diskette,
        // none when the drive is not ready or the deletion succeeds.
        unsigned disk_resets;
    } rows[] = {
        {"no diskette", true, false, condition::disk_not_ready, 0},
        {"write-protected, after a disk reset", false, true, condition::permission_denied, 1},
        {"ready", false, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Disk disk;
        disk.machine.files.add_file("A:\\DATA.TXT");
        disk.machine.files.drive_a_not_ready = row.not_ready;
        disk.machine.files.drive_a_write_protected = row.write_protected;
        EXPECT_EQ(disk.remove("A:\\DATA.TXT"), row.condition);
        EXPECT_EQ(disk.machine.disk_resets, row.disk_resets);
        // The file must be there exactly when a condition was reported.
        EXPECT_EQ(disk.machine.files.exists("A:\\DATA.TXT"), row.condition != 0);
    }
}

// Unlike a deletion, the query treats finding nothing as a success with an empty string; only a
// bad name or a drive that fails gives a condition. An empty specification differs as well: here
// it answers with the first file of the current directory, where a deletion reports that no file
// was found.
TEST(FirstMatch, Answers) {
    struct Row {
        const char* name;
        std::string specification;
        std::uint8_t condition;
        std::string found;
    } rows[] = {
        {"ordinary file", "A.TXT", 0, "A.TXT"},
        {"name without extension has no dot", "NOEXT", 0, "NOEXT"},
        {"wildcards: the first in search order", "X.*", 0, "X.T"},
        {"empty: the first file of the current directory", "", 0, "A.TXT"},
        {"trailing separator: the first file there", "C:\\OLD\\SUB.TXT\\", 0, "INNER.TXT"},
        {"empty directory", "C:\\EMPTY\\", 0, ""},
        {"hidden file", "HIDDEN.TXT", 0, ""},
        {"system file", "SYSTEM.TXT", 0, ""},
        {"directory", "SUB.TXT", 0, ""},
        {"no match", "FILELIST", 0, ""},
        {"bad name", "A,B", condition::bad_file_name, ""},
        {"no such drive", "Q:X", condition::device_unavailable, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Disk disk;
        disk.machine.files.add_directory("C:\\EMPTY");
        Result<String> found = disk.presence.first_match(std::string_view(row.specification));
        // Rows that expect a condition end here, because the value below exists only for a
        // success.
        if (row.condition != 0) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.failure().condition, row.condition);
            continue;
        }
        ASSERT_TRUE(found);
        // The result is a String of the disk's string space, so its bytes are fetched from the
        // same strings that the query was built with.
        auto bytes = disk.strings.bytes(found.value());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.found);
    }
    // A current drive that is not ready must come back as a condition, not as the empty string
    // that would mean the file is missing.
    Disk disk;
    disk.machine.files.set_current_drive('A');
    disk.machine.files.drive_a_not_ready = true;
    Result<String> found = disk.presence.first_match("FILELIST");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.failure().condition, condition::disk_not_ready);
}

} // namespace
} // namespace tidyrun
