// The host file system as drive C:, in a fresh folder under /tmp that is the working
// directory for the test: what the POSIX machine alone does (aliases, links, FIFOs,
// extended attributes, identities, costs), beside the contract tests every machine passes.
#include "platform/posix/files.hpp"
#include "tests/posix/working_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tidyrun::posix {
namespace {

using Names = std::vector<std::string>;

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    return name;
}

class HostFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // "/tmp/h-XXXXXX" is a plain 8.3 name: its DOS name never depends on the folders
        // other tests make beside it.
        folder_ = std::make_unique<test::WorkingFolder>("h");
        restart();
    }

    void TearDown() override {
        files_.reset();
        folder_.reset();
    }

    /// A new layer, as a new run of the program would have.
    void restart(HostFiles::Options options = {}) {
        files_ = std::make_unique<HostFiles>(options);
        files_->set_disk_transfer_address(record_);
        std::array<char, 64> buffer{};
        ASSERT_TRUE(files_->current_directory(0, buffer).ok());
        root_ = "C:\\" + std::string(buffer.data()) + "\\";
    }

    HostFiles& files() { return *files_; }
    std::string host(const std::string& relative) const { return folder_->path() + "/" + relative; }
    std::string dos(const std::string& relative) const { return root_ + relative; }
    bool exists(const std::string& relative) const {
        struct stat status;
        return ::lstat(host(relative).c_str(), &status) == 0;
    }
    void make(const std::string& relative, const std::string& contents = "") const {
        std::ofstream(host(relative), std::ios::binary) << contents;
    }
    void make_directory(const std::string& relative) const {
        ASSERT_EQ(::mkdir(host(relative).c_str(), 0755), 0) << relative;
    }

    /// The names a search yields, in the order found.
    Names found(const std::string& specification, std::uint16_t mask = 0) {
        Names names;
        for (hosted::Checked status = files().find_first(specification.c_str(), mask); status.ok();
             status = files().find_next())
            names.push_back(record_.name);
        return names;
    }

    /// An exact name found and deleted as the core does: the match by its host name.
    hosted::Checked remove(const std::string& name) {
        hosted::Checked found = files().find_first(dos(name).c_str(), 0);
        if (!found.ok()) return found;
        std::string match =
            name.substr(0, name.rfind('\\') + 1) + std::string(files().found_name());
        return files().delete_file(dos(match).c_str());
    }

    /// Through the numbered files: the even ones found and deleted, a name beside each odd
    /// one missed; the even ones gone and the odd ones kept.
    void delete_evens_and_miss_odds(int count) {
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                ASSERT_TRUE(files().find_first(dos(numbered(i)).c_str(), 0).ok()) << i;
                ASSERT_TRUE(files().delete_file(dos(numbered(i)).c_str()).ok()) << i;
            } else {
                ASSERT_FALSE(files().find_first(dos("M" + numbered(i)).c_str(), 0).ok()) << i;
            }
        }
        EXPECT_FALSE(exists(numbered(0)));
        EXPECT_TRUE(exists(numbered(1)));
    }

    /// The DOS error of a failed call, 0 on success, 1000 + code for a critical error.
    template <class T>
    static int code_of(const hosted::Answer<T>& answer) {
        if (answer.ok()) return 0;
        const Status& status = answer.failure().status;
        if (status.is_critical()) return 1000 + status.critical_error().code;
        return status.dos_error_code();
    }

    std::string read_all(std::uint16_t handle) {
        std::string text;
        std::array<std::uint8_t, 512> buffer{};
        for (;;) {
            hosted::Answer<std::uint16_t> count = files().handles().read(handle, buffer);
            if (!count.ok() || count.value() == 0) return text;
            text.append(reinterpret_cast<const char*>(buffer.data()), count.value());
        }
    }

    FindRecord record_{};
    std::unique_ptr<test::WorkingFolder> folder_;
    std::string root_;

  private:
    std::unique_ptr<HostFiles> files_;
};

TEST_F(HostFilesTest, AliasesReachTheirHostNamesInDosNameOrder) {
    make("readme.txt", "lower");
    make("README.TXT", "upper");
    make("a-very-long-name.txt", "long");
    make(".profile");
    EXPECT_EQ(found(dos("*.*"), attribute::hidden),
              (Names{"A-VERY~1.TXT", "PROFIL~1", "README.TXT", "README~1.TXT"}));

    ASSERT_TRUE(files().delete_file(dos("README~1.TXT").c_str()).ok());
    EXPECT_FALSE(exists("readme.txt"));
    EXPECT_TRUE(exists("README.TXT"));

    hosted::Answer<std::uint16_t> handle = files().open_file(dos("A-VERY~1.TXT").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    EXPECT_GE(handle.value(), 5);
    EXPECT_EQ(read_all(handle.value()), "long");
    EXPECT_TRUE(files().handles().close(handle.value()).ok());
}

TEST_F(HostFilesTest, AnotherRunSeesTheSameNames) {
    for (const char* name : {"longname03", "longname01", "Readme.txt", "readme.txt", "x y.txt",
                             "LONGNA~2", "a.b.c", ".hidden"})
        make(name);
    // Every name: "*.*" reaches those with a dot on Linux, "*" those with no extension.
    auto every_name = [&] {
        Names all = found(dos("*.*"), attribute::hidden);
        for (const std::string& name : found(dos("*"), attribute::hidden)) all.push_back(name);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    };
    Names first = every_name();
    ASSERT_EQ(first.size(), 8u);
    restart();
    EXPECT_EQ(every_name(), first);
}

TEST_F(HostFilesTest, ANameThatAppearsLaterTakesTheNextN) {
    for (const char* name : {"longname02", "longname03", "longname04"}) make(name);
    // "*": every name without an extension, by both readings.
    EXPECT_EQ(found(dos("*")), (Names{"LONGNA~1", "LONGNA~2", "LONGNA~3"}));

    make("longname01", "new");
    EXPECT_EQ(found(dos("*")), (Names{"LONGNA~1", "LONGNA~2", "LONGNA~3", "LONGNA~4"}));
    hosted::Answer<std::uint16_t> handle = files().open_file(dos("LONGNA~4").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(read_all(handle.value()), "new");
    EXPECT_TRUE(files().handles().close(handle.value()).ok());
}

TEST_F(HostFilesTest, LinksAreSeenAsWhatTheyPointTo) {
    make("target.txt", "12345");
    make("ro.txt");
    ASSERT_EQ(::chmod(host("ro.txt").c_str(), 0444), 0);
    make_directory("realdir");
    ASSERT_EQ(::mkfifo(host("fifo").c_str(), 0644), 0);
    struct Row {
        const char* name;
        const char* link;
        const char* target;
        std::uint8_t attributes;
        std::uint32_t size;
        int delete_code; ///< 0: deleted, the link only
    };
    const Row rows[] = {
        {"a link to a file is an ordinary file", "link.txt", "target.txt", 0, 5, 0},
        {"a dangling link is an ordinary file", "dead.txt", "nowhere.txt", 0, 0, 0},
        {"a link to a read-only file is read-only", "rolink.txt", "ro.txt", attribute::read_only, 0,
         dos_error::access_denied},
        {"a link to a directory is a directory", "dirlink", "realdir", attribute::directory, 0,
         dos_error::file_not_found},
        {"a link to a device is a system entry", "devlink", "/dev/null", attribute::system, 0, 0},
        {"a link to a FIFO is a system entry", "fifolink", "fifo", attribute::system, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::symlink(row.target, host(row.link).c_str()), 0);
        std::string name = dos_names::upper_case(row.link);
        bool ordinary = (row.attributes & (attribute::directory | attribute::system)) == 0;
        EXPECT_EQ(found(dos(name)), ordinary ? Names{name} : Names{});

        ASSERT_TRUE(files().find_first(dos(name).c_str(), 0x37).ok());
        EXPECT_EQ(record_.attribute, row.attributes);
        EXPECT_EQ(record_.size, row.size);

        EXPECT_EQ(code_of(files().delete_file(dos(name).c_str())), row.delete_code);
        EXPECT_EQ(exists(row.link), row.delete_code != 0);
    }
    EXPECT_TRUE(exists("target.txt"));
    EXPECT_TRUE(exists("ro.txt"));
    EXPECT_TRUE(exists("realdir"));
    EXPECT_TRUE(exists("fifo"));
}

TEST_F(HostFilesTest, APathPassesThroughALinkedDirectory) {
    make_directory("realdir");
    make("realdir/x.txt", "through");
    ASSERT_EQ(::symlink("realdir", host("via").c_str()), 0);
    EXPECT_EQ(found(dos("VIA\\*.*")), Names{"X.TXT"});
    ASSERT_TRUE(files().delete_file(dos("VIA\\X.TXT").c_str()).ok());
    EXPECT_FALSE(exists("realdir/x.txt"));
    EXPECT_TRUE(exists("via"));
}

TEST_F(HostFilesTest, AFifoIsASystemEntryThatNothingBlocksOn) {
    ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0644), 0);
    make("plain.txt");
    // "*.*" reaches the names with a dot on Linux, "*" the one without.
    EXPECT_EQ(found(dos("*.*")), Names{"PLAIN.TXT"});
    EXPECT_EQ(found(dos("*")), Names{});
    EXPECT_EQ(found(dos("*"), attribute::system), Names{"PIPE"});

    hosted::Answer<std::uint16_t> handle = files().open_file(dos("PIPE").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    hosted::Answer<std::uint16_t> information =
        files().handles().device_information(handle.value());
    ASSERT_TRUE(information.ok());
    EXPECT_NE(information.value() & device_info::character_device, 0);
    EXPECT_TRUE(files().handles().set_device_information(handle.value(), 0x00A0).ok());
    EXPECT_NE(files().handles().device_information(handle.value()).value() & device_info::raw_mode,
              0);
    EXPECT_EQ(read_all(handle.value()), ""); // no writer: the end at once
    EXPECT_TRUE(files().handles().close(handle.value()).ok());
}

TEST_F(HostFilesTest, DosattribBitsAreAdded) {
    struct Row {
        const char* name;
        const char* file;
        const char* value;
        bool found_by_mask_0;
        std::uint8_t attributes;
        int delete_code;
    };
    const Row rows[] = {
        {"hidden", "hid.txt", "0x2", false, attribute::hidden, 0},
        {"system", "sys.txt", "0x4", false, attribute::system, 0},
        {"read-only", "ro.txt", "0x1", true, attribute::read_only, dos_error::access_denied},
        {"archive", "arc.txt", "0x20", true, attribute::archive, 0},
        {"a value not understood adds nothing", "odd.txt", "junk", true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make(row.file);
        if (::setxattr(host(row.file).c_str(), "user.DOSATTRIB", row.value,
                       std::strlen(row.value) + 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on /tmp: " << std::strerror(errno);
        std::string name = dos_names::upper_case(row.file);
        EXPECT_EQ(found(dos(name)), row.found_by_mask_0 ? Names{name} : Names{});
        ASSERT_TRUE(files().find_first(dos(name).c_str(), 0x37).ok());
        EXPECT_EQ(record_.attribute, row.attributes);
        EXPECT_EQ(code_of(files().delete_file(dos(name).c_str())), row.delete_code);
    }
}

// A name that is there but not found under the mask 0 says why it was passed over.
TEST_F(HostFilesTest, APassedOverNameSaysWhatItIs) {
    make_directory("sub");
    make(".profile");
    make("hid.txt");
    make("sys.txt");
    ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0644), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = host("sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
    bool xattrs = ::setxattr(host("hid.txt").c_str(), "user.DOSATTRIB", "0x2", 4, 0) == 0 &&
                  ::setxattr(host("sys.txt").c_str(), "user.DOSATTRIB", "0x4", 4, 0) == 0;
    struct Row {
        const char* name;
        const char* path;
        const char* reason;
        bool needs_xattrs;
    };
    const Row rows[] = {
        {"directory", "SUB", "is a directory", false},
        {"dot file by its long name", ".profile", "is a dot file", false},
        {"FIFO", "PIPE", "is a FIFO", false},
        {"socket", "SOCK", "is a socket", false},
        {"hidden by user.DOSATTRIB", "HID.TXT", "is hidden", true},
        {"system by user.DOSATTRIB", "SYS.TXT", "is a system entry", true},
        {"missing: no reason", "NONE.TXT", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needs_xattrs && !xattrs) continue; // no user extended attributes on /tmp
        EXPECT_FALSE(files().find_first(dos(row.path).c_str(), 0).ok());
        EXPECT_EQ(files().take_not_found_reason(), row.reason);
        EXPECT_EQ(files().take_not_found_reason(), "") << "said once";
    }
}

// One file's user.DOSATTRIB says nothing of the next file's: each look adds its own bits.
TEST_F(HostFilesTest, DosattribBitsStayWithTheirFile) {
    struct Row {
        const char* name;
        const char* next_value; ///< nullptr: the next file has no such attribute
        std::uint8_t next_attributes;
    };
    const Row rows[] = {
        {"then a file without the attribute", nullptr, 0},
        {"then a value not understood", "junk", 0},
        {"then another bit", "0x20", attribute::archive},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In DOS-name order the hidden file comes first, so a pattern looks at it first too.
        std::string first = "a" + std::to_string(number) + ".txt";
        std::string next = "b" + std::to_string(number) + ".txt";
        ++number;
        make(first);
        make(next);
        if (::setxattr(host(first).c_str(), "user.DOSATTRIB", "0x2", 4, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on /tmp: " << std::strerror(errno);
        if (row.next_value != nullptr)
            ASSERT_EQ(::setxattr(host(next).c_str(), "user.DOSATTRIB", row.next_value,
                                 std::strlen(row.next_value) + 1, 0),
                      0);
        std::string first_dos = dos_names::upper_case(first);
        std::string next_dos = dos_names::upper_case(next);
        restart();
        ASSERT_TRUE(files().find_first(dos(first_dos).c_str(), 0x37).ok());
        EXPECT_EQ(record_.attribute, attribute::hidden);
        ASSERT_TRUE(files().find_first(dos(next_dos).c_str(), 0x37).ok());
        EXPECT_EQ(record_.attribute, row.next_attributes) << "after an exact name";
        restart();
        EXPECT_EQ(found(dos("?" + std::to_string(number - 1) + ".TXT")), Names{next_dos})
            << "a pattern, mask 0";
        ASSERT_TRUE(files().delete_file(dos(next_dos).c_str()).ok());
        EXPECT_FALSE(exists(next));
    }
}

TEST_F(HostFilesTest, DeleteRefusesDirectoriesAndNamesNothingElse) {
    make_directory("sub");
    make("sub.txt");
    struct Row {
        const char* name;
        const char* path;
        int code;
    };
    const Row rows[] = {
        {"a directory", "SUB", dos_error::file_not_found},
        {"a pattern", "*.TXT", dos_error::file_not_found},
        {"an empty name", "", dos_error::file_not_found},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(code_of(files().delete_file(dos(row.path).c_str())), row.code);
    }
    EXPECT_TRUE(exists("sub"));
    EXPECT_TRUE(exists("sub.txt"));
}

TEST_F(HostFilesTest, PathsAreTakenAsDosTakesThem) {
    make("a.txt");
    make_directory("sub");
    std::string lower_root = root_;
    for (char& c : lower_root) c = (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    std::string slashed_root = root_;
    for (char& c : slashed_root) c = c == '\\' ? '/' : c;
    struct Row {
        const char* name;
        std::string path;
        int code;
    };
    const Row rows[] = {
        {"a full path", dos("A.TXT"), 0},
        {"a full path in lower case", lower_root + "a.txt", 0},
        {"slashes", slashed_root + "A.TXT", 0},
        {"slashes and backslashes", slashed_root + "SUB\\../A.TXT", 0},
        {"relative to the working directory", "A.TXT", 0},
        {"the drive and a relative path", "C:A.TXT", 0},
        {"dot and dot-dot", dos("SUB\\.\\..\\A.TXT"), 0},
        {"a network path", "\\\\SERVER\\SHARE\\A.TXT", dos_error::path_not_found},
        {"a network path with slashes", "//SERVER/SHARE/A.TXT", dos_error::path_not_found},
        {"another drive", "D:\\A.TXT", dos_error::path_not_found},
        {"a wildcard in a directory", dos("S*\\A.TXT"), dos_error::path_not_found},
        {"a file as a directory", dos("A.TXT\\B"), dos_error::path_not_found},
        {"dot-dot above the root", "C:\\..\\A.TXT", dos_error::path_not_found},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(code_of(files().find_first(row.path.c_str(), 0)), row.code) << row.path;
        if (row.code == 0) { EXPECT_STREQ(record_.name, "A.TXT"); }
    }
}

TEST_F(HostFilesTest, OpenTakesFilesForReadingOnly) {
    make("a.txt", "x");
    make_directory("sub");
    struct Row {
        const char* name;
        std::string path;
        std::uint8_t access_mode;
        int code;
    };
    const Row rows[] = {
        {"a directory", dos("SUB"), 0, dos_error::access_denied},
        {"write access", dos("A.TXT"), 1, 0x0C},
        {"read and write access", dos("A.TXT"), 2, 0x0C},
        {"a pattern", dos("*.TXT"), 0, dos_error::file_not_found},
        {"a missing file", dos("B.TXT"), 0, dos_error::file_not_found},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hosted::Answer<std::uint16_t> handle = files().open_file(row.path.c_str(), row.access_mode);
        EXPECT_EQ(code_of((handle)), row.code);
        EXPECT_EQ(handle.ok() ? 0 : handle.failure().extended_error, row.code);
    }

    hosted::Answer<std::uint16_t> handle = files().open_file(dos("A.TXT").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(files().handles().device_information(handle.value()).value(), 0x0042);
    EXPECT_EQ(code_of(files().handles().set_device_information(handle.value(), 0x20)), 1);
    ASSERT_TRUE(files().handles().close(handle.value()).ok());
    EXPECT_EQ(code_of((files().handles().read(handle.value(), {}))), dos_error::invalid_handle);
    EXPECT_EQ(code_of(files().handles().close(handle.value())), dos_error::invalid_handle);
    EXPECT_EQ(code_of((files().handles().device_information(1))), dos_error::invalid_handle);
}

// A disk file is read ahead in large blocks and served 512 bytes at a time as DOS reads
// it: every byte comes once, in order, across the blocks' edges, and the end reads 0.
TEST_F(HostFilesTest, AFileReadAheadGivesEveryByteOnce) {
    std::string contents;
    for (int i = 0; contents.size() < 200'000; ++i) contents += std::to_string(i) + "\r\n";
    make("long.lst", contents);
    hosted::Answer<std::uint16_t> handle = files().open_file(dos("LONG.LST").c_str(), 0);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(read_all(handle.value()), contents);
    std::array<std::uint8_t, 512> buffer{};
    hosted::Answer<std::uint16_t> after_the_end = files().handles().read(handle.value(), buffer);
    ASSERT_TRUE(after_the_end.ok());
    EXPECT_EQ(after_the_end.value(), 0);
    EXPECT_TRUE(files().handles().close(handle.value()).ok());
}

// A disk file that begins FF FE is UTF-16LE text, served as its UTF-8; a surrogate pair
// split by the edge of a read-ahead block comes whole, and an odd last byte is a zero byte,
// which makes its list line a bad name.
TEST_F(HostFilesTest, AUtf16leFileIsReadAsUtf8) {
    auto repeated = [](const std::string& unit, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += unit;
        return text;
    };
    struct Row {
        const char* name;
        std::string contents;
        std::string read;
    } rows[] = {
        {"a pair across the first block's edge",
         "\xff\xfe" + repeated(std::string("a\0", 2), 32766) +
             std::string("\x3d\xd8\x00\xde\r\0B", 7),
         std::string(32766, 'a') + "\xf0\x9f\x98\x80\r" + std::string(1, '\0')},
        {"just the mark", "\xff\xfe", ""},
        {"FF FE later is left as it is", "A\xff\xfe", "A\xff\xfe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make("wide.lst", row.contents);
        hosted::Answer<std::uint16_t> handle = files().open_file(dos("WIDE.LST").c_str(), 0);
        ASSERT_TRUE(handle.ok());
        std::string read = read_all(handle.value());
        EXPECT_EQ(read.size(), row.read.size());
        EXPECT_TRUE(read == row.read)
            << "the last bytes: "
            << read.substr(read.size() - std::min<std::size_t>(read.size(), 12));
        std::array<std::uint8_t, 512> buffer{};
        hosted::Answer<std::uint16_t> after_the_end =
            files().handles().read(handle.value(), buffer);
        ASSERT_TRUE(after_the_end.ok());
        EXPECT_EQ(after_the_end.value(), 0);
        EXPECT_TRUE(files().handles().close(handle.value()).ok());
    }
}

TEST_F(HostFilesTest, AnExactNameInTheWorkingDirectoryReadsNoDirectory) {
    make_directory("a-long-directory-name");
    make("a-long-directory-name/x.txt");
    ASSERT_EQ(::chdir(host("a-long-directory-name").c_str()), 0);
    HostFiles files;
    FindRecord record{};
    files.set_disk_transfer_address(record);
    // The long query gives the host names, which DOS names would have needed every
    // directory above read for.
    std::array<char, 260> buffer{};
    ASSERT_TRUE(files.current_directory(0, buffer).ok());
    EXPECT_EQ(std::string(buffer.data()),
              folder_->path().substr(1).replace(3, 1, "\\") + "\\a-long-directory-name");
    std::string path = "C:\\" + std::string(buffer.data()) + "\\x.txt";
    ASSERT_TRUE(files.find_first(path.c_str(), 0).ok());
    ASSERT_TRUE(files.delete_file(path.c_str()).ok());
    EXPECT_FALSE(exists("a-long-directory-name/x.txt"));
    EXPECT_EQ(files.counters().directory_reads, 0u);
}

TEST_F(HostFilesTest, AFolderThatMayBeSearchedAndWrittenButNotReadServesExactNames) {
    make_directory("d");
    make("d/a.txt");
    make("d/b.txt");
    // The way down to the folder searchable by all (the sandbox's /tmp is a private folder).
    std::string way = folder_->path();
    while (!way.empty()) {
        struct stat status;
        ASSERT_EQ(::stat(way.c_str(), &status), 0);
        if (!(status.st_mode & S_IXOTH)) ASSERT_EQ(::chmod(way.c_str(), status.st_mode | 0005), 0);
        way.resize(way.rfind('/'));
    }
    ASSERT_EQ(::chmod(host("d").c_str(), 0333), 0);
    // The permission bits bind a user, not root: as root the child becomes nobody.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        HostFiles files;
        FindRecord record{};
        files.set_disk_transfer_address(record);
        if (!files.find_first("d\\a.txt", 0).ok()) ::_exit(11);
        if (files.found_name() != "a.txt") ::_exit(12);
        if (!files.delete_file("d\\a.txt").ok()) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(host("d").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user to become; 11: not found; 12: another "
                                         "name; 13: not deleted";
    EXPECT_FALSE(exists("d/a.txt"));
    EXPECT_TRUE(exists("d/b.txt"));
}

TEST_F(HostFilesTest, CurrentDirectoryGivesDosNamesAndFailsBeyond63Characters) {
    std::string base = root_.substr(3, root_.size() - 4); // without C:\ and the last backslash
    make_directory("a-long-directory-name");
    make_directory("a-long-directory-name/sub");
    ASSERT_EQ(::chdir(host("a-long-directory-name/sub").c_str()), 0);
    restart(); // the working directory is read once, at a run's first query
    std::array<char, 64> buffer{};
    ASSERT_TRUE(files().current_directory(0, buffer).ok());
    EXPECT_EQ(std::string(buffer.data()), base + "\\A-LONG~1\\SUB");
    EXPECT_EQ(code_of(files().current_directory(4, buffer)), 15);

    // One-letter directories down to exactly 63 characters, which still fit; one more
    // does not.
    std::string deep = "a-long-directory-name/sub";
    std::string dos_path = base + "\\A-LONG~1\\SUB";
    auto go_down = [&](const std::string& name) {
        deep += "/" + name;
        dos_path += "\\" + dos_names::upper_case(name);
        make_directory(deep);
        ASSERT_EQ(::chdir(host(deep).c_str()), 0);
    };
    if ((63 - dos_path.size()) % 2 != 0) go_down("zz");
    while (dos_path.size() < 63) go_down("z");
    ASSERT_EQ(dos_path.size(), 63u);
    restart();
    ASSERT_TRUE(files().current_directory(0, buffer).ok());
    EXPECT_EQ(std::string(buffer.data()), dos_path);
    go_down("z");
    HostFiles deeper;
    EXPECT_EQ(code_of(deeper.current_directory(0, buffer)), 15);
}

TEST_F(HostFilesTest, IdentityMakesOtherNamesOfTheOpenFileKnown) {
    make("a.txt", "list");
    ASSERT_EQ(::link(host("a.txt").c_str(), host("b.txt").c_str()), 0);
    make("c.txt", "list");
    make_directory("d");
    make("d/f.txt");
    ASSERT_EQ(::symlink("d", host("e").c_str()), 0);

    hosted::Answer<std::uint16_t> list = files().open_file(dos("A.TXT").c_str(), 0);
    hosted::Answer<std::uint16_t> inner = files().open_file(dos("D\\F.TXT").c_str(), 0);
    ASSERT_TRUE(list.ok());
    ASSERT_TRUE(inner.ok());
    struct Row {
        const char* name;
        std::uint16_t handle;
        std::string path;
        bool same;
    };
    const Row rows[] = {
        {"its own name", list.value(), dos("A.TXT"), true},
        {"a hard link", list.value(), dos("B.TXT"), true},
        {"another file with the same bytes", list.value(), dos("C.TXT"), false},
        {"through a linked directory", inner.value(), dos("E\\F.TXT"), true},
        {"a name that is not there", list.value(), dos("NONE.TXT"), false},
        {"a handle that is not open", 4, dos("A.TXT"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(files().names_open_file(row.handle, row.path.c_str()), row.same);
    }
    EXPECT_TRUE(files().handles().close(list.value()).ok());
    EXPECT_TRUE(files().handles().close(inner.value()).ok());
}

// The core checks the entry a search found against the open list file, then deletes it:
// both judge it by the search's own look, as rm judges an entry by its one look; an entry
// looked at without a search gets one look, which its deletion uses.
TEST_F(HostFilesTest, TheSearchsLookIsTheOnlyOne) {
    make("list.txt", "list");
    hosted::Answer<std::uint16_t> list = files().open_file(dos("LIST.TXT").c_str(), 0);
    ASSERT_TRUE(list.ok());
    auto search = [&](const std::string& name) {
        ASSERT_TRUE(files().find_first(dos(name).c_str(), 0).ok()) << name;
    };
    HostFiles::Counters before = files().counters();

    // Found, checked and deleted by its host name, as the core names a match: one look in all.
    make("a.txt");
    search("A.TXT");
    EXPECT_EQ(files().found_name(), "a.txt");
    EXPECT_FALSE(files().names_open_file(list.value(), dos("a.txt").c_str()));
    EXPECT_EQ(code_of(files().delete_file(dos("a.txt").c_str())), 0);
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(files().counters().entry_looks, before.entry_looks + 1);

    // Read-only when the search looked: refused, however it stands now.
    make("b.txt");
    ASSERT_EQ(::chmod(host("b.txt").c_str(), 0444), 0);
    search("B.TXT");
    ASSERT_EQ(::chmod(host("b.txt").c_str(), 0644), 0);
    EXPECT_EQ(code_of(files().delete_file(dos("b.txt").c_str())), dos_error::access_denied);
    EXPECT_TRUE(exists("b.txt"));

    // Another name of the open list file when the search looked: the check knows it.
    ASSERT_EQ(::link(host("list.txt").c_str(), host("c.txt").c_str()), 0);
    search("C.TXT");
    EXPECT_TRUE(files().names_open_file(list.value(), dos("c.txt").c_str()));

    // Removed by another process after the search: not found, and out of the view.
    make("d.txt");
    search("D.TXT");
    ASSERT_EQ(::unlink(host("d.txt").c_str()), 0);
    EXPECT_EQ(code_of(files().delete_file(dos("d.txt").c_str())), dos_error::file_not_found);
    EXPECT_EQ(found(dos("D.TXT")), Names{});

    // A look stands for its own entry only: without a search, the check looks itself and
    // the deletion uses that look; a deletion with neither looks itself.
    make("e.txt");
    make("f.txt");
    search("E.TXT");
    ASSERT_EQ(::chmod(host("f.txt").c_str(), 0444), 0);
    EXPECT_FALSE(files().names_open_file(list.value(), dos("F.TXT").c_str()));
    EXPECT_EQ(code_of(files().delete_file(dos("F.TXT").c_str())), dos_error::access_denied);
    ASSERT_EQ(::chmod(host("e.txt").c_str(), 0444), 0);
    EXPECT_EQ(code_of(files().delete_file(dos("E.TXT").c_str())), dos_error::access_denied);
    EXPECT_TRUE(exists("e.txt"));
    EXPECT_TRUE(files().handles().close(list.value()).ok());
}

TEST_F(HostFilesTest, AnEntryWhosePathIsLongerThanTheKeptPathIsLookedAtAgain) {
    make("list.txt", "list");
    hosted::Answer<std::uint16_t> list = files().open_file(dos("LIST.TXT").c_str(), 0);
    ASSERT_TRUE(list.ok());
    std::string deep = "deep";
    make_directory(deep);
    // Beyond the longest directory part and the longest host name together.
    while (dos(deep).size() < 260 + 256) {
        deep += "/abcdefgh";
        make_directory(deep);
    }
    std::string dos_deep = dos(deep);
    for (char& c : dos_deep)
        if (c == '/') c = '\\';
    for (char& c : dos_deep) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Spelt as the files are, so that each costs one look.
    make(deep + "/A.TXT");
    ASSERT_EQ(::link(host("list.txt").c_str(), host(deep + "/C.TXT").c_str()), 0);

    // Its search's look is not kept: the check and the deletion look for themselves.
    HostFiles::Counters before = files().counters();
    ASSERT_TRUE(files().find_first((dos_deep + "\\A.TXT").c_str(), 0).ok());
    EXPECT_FALSE(files().names_open_file(list.value(), (dos_deep + "\\A.TXT").c_str()));
    EXPECT_EQ(code_of(files().delete_file((dos_deep + "\\A.TXT").c_str())), 0);
    EXPECT_FALSE(exists(deep + "/A.TXT"));
    EXPECT_EQ(files().counters().entry_looks, before.entry_looks + 3);

    ASSERT_TRUE(files().find_first((dos_deep + "\\C.TXT").c_str(), 0).ok());
    EXPECT_TRUE(files().names_open_file(list.value(), (dos_deep + "\\C.TXT").c_str()));
    EXPECT_TRUE(files().handles().close(list.value()).ok());
}

TEST_F(HostFilesTest, TheSearchStateLivesInTheRecord) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "x.doc", "y.doc"}) make(name);
    FindRecord texts{};
    FindRecord documents{};
    auto step = [&](FindRecord& record, const char* first) -> std::string {
        files().set_disk_transfer_address(record);
        hosted::Checked status =
            first ? files().find_first(dos(first).c_str(), 0) : files().find_next();
        return status.ok() ? std::string(record.name) : "(none)";
    };
    EXPECT_EQ(step(texts, "*.TXT"), "A.TXT");
    EXPECT_EQ(step(documents, "*.DOC"), "X.DOC");
    EXPECT_EQ(step(texts, nullptr), "B.TXT");
    EXPECT_EQ(step(documents, nullptr), "Y.DOC");
    EXPECT_EQ(step(documents, nullptr), "(none)");
    EXPECT_EQ(step(texts, nullptr), "C.TXT");
    EXPECT_EQ(step(texts, nullptr), "(none)");

    FindRecord never_searched{};
    EXPECT_EQ(step(never_searched, nullptr), "(none)");
    EXPECT_EQ(step(texts, "*.TXT"), "A.TXT"); // a new search starts again
}

TEST_F(HostFilesTest, TheFindRecordCarriesTheModificationTime) {
    const char* old_zone = std::getenv("TZ");
    std::string kept_zone = old_zone ? old_zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    make("dated.txt");
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 1;
    when.tm_mday = 29;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 31;
    timespec times[2] = {{::timegm(&when), 0}, {::timegm(&when), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host("dated.txt").c_str(), times, 0), 0);
    hosted::Checked status = files().find_first(dos("DATED.TXT").c_str(), 0);
    if (old_zone)
        ::setenv("TZ", kept_zone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(record_.time, 0x6DAF);
    EXPECT_EQ(record_.date, 0x585D);
}

// ---- Costs, counted -------------------------------------------------------------------------

/// Until the coarse clock, which file times are taken from, has passed its present tick:
/// a folder changed before this is read with a change time older than its reading's tick.
void past_the_clock_tick() {
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    tick.tv_nsec = tick.tv_nsec * 2 + 1'000'000;
    ::nanosleep(&tick, nullptr);
}

// A big folder is read once for its names, and watched before our first deletion in it:
// the misses after our deletions read it no more.
TEST_F(HostFilesTest, ExactNamesReadTheirDirectoryOnce) {
    constexpr int count = 10'000;
    for (int i = 0; i < count; ++i) make(numbered(i));
    past_the_clock_tick();
    restart();
    HostFiles::Counters before = files().counters();

    // Spelt as DOS shows them, not as the files are.
    auto spelt = [](int i) { return dos_names::upper_case(numbered(i)); };
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(files().find_first(dos(spelt(i)).c_str(), 0).ok()) << i;
        ASSERT_EQ(record_.name, spelt(i));
        ASSERT_EQ(files().found_name(), numbered(i));
    }
    EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 1);
    // One look each, and one at "F00000.TXT" as spelt, before the folder was read.
    EXPECT_EQ(files().counters().entry_looks, before.entry_looks + count + 1);

    for (int i = 0; i < count; i += 2)
        ASSERT_TRUE(files().delete_file(dos(numbered(i)).c_str()).ok()) << i;
    for (int i = 0; i < count; i += 2)
        ASSERT_FALSE(files().find_first(dos(spelt(i)).c_str(), 0).ok()) << i;
    EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 1);
    EXPECT_FALSE(exists(numbered(0)));
    EXPECT_TRUE(exists(numbered(1)));
}

// A name spelt exactly as its file is needs no folder read: its look alone finds it, through
// folders never read; the first reading then names the rest as a reading before those
// deletions would have.
TEST_F(HostFilesTest, NamesSpeltAsTheFilesAreReadNoFolder) {
    make_directory("SUB");
    for (const char* name : {"SUB/A.TXT", "SUB/B.TXT", "SUB/TWIN.TXT", "SUB/twin.txt"}) make(name);
    restart();
    HostFiles::Counters before = files().counters();
    for (const char* name : {"SUB\\A.TXT", "SUB\\TWIN.TXT"})
        EXPECT_EQ(code_of(remove(name)), 0) << name;
    EXPECT_EQ(files().counters().directory_reads, before.directory_reads);
    EXPECT_FALSE(exists("SUB/TWIN.TXT"));
    EXPECT_TRUE(exists("SUB/twin.txt"));

    // Made again by another process: listed again, it stays in the view.
    make("SUB/A.TXT");
    EXPECT_EQ(found(dos("SUB\\*.*")), (Names{"A.TXT", "B.TXT", "TWIN~1.TXT"}));
    EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 1);
    // TWIN.TXT was deleted in this run: that spelling reaches no twin of it, the only
    // name it is but for case included; nor does another spelling, since the folder had
    // two twins when the run met it. The exact name still does.
    EXPECT_EQ(code_of(remove("SUB\\TWIN.TXT")), dos_error::no_more_files);
    EXPECT_EQ(code_of(remove("SUB\\Twin.txt")), dos_error::no_more_files);
    EXPECT_TRUE(exists("SUB/twin.txt"));
    EXPECT_EQ(code_of(remove("SUB\\twin.txt")), 0);
    EXPECT_FALSE(exists("SUB/twin.txt"));
}

TEST_F(HostFilesTest, MissesAfterOurOwnDeletionsDoNotReadAgainAndAgain) {
    constexpr int count = 2'000;
    for (int i = 0; i < count; ++i) make(numbered(i));
    restart();
    HostFiles::Counters before = files().counters();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(files().delete_file(dos(numbered(i)).c_str()).ok()) << i;
        ASSERT_FALSE(files().find_first(dos(numbered(i)).c_str(), 0).ok()) << i;
    }
    EXPECT_LE(files().counters().directory_reads, before.directory_reads + 2);
}

TEST_F(HostFilesTest, ChangesMadeByOthersAreSeen) {
    make("a.txt");
    EXPECT_EQ(found(dos("A.TXT")), Names{"A.TXT"});
    HostFiles::Counters before = files().counters();
    make("b.txt");
    EXPECT_EQ(found(dos("B.TXT")), Names{"B.TXT"});
    ASSERT_EQ(::unlink(host("a.txt").c_str()), 0);
    EXPECT_EQ(found(dos("A.TXT")), Names{});
    EXPECT_EQ(found(dos("*.*")), Names{"B.TXT"});
    // Made elsewhere and moved in, or made by a pattern's time: found all the same.
    make_directory("elsewhere");
    make("elsewhere/c.txt");
    ASSERT_EQ(::rename(host("elsewhere/c.txt").c_str(), host("c.txt").c_str()), 0);
    make("d.txt");
    EXPECT_EQ(found(dos("*.TXT")), (Names{"B.TXT", "C.TXT", "D.TXT"}));
    // Read once more at the miss of B.TXT, when its watch began; never after.
    EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 1);
}

// Without a watch, the change-time rule: a folder whose change time is not older than the
// second in which its view was read is read again on a miss, so a file another process
// makes in that second, which may leave the change time as it was, is still found.
TEST_F(HostFilesTest, WithoutAWatchAFileMadeInTheSecondOfTheReadingIsFound) {
    constexpr int lookups_between_readings = 200;
    HostFiles::Options options;
    options.watch_changes = false;
    auto made_by_another_process = [&](const std::string& relative) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int fd = ::open(host(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << relative;
    };
    // A try that crosses a second is no such case: the next one is, within a second or two.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string seen = "a" + std::to_string(attempt) + ".txt";
        std::string later = "b" + std::to_string(attempt) + ".txt";
        make(seen);
        restart(options);
        timespec reading{};
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &reading), 0);
        ASSERT_EQ(found(dos(dos_names::upper_case(seen))), Names{dos_names::upper_case(seen)});
        made_by_another_process(later);
        struct stat folder {};
        ASSERT_EQ(::stat(folder_->path().c_str(), &folder), 0);
        timespec now{};
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
        if (folder.st_ctim.tv_sec != reading.tv_sec || now.tv_sec != reading.tv_sec) continue;
        // Entries that find their files, more than the bound on re-readings waits for.
        for (int hit = 0; hit < lookups_between_readings; ++hit)
            ASSERT_TRUE(files().find_first(dos(dos_names::upper_case(seen)).c_str(), 0).ok());
        // The name in another case than the file's: only the view can reach it.
        EXPECT_EQ(found(dos(dos_names::upper_case(later))), Names{dos_names::upper_case(later)});
        return;
    }
    FAIL() << "no try kept within one second";
}

// Any mix of hits and misses costs O(N): the folder is read at most twice, whether others'
// changes are learnt from a watch or from the change time alone.
TEST_F(HostFilesTest, AlternatingHitsAndMissesReadTheFolderAtMostTwice) {
    constexpr int count = 10'000;
    for (bool watch : {true, false}) {
        SCOPED_TRACE(watch ? "with a watch" : "by the change time");
        for (int i = 0; i < count; ++i) make(numbered(i));
        HostFiles::Options options;
        options.watch_changes = watch;
        restart(options);
        HostFiles::Counters before = files().counters();
        ASSERT_NO_FATAL_FAILURE(delete_evens_and_miss_odds(count));
        EXPECT_LE(files().counters().directory_reads, before.directory_reads + 2);
    }
}

/// The inotify watches this process holds, as its descriptors' records in /proc tell.
int inotify_watches() {
    int count = 0;
    DIR* records = ::opendir("/proc/self/fdinfo");
    if (records == nullptr) return -1;
    while (const dirent* entry = ::readdir(records)) {
        std::ifstream record(std::string("/proc/self/fdinfo/") + entry->d_name);
        for (std::string line; std::getline(record, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++count;
    }
    ::closedir(records);
    return count;
}

// A folder is watched only once a later need finds its change time moved: a run that needs
// each folder once, or only while nothing changes it, holds no watch, whose teardown its
// exit would wait for, and the watches there are go before the exit. What others made
// meanwhile is found all the same, the folder read once more then, and learnt from the
// watch from then on.
TEST_F(HostFilesTest, AFolderIsWatchedOnlyOnceItsChangeTimeMoved) {
    // First needed by a search, or by a name spelt as DOS shows it, not as the file is.
    for (std::string folder : {"SEARCH", "EXACT"}) {
        SCOPED_TRACE(folder);
        make_directory(folder);
        for (const char* name : {"a.txt", "b.txt", "c.log"}) make(folder + "/" + name);
        past_the_clock_tick();
        restart();
        int watches = inotify_watches();
        HostFiles::Counters before = files().counters();
        std::string in = folder + "\\";
        Names matched = found(dos(in + (folder == "SEARCH" ? "*.TXT" : "A.TXT")));
        ASSERT_EQ(matched, folder == "SEARCH" ? (Names{"A.TXT", "B.TXT"}) : Names{"A.TXT"});
        EXPECT_EQ(found(dos(in + "NONE.TXT")), Names{});
        EXPECT_EQ(inotify_watches(), watches) << "nothing changed it";
        for (const std::string& name : matched) ASSERT_EQ(code_of(remove(in + name)), 0) << name;
        EXPECT_EQ(inotify_watches(), watches);
        EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 1);

        make(folder + "/d.txt");
        EXPECT_EQ(found(dos(in + "D.TXT")), Names{"D.TXT"});
        EXPECT_EQ(inotify_watches(), watches + 1);
        EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 2);
        make(folder + "/e.txt");
        EXPECT_EQ(found(dos(in + "E.TXT")), Names{"E.TXT"});
        EXPECT_EQ(found(dos(in + "*.*")).size(), folder == "SEARCH" ? 3u : 4u);
        EXPECT_EQ(files().counters().directory_reads, before.directory_reads + 2)
            << "from the watch";

        files().calls().stop_watching();
        EXPECT_EQ(inotify_watches(), watches);
    }
}

// A big folder read unwatched is watched before our first deletion in it, while its change
// time still tells whether another process changed it since the reading: it is read again
// only then, never for our own deletions.
TEST_F(HostFilesTest, ABigFolderIsWatchedBeforeOurFirstDeletionInIt) {
    constexpr int count = 2'000; // more names than a watch's teardown is worth reading again
    for (bool changed_by_another : {false, true}) {
        SCOPED_TRACE(changed_by_another ? "changed by another since the reading" : "unchanged");
        std::string folder = changed_by_another ? "CHANGED" : "KEPT";
        make_directory(folder);
        for (int i = 0; i < count; ++i) make(folder + "/" + numbered(i));
        past_the_clock_tick();
        restart();
        int watches = inotify_watches();
        HostFiles::Counters before = files().counters();
        std::string in = folder + "\\";
        Names matched = found(dos(in + "F0000?.TXT"));
        ASSERT_EQ(matched.size(), 10u);
        EXPECT_EQ(inotify_watches(), watches);
        if (changed_by_another) make(folder + "/other.txt");
        for (const std::string& name : matched) ASSERT_EQ(code_of(remove(in + name)), 0) << name;
        EXPECT_EQ(inotify_watches(), watches + 1) << "watched at the first deletion";
        EXPECT_EQ(found(dos(in + "OTHER.TXT")).size(), changed_by_another ? 1u : 0u);
        make(folder + "/new.txt");
        EXPECT_EQ(found(dos(in + "NEW.TXT")), Names{"NEW.TXT"});
        EXPECT_EQ(found(dos(in + "F0000?.TXT")), Names{});
        EXPECT_EQ(files().counters().directory_reads,
                  before.directory_reads + (changed_by_another ? 2 : 1));
        files().calls().stop_watching();
    }
}

// Any mix of searches, hits and misses in a folder read for a search stays O(N): the
// misses after the search read it at most once more.
TEST_F(HostFilesTest, MissesAfterASearchReadTheFolderAtMostOnceMore) {
    constexpr int count = 10'000;
    for (int i = 0; i < count; ++i) make(numbered(i));
    restart();
    HostFiles::Counters before = files().counters();
    ASSERT_EQ(found(dos("F0000?.TXT")).size(), 10u);
    ASSERT_NO_FATAL_FAILURE(delete_evens_and_miss_odds(count));
    EXPECT_LE(files().counters().directory_reads, before.directory_reads + 2);
}

// The working directory is opened by itself: a list of names in it opens no folder above
// it; a path that leads above opens the folders on its way from the root, each once.
TEST_F(HostFilesTest, OnlyAPathAboveTheWorkingDirectoryOpensTheFoldersAboveIt) {
    make_directory("w");
    make("w/x.txt");
    make("y.txt");
    ASSERT_EQ(::chdir(host("w").c_str()), 0);
    std::size_t above =
        static_cast<std::size_t>(std::count(folder_->path().begin(), folder_->path().end(), '/'));
    std::string way_up = "..\\y.txt";
    struct Row {
        const char* name;
        std::string path;
        std::uint64_t opened;
    };
    const Row rows[] = {
        {"a name in the working directory", "x.txt", 1},
        {"a name in the folder above", way_up, 1 + 1 + above},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostFiles files;
        FindRecord record{};
        files.set_disk_transfer_address(record);
        ASSERT_TRUE(files.find_first(row.path.c_str(), 0).ok());
        ASSERT_TRUE(files.delete_file(row.path.c_str()).ok());
        EXPECT_EQ(files.counters().directory_opens, row.opened);
        EXPECT_EQ(files.counters().directory_reads, 0u);
    }
    EXPECT_FALSE(exists("w/x.txt"));
    EXPECT_FALSE(exists("y.txt"));
}

// The working directory, opened by itself, reached from above through a link: shown by
// the path as given, not as a name in the working directory.
TEST_F(HostFilesTest, APathThroughALinkToTheWorkingDirectoryIsShownAsGiven) {
    make_directory("w");
    make("w/x.txt");
    ASSERT_EQ(::symlink("w", host("lnk").c_str()), 0);
    ASSERT_EQ(::chdir(host("w").c_str()), 0);
    HostFiles files;
    FindRecord record{};
    files.set_disk_transfer_address(record);
    files.start_dry_run();
    ASSERT_TRUE(files.find_first("..\\lnk\\x.txt", 0).ok());
    ASSERT_TRUE(files.delete_file("..\\lnk\\x.txt").ok());
    EXPECT_EQ(files.judged_paths().take(), folder_->path() + "/lnk/x.txt");
    EXPECT_TRUE(exists("w/x.txt"));
}

// One file in each of more folders than a process may hold open: all are found and
// deleted while at most 64 directories stay open; with little room for views, the views
// dropped are read again when needed.
TEST_F(HostFilesTest, AFileInEachOfManyFolders) {
    constexpr int folders = 1'100;
    auto folder = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%04d", i);
        return std::string(name);
    };
    for (int i = 0; i < folders; ++i) make_directory(folder(i));
    struct Row {
        const char* name;
        std::size_t view_bytes;
    };
    for (const Row& row :
         {Row{"room for every view", std::size_t{32} << 20}, Row{"room for a few views", 4096}}) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < folders; ++i) {
            make(folder(i) + "/x.txt");
            make(folder(i) + "/y.txt");
        }
        HostFiles::Options options;
        options.view_bytes = row.view_bytes;
        restart(options);
        for (const char* name : {"X.TXT", "Y.TXT"})
            for (int i = 0; i < folders; ++i) {
                std::string path = dos(dos_names::upper_case(folder(i)) + "\\" + name);
                ASSERT_TRUE(files().find_first(path.c_str(), 0).ok()) << path;
                ASSERT_TRUE(files().delete_file(path.c_str()).ok()) << path;
                ASSERT_LE(files().counters().open_directories, 64u) << path;
                ASSERT_LE(files().counters().view_bytes, row.view_bytes) << path;
            }
        for (int i = 0; i < folders; ++i) {
            EXPECT_FALSE(exists(folder(i) + "/x.txt")) << i;
            EXPECT_FALSE(exists(folder(i) + "/y.txt")) << i;
        }
    }
}

// A host out of descriptors is a device failure, never "File not found".
TEST_F(HostFilesTest, RunningOutOfDescriptorsIsADeviceFailure) {
    make_directory("sub");
    make("sub/a.txt");
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    // The lowest free descriptor as the limit: every one below it is taken, so nothing
    // more can be opened.
    int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit tight = kept;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    hosted::Checked status = files().find_first(dos("SUB\\A.TXT").c_str(), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &kept), 0);
    EXPECT_TRUE(!status.ok() && status.failure().status.is_critical()) << code_of(status);
    EXPECT_TRUE(files().find_first(dos("SUB\\A.TXT").c_str(), 0).ok());
}

// A directory closed to make room and replaced meanwhile by another of the same name is
// not taken for the one it was: the name leads to the new one.
TEST_F(HostFilesTest, AReplacedDirectoryIsNotTakenForTheOldOne) {
    HostFiles::Options options;
    options.open_directories = 4;
    make_directory("old");
    make("old/a.txt");
    for (const char* other : {"p", "q", "r", "s", "t"}) make_directory(other);
    restart(options);
    ASSERT_TRUE(files().find_first(dos("OLD\\A.TXT").c_str(), 0).ok());
    for (const char* other : {"P", "Q", "R", "S", "T"})
        EXPECT_FALSE(files().find_first(dos(std::string(other) + "\\NONE").c_str(), 0).ok());
    ASSERT_EQ(::rename(host("old").c_str(), host("p/moved").c_str()), 0);
    make_directory("old");
    make("old/b.txt");
    EXPECT_EQ(found(dos("OLD\\*.*")), Names{"B.TXT"});
    EXPECT_EQ(code_of(files().delete_file(dos("OLD\\A.TXT").c_str())), dos_error::file_not_found);
    EXPECT_TRUE(exists("p/moved/a.txt"));
}

} // namespace
} // namespace tidyrun::posix

namespace tidyrun::posix {
namespace {

// The rules of names and case on Linux, through a folder's view read late, dropped and read
// again: no alias moves to another file, a deleted spelling reaches no twin, and case twins
// with none spelt as asked reach nothing and say why.
TEST_F(HostFilesTest, NamesAndCaseHoldThroughViewsReadAgain) {
    make_directory("D");
    make_directory("E");
    for (const char* name : {"D/longname1", "D/longname2", "D/longname3", "D/notes.txt",
                             "D/Notes.txt", "D/Twin.txt", "D/twin.TXT", "E/other"})
        make(name);
    HostFiles::Options options;
    options.view_bytes = 1; // every view but the one in use is dropped
    restart(options);
    // Spelt as the files are: no folder read yet.
    EXPECT_EQ(code_of(remove("D\\longname1")), 0);
    EXPECT_EQ(code_of(remove("D\\notes.txt")), 0);
    // Read late, then dropped for E and read again: LONGNA~2 is still longname2's.
    EXPECT_EQ(code_of(remove("D\\LONGNA~2")), 0);
    EXPECT_FALSE(exists("D/longname2"));
    EXPECT_EQ(found(dos("E\\*")), Names{"OTHER"});
    EXPECT_EQ(code_of(remove("D\\LONGNA~3")), 0);
    EXPECT_FALSE(exists("D/longname3"));
    // notes.txt was deleted: that spelling reaches not Notes.txt.
    EXPECT_EQ(code_of(remove("D\\notes.txt")), dos_error::no_more_files);
    EXPECT_EQ(files().take_not_found_reason(), "");
    EXPECT_TRUE(exists("D/Notes.txt"));
    EXPECT_EQ(code_of(remove("D\\TWIN.TXT")), dos_error::no_more_files);
    EXPECT_EQ(files().take_not_found_reason(),
              "2 names differ from it only in case: 'Twin.txt', 'twin.TXT'");
    EXPECT_EQ(files().take_not_found_reason(), "");
    EXPECT_EQ(code_of(remove("D\\twin.TXT")), 0);
    EXPECT_TRUE(exists("D/Twin.txt"));
}

} // namespace
} // namespace tidyrun::posix
