// The file services of the machine interface, written once and run on every world. Where
// the order of a search differs between machines (directory order on the simulated PC,
// DOS-name order on POSIX), a test states only what holds in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/contract/file_world.hpp"

namespace tidyrun::test {
namespace {

using Names = std::vector<std::string>;

// Holds a maker function instead of a world, so the parameter stays a small copyable value and
// SetUp can build a fresh tree for each test.
struct World {
    const char* name;
    std::unique_ptr<FileWorld> (*make)();
};

// GoogleTest finds this by argument-dependent lookup and prints the world's name in failures
// instead of the bytes of the struct.
void PrintTo(const World& world, std::ostream* out) {
    *out << world.name;
}

struct Found {
    std::string name;
    std::uint8_t attribute;
};

// Takes the list by value, so the caller's own copy keeps its order.
Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

class MachineContract : public ::testing::TestWithParam<World> {
  protected:
    // The machine delivers search results through the disk transfer address, so record_ is
    // registered here, before a test can start a search.
    void SetUp() override {
        world_ = GetParam().make();
        root_ = world_->root();
        machine().set_disk_transfer_address(record_);
    }

    Machine& machine() { return world_->machine(); }
    FileWorld& world() { return *world_; }
    std::string path(const std::string& relative) const { return root_ + relative; }

    /// Every entry a search yields, in the order found; empty when find first fails.
    std::vector<Found> search(const std::string& specification, std::uint16_t mask = 0) {
        // There is one record for the whole search, and find_next overwrites it. Each name and
        // attribute is therefore copied into the list before the search moves on.
        std::vector<Found> found;
        Status status = machine().find_first(specification.c_str(), mask);
        while (status.ok()) {
            found.push_back({record_.name, record_.attribute});
            status = machine().find_next();
        }
        return found;
    }

    // Sorting removes the machine's search order from the comparison, but duplicates stay in the
    // list, so a name yielded twice still fails a test.
    Names names_found(const std::string& specification, std::uint16_t mask = 0) {
        Names names;
        for (const Found& entry : search(specification, mask)) names.push_back(entry.name);
        return sorted(names);
    }

    // Declared before world_, so it is destroyed after it: the machine holds this address and must
    // not outlive the record.
    FindRecord record_{};

  private:
    std::unique_ptr<FileWorld> world_;
    std::string root_;
};

TEST_P(MachineContract, FindMatchesPatternsAsDosDoes) {
    for (const char* name : {"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "B.DOC", "XA.DOC", "README",
                             "NOEXT", "X.T", "X.TX", "X.TXT"})
        world().make_file(name);
    // DOS's reading on the simulated PC; on a host a match must also be one of the host's
    // reading of the name itself (none given: as on DOS).
    struct Row {
        const char* name;
        const char* pattern;
        // What the pattern finds by DOS's reading, and also on a host whose own column is left
        // unset.
        Names dos;
        // An empty optional means "the same as dos", not "finds nothing". The {} in the rows below
        // gives an empty optional; a host that should find nothing would need an explicit Names{}.
        std::optional<Names> on_linux;
        std::optional<Names> on_windows;
    };
    const Row rows[] = {
        {"star dot star finds every file (on Linux, every name with a dot)",
         "*.*",
         {"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "B.DOC", "NOEXT", "README", "X.T", "X.TX",
          "X.TXT", "XA.DOC"},
         Names{"A.TXT", "AB.TXT", "ABC.TXT", "ABCD.TXT", "B.DOC", "X.T", "X.TX", "X.TXT", "XA.DOC"},
         std::nullopt},
        {"question marks also match the padding (on Linux, one character each)",
         "A??.TXT",
         {"A.TXT", "AB.TXT", "ABC.TXT"},
         Names{"ABC.TXT"},
         std::nullopt},
        {"text after a star is ignored (on a host, read)",
         "*A.DOC",
         {"B.DOC", "XA.DOC"},
         Names{"XA.DOC"},
         Names{"XA.DOC"}},
        {"a lone star finds only names without extension", "*", {"NOEXT", "README"}, {}, {}},
        {"a question mark in the extension (on Linux, one character)",
         "X.T?",
         {"X.T", "X.TX"},
         Names{"X.TX"},
         std::nullopt},
        {"an exact name finds that file", "ABC.TXT", {"ABC.TXT"}, {}, {}},
        {"a pattern that matches nothing", "*.ZZZ", {}, {}, {}},
        {"an exact name that is not there", "NONE.TXT", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Names>& hosted =
            world().reading() == FileWorld::Reading::linux_host     ? row.on_linux
            : world().reading() == FileWorld::Reading::windows_host ? row.on_windows
                                                                    : std::nullopt;
        EXPECT_EQ(names_found(path(row.pattern)), sorted(hosted.value_or(row.dos)));
    }
}

TEST_P(MachineContract, FindFailsWithNoMoreFilesOrFileNotFoundWhenNothingMatches) {
    world().make_file("A.TXT");
    for (const char* pattern : {"*.ZZZ", "NONE.TXT"}) {
        SCOPED_TRACE(pattern);
        Status status = machine().find_first(path(pattern).c_str(), 0);
        // The kind is asserted first, so that the code is read only from a DOS error. Either of
        // the two codes passes, whichever pattern was searched.
        ASSERT_EQ(status.kind(), Status::Kind::dos_error);
        EXPECT_TRUE(status.dos_error_code() == dos_error::no_more_files ||
                    status.dos_error_code() == dos_error::file_not_found)
            << status.dos_error_code();
    }
}

TEST_P(MachineContract, FindRecordDescribesTheFile) {
    world().make_file("DATA.BIN", std::string(1000, 'x'));
    world().make_file("NOEXT", "abc");
    struct Row {
        const char* name;
        const char* file;
        std::uint32_t size;
    };
    const Row rows[] = {
        {"a name with an extension keeps its dot", "DATA.BIN", 1000},
        {"a name without extension has no dot", "NOEXT", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Overwrites the previous row's name and its zeros, so the comparison below passes only if
        // find_first writes both the name and its terminating zero.
        std::fill(std::begin(record_.name), std::end(record_.name), '#');
        ASSERT_TRUE(machine().find_first(path(row.file).c_str(), 0).ok());
        EXPECT_STREQ(record_.name, row.file);
        EXPECT_EQ(record_.size, row.size);
        // Just these three bits must be clear. Others, such as read_only, are left open here
        // because the worlds need not agree on them.
        EXPECT_EQ(
            record_.attribute & (attribute::hidden | attribute::system | attribute::directory), 0);
    }
}

TEST_P(MachineContract, MaskZeroNeverFindsHiddenFilesOrDirectories) {
    world().make_file("PLAIN.TXT");
    world().make_hidden_file("SECRET.TXT");
    // The directory is named like a file, so that it matches both *.* and *.TXT and only its
    // attribute can keep it out. All three names have a dot, which makes *.* mean the same in the
    // Linux reading.
    world().make_directory("SUB.TXT");
    EXPECT_EQ(names_found(path("*.*")), Names{"PLAIN.TXT"});
    EXPECT_EQ(names_found(path("*.TXT")), Names{"PLAIN.TXT"});
    EXPECT_EQ(names_found(path("SUB.TXT")), Names{});

    // They are there: a mask with their bits finds them.
    std::vector<Found> all = search(path("*.*"), attribute::hidden | attribute::directory);
    // The mask adds to the ordinary files instead of selecting by attribute, so PLAIN.TXT is among
    // the three. The exact count also rules out entries for . and .. when the root is really a
    // subfolder of the host.
    ASSERT_EQ(all.size(), 3u);
    auto with = [&](std::uint8_t bit) {
        return std::count_if(all.begin(), all.end(),
                             [&](const Found& entry) { return entry.attribute & bit; });
    };
    EXPECT_EQ(with(attribute::hidden), 1);
    EXPECT_EQ(with(attribute::directory), 1);
    auto directory = std::find_if(all.begin(), all.end(), [](const Found& entry) {
        return entry.attribute & attribute::directory;
    });
    EXPECT_EQ(directory->name, "SUB.TXT");
}

TEST_P(MachineContract, EmptyLastComponentFindsNothing) {
    world().make_file("A.TXT");
    world().make_directory("SUB");
    world().make_file("SUB\\B.TXT");
    // The root already ends in a backslash, so both specifications end in a separator with no name
    // after it. Both directories contain a file, so the failure cannot come from an empty
    // directory.
    for (const std::string& specification : {path(""), path("SUB\\")}) {
        SCOPED_TRACE(specification);
        EXPECT_FALSE(machine().find_first(specification.c_str(), 0).ok());
    }
}

TEST_P(MachineContract, DeleteRemovesAnOrdinaryFileOnly) {
    world().make_file("A.TXT", "gone");
    world().make_file("B.TXT", "stays");
    ASSERT_TRUE(machine().delete_file(path("A.TXT").c_str()).ok());
    EXPECT_FALSE(world().exists("A.TXT"));
    EXPECT_TRUE(world().exists("B.TXT"));
    EXPECT_EQ(names_found(path("*.*")), Names{"B.TXT"});

    // A second delete asks the machine itself, so the file must be gone from its view as well as
    // from the world's.
    Status again = machine().delete_file(path("A.TXT").c_str());
    ASSERT_EQ(again.kind(), Status::Kind::dos_error);
    EXPECT_EQ(again.dos_error_code(), dos_error::file_not_found);
}

TEST_P(MachineContract, DeleteRefusesAReadOnlyFile) {
    world().make_read_only_file("RO.TXT");
    // Mask 0 still finds a read-only file, as this attribute does not hide it. Checking the bit
    // first shows that the refusal below is about the attribute. On POSIX, unlink goes by the
    // permissions of the folder and not of the file, so the machine has to make this refusal
    // itself.
    std::vector<Found> found = search(path("RO.TXT"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].attribute & attribute::read_only);

    Status status = machine().delete_file(path("RO.TXT").c_str());
    ASSERT_EQ(status.kind(), Status::Kind::dos_error);
    EXPECT_EQ(status.dos_error_code(), dos_error::access_denied);
    EXPECT_TRUE(world().exists("RO.TXT"));
}

TEST_P(MachineContract, MissingDirectoryGivesPathNotFound) {
    // A file of the same name exists in the root, so a machine that dropped the missing directory
    // from the path would succeed and be caught.
    world().make_file("A.TXT");
    using Operation = std::function<Status(Machine&, const std::string&)>;
    const Operation find = [](Machine& m, const std::string& p) {
        return m.find_first(p.c_str(), 0);
    };
    const Operation remove = [](Machine& m, const std::string& p) {
        return m.delete_file(p.c_str());
    };
    // open_file returns an Outcome carrying a handle. Converting it to a Status gives it the same
    // signature as the other two operations, so one table can drive all three.
    const Operation open = [](Machine& m, const std::string& p) {
        return Status(m.open_file(p.c_str(), 0));
    };
    struct Row {
        const char* name;
        Operation operation;
        const char* path;
    };
    const Row rows[] = {
        {"find with a pattern", find, "NODIR\\*.*"},
        {"find of an exact name", find, "NODIR\\A.TXT"},
        {"delete", remove, "NODIR\\A.TXT"},
        {"open", open, "NODIR\\A.TXT"},
        {"a directory deeper down", find, "NODIR\\DEEPER\\*.*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Status status = row.operation(machine(), path(row.path));
        ASSERT_EQ(status.kind(), Status::Kind::dos_error);
        EXPECT_EQ(status.dos_error_code(), dos_error::path_not_found);
    }
}

// The counterpart of the missing directory: here the root exists and just the last component is
// absent, so the code must be file_not_found and not path_not_found.
TEST_P(MachineContract, MissingFileGivesFileNotFound) {
    Status removed = machine().delete_file(path("NOFILE.TXT").c_str());
    ASSERT_EQ(removed.kind(), Status::Kind::dos_error);
    EXPECT_EQ(removed.dos_error_code(), dos_error::file_not_found);
    Outcome<std::uint16_t> opened = machine().open_file(path("NOFILE.TXT").c_str(), 0);
    ASSERT_EQ(opened.kind(), Outcome<std::uint16_t>::Kind::dos_error);
    EXPECT_EQ(opened.dos_error_code(), dos_error::file_not_found);
}

TEST_P(MachineContract, OpenReadsTheFileIn512ByteReadsThenZero) {
    // The sizes lie on and around the 512-byte buffer. 512 bytes must give the counts 512, 0; 513
    // gives 512, 1, 0; and 1300 gives 512, 512, 276, 0.
    for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 1300u}) {
        SCOPED_TRACE(size);
        std::string contents;
        // 7 and 256 have no common factor, so the pattern passes through all 256 byte values
        // before it repeats. The larger files thus contain zeros, line ends and 1Ah, which a
        // text-mode read could change or stop at.
        for (std::size_t i = 0; i < size; ++i) contents.push_back(static_cast<char>(i * 7 % 256));
        std::string name = "F" + std::to_string(size) + ".BIN";
        world().make_file(name, contents);

        Outcome<std::uint16_t> handle = machine().open_file(path(name).c_str(), 0);
        ASSERT_TRUE(handle.ok());
        std::string read_back;
        std::vector<std::uint16_t> counts;
        std::array<std::uint8_t, 512> buffer{};
        for (;;) {
            Outcome<std::uint16_t> count = machine().read_file(handle.value(), buffer);
            ASSERT_TRUE(count.ok());
            counts.push_back(count.value());
            if (count.value() == 0) break;
            read_back.append(reinterpret_cast<const char*>(buffer.data()), count.value());
            // The largest file needs four reads, so this bound ends the loop if a machine never
            // reports a count of zero.
            ASSERT_LE(counts.size(), 10u);
        }
        EXPECT_EQ(read_back, contents);
        // Leaves out the last two counts, the possibly short final piece and the closing zero.
        // Adding 2 to i instead of subtracting it from the size avoids unsigned wrap-around for
        // the empty file, which has a single count.
        for (std::size_t i = 0; i + 2 < counts.size(); ++i) EXPECT_EQ(counts[i], 512u);
        EXPECT_EQ(counts.back(), 0u);
        EXPECT_TRUE(machine().close_file(handle.value()).ok());
    }
}

TEST_P(MachineContract, OpenedFileIsADiskFile) {
    world().make_file("LIST.TXT", "A.TXT\r\n");
    Outcome<std::uint16_t> handle = machine().open_file(path("LIST.TXT").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    Outcome<std::uint16_t> information = machine().device_information(handle.value());
    ASSERT_TRUE(information.ok());
    EXPECT_EQ(information.value() & device_info::character_device, 0);
    EXPECT_TRUE(machine().close_file(handle.value()).ok());
}

TEST_P(MachineContract, DeletingWhatASearchFoundDoesNotDisturbIt) {
    Names expected;
    // Thirty matches give the search many steps during which the directory shrinks under it. A
    // machine that kept a plain position in the live directory could skip names.
    for (int i = 1; i <= 30; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        world().make_file(name);
        expected.push_back(name);
    }
    world().make_file("OTHER.DOC");

    Names deleted;
    Status status = machine().find_first(path("*.TXT").c_str(), 0);
    while (status.ok()) {
        // Copied out of the record because find_next replaces its contents while the name is still
        // needed for the list.
        std::string name = record_.name;
        deleted.push_back(name);
        ASSERT_TRUE(machine().delete_file(path(name).c_str()).ok()) << name;
        ASSERT_LE(deleted.size(), expected.size());
        status = machine().find_next();
    }
    EXPECT_EQ(sorted(deleted), sorted(expected));
    // Once a search has run out, asking again must fail again and not restart it.
    EXPECT_FALSE(machine().find_next().ok());
    EXPECT_EQ(names_found(path("*.*")), Names{"OTHER.DOC"});
}

TEST_P(MachineContract, EitherSeparatorReachesASubdirectory) {
    world().make_directory("SUB");
    world().make_file("SUB\\X.TXT");
    EXPECT_EQ(names_found(path("SUB\\*.*")), Names{"X.TXT"});
    // The world's own functions take backslashes, so the file is made with one and then reached
    // through a slash by the machine, for finding and for deleting.
    EXPECT_EQ(names_found(path("SUB/X.TXT")), Names{"X.TXT"});
    ASSERT_TRUE(machine().delete_file(path("SUB/X.TXT").c_str()).ok());
    EXPECT_FALSE(world().exists("SUB\\X.TXT"));
}

TEST_P(MachineContract, TheTreesDriveExistsAndAMissingOneDoesNot) {
    Outcome<std::uint8_t> drive = machine().current_drive();
    ASSERT_TRUE(drive.ok());
    EXPECT_EQ(drive.value(), world().drive());
    // current_drive counts from 0 for A: but disk_free_space counts from 1, hence the added 1: C:
    // is 2 in the first and 3 in the second. missing_drive already counts from 1. A missing drive
    // is no error Status; the call succeeds with the value 0xFFFF.
    Outcome<std::uint16_t> own = machine().disk_free_space(world().drive() + 1);
    ASSERT_TRUE(own.ok());
    EXPECT_NE(own.value(), 0xFFFF);
    Outcome<std::uint16_t> missing = machine().disk_free_space(world().missing_drive());
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), 0xFFFF);
}

// Supplies the suffix of the test names in place of an index. GoogleTest accepts only letters,
// digits and underscores here, and the names must differ within the suite.
std::string world_name(const ::testing::TestParamInfo<World>& info) {
    return info.param.name;
}

#ifdef _WIN32
// make_windows_world is referred to in this branch alone, so a build for another system does not
// need its definition to link.
INSTANTIATE_TEST_SUITE_P(Worlds, MachineContract,
                         ::testing::Values(World{"sim", make_sim_world},
                                           World{"windows", make_windows_world}),
                         world_name);
#else
INSTANTIATE_TEST_SUITE_P(Worlds, MachineContract,
                         ::testing::Values(World{"sim", make_sim_world},
                                           World{"posix", make_posix_world}),
                         world_name);
#endif

} // namespace
} // namespace tidyrun::test
