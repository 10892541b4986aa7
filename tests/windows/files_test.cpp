// The Windows machine's directories: others' changes are learnt, and the views' memory is
// bounded; what its file layer finds for a name, and why it finds nothing; and that the dry
// run judges a deletion as the run does it: in folders of a temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/files.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {
namespace {

class Folder {
  public:
    Folder() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned n = GetCurrentProcessId() * 100;; ++n) {
            path_ = base / ("tidyrun-directories-" + std::to_string(n));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    /// Makes a file of a relative path in UTF-8.
    void make(const std::string& relative) {
        std::filesystem::path at = path_ / wide_from_utf8(relative);
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at) << "x";
    }
    void remove(const std::string& relative) { std::filesystem::remove(path_ / relative); }
    /// The folder's host path as the directories take it apart.
    std::string text() const { return utf8_from_wide(path_.wstring()); }

  private:
    std::filesystem::path path_;
};

/// Whether an exact name (a host path "X:\A\B\NAME") is found.
bool named(WindowsFiles& files, const std::string& path) {
    FindRecord record{};
    files.set_disk_transfer_address(record);
    return files.find_first(path.c_str(), 0).ok();
}

/// The names a pattern's search finds, through its own record.
std::vector<std::string> matches(WindowsFiles& files, const std::string& pattern) {
    FindRecord record{};
    files.set_disk_transfer_address(record);
    std::vector<std::string> names;
    for (hosted::Checked found = files.find_first(pattern.c_str(), 0); found.ok();
         found = files.find_next())
        names.emplace_back(files.found_name());
    return names;
}

TEST(WindowsFiles, OthersCreationsAndRemovalsAreSeenWithoutListingPerEntry) {
    Folder folder;
    folder.make("A.TXT");
    WindowsFiles files;
    std::string at = folder.text() + "\\";
    EXPECT_TRUE(named(files, at + "A.TXT"));
    std::uint64_t listings = files.counters().directory_reads;

    // Made by another program after the listing: one look finds it, no listing again.
    folder.make("later.txt");
    EXPECT_TRUE(named(files, at + "LATER.TXT"));
    // Removed by another program: the entry's own look finds it gone.
    folder.remove("A.TXT");
    EXPECT_FALSE(named(files, at + "A.TXT"));
    EXPECT_EQ(files.counters().directory_reads, listings);

    // A pattern's search lists the directory again once others changed it, not after our
    // own deletions alone.
    folder.make("b.txt");
    EXPECT_EQ(matches(files, at + "B*.TXT"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(files.counters().directory_reads, listings + 1);
    ASSERT_TRUE(named(files, at + "B.TXT"));
    ASSERT_TRUE(files.delete_file((at + "b.txt").c_str()).ok());
    EXPECT_TRUE(matches(files, at + "B*.TXT").empty());
    EXPECT_TRUE(matches(files, at + "B*.TXT").empty());
    EXPECT_EQ(files.counters().directory_reads, listings + 1);
}

TEST(WindowsFiles, ViewsBeyondTheirMemoryAreDroppedLeastRecentlyUsedFirst) {
    Folder folder;
    for (const char* name : {"ONE\\A.TXT", "TWO\\A.TXT", "THREE\\A.TXT", "THREE\\B.TXT"})
        folder.make(name);
    // Room for about one view: each new one drops the one used least recently.
    WindowsFiles files(WindowsFiles::Options{64, 1});
    std::string one = folder.text() + "\\ONE\\";
    std::string two = folder.text() + "\\TWO\\";
    std::string three = folder.text() + "\\THREE\\";
    EXPECT_TRUE(named(files, one + "A.TXT"));
    EXPECT_TRUE(named(files, two + "A.TXT"));
    std::uint64_t listings = files.counters().directory_reads;
    EXPECT_TRUE(named(files, two + "A.TXT"));
    EXPECT_EQ(files.counters().directory_reads, listings) << "the last used keeps its view";
    EXPECT_TRUE(named(files, one + "A.TXT"));
    EXPECT_EQ(files.counters().directory_reads, listings + 1) << "the other was listed again";

    // A directory with a search under way keeps its view whatever the memory.
    FindRecord searching{};
    files.set_disk_transfer_address(searching);
    ASSERT_TRUE(files.find_first((three + "*.TXT").c_str(), 0).ok());
    EXPECT_TRUE(named(files, one + "A.TXT"));
    listings = files.counters().directory_reads;
    files.set_disk_transfer_address(searching);
    ASSERT_TRUE(files.find_next().ok());
    EXPECT_EQ(files.found_name(), "B.TXT");
    EXPECT_EQ(files.counters().directory_reads, listings);
}

TEST(WindowsFiles, ListBytesReadTwoWaysAndDeviceNamesFindWhatWindowsWould) {
    if (GetOEMCP() != 437 || GetACP() != 1252)
        GTEST_SKIP() << "the rows are for OEM 437 and ANSI 1252";
    struct Row {
        const char* name;
        std::vector<std::string> files; ///< in UTF-8
        std::string entry;              ///< the list's bytes
        std::string found;              ///< the host name found, empty for none
        std::string reason;             ///< take_not_found_reason's text
    } rows[] = {
        {"oem_reading", {"caf\xc3\xa9.txt"}, "CAF\x82.TXT", "caf\xc3\xa9.txt", ""},
        {"ansi_reading_where_oem_names_nothing",
         {"caf\xc3\xa9.txt"},
         "caf\xe9.txt",
         "caf\xc3\xa9.txt",
         ""},
        {"oem_reading_where_ansi_names_nothing",
         {"caf\xce\x98.txt"},
         "caf\xe9.txt",
         "caf\xce\x98.txt",
         ""},
        {"two_readings_two_files",
         {"caf\xc3\xa9.txt", "caf\xce\x98.txt"},
         "caf\xe9.txt",
         "",
         "in code page 437 it names 'caf\xce\x98.txt', in code page 1252 'caf\xc3\xa9.txt': "
         "two different files"},
        {"two_readings_of_a_pattern",
         {"caf\xc3\xa9.txt", "caf\xce\x98.txt"},
         "caf\xe9.tx*t",
         "",
         "in code page 437 it names 'caf\xce\x98.txt', in code page 1252 'caf\xc3\xa9.txt': "
         "two different files"},
        // A long pattern, read by its host reading alone (the DOS names here are Wine's).
        {"pattern_ansi", {"caf\xc3\xa9.txt"}, "caf\xe9.tx*t", "caf\xc3\xa9.txt", ""},
        {"pattern_oem", {"caf\xce\x98.txt"}, "caf\xe9.tx*t", "caf\xce\x98.txt", ""},
        {"device_name", {"a.txt"}, "nul.txt", "", "'nul.txt' is a device name, never a file"},
        {"trailing_dots_and_blanks", {"a.txt"}, "A.TXT. .", "a.txt", ""},
        {"no_such_name", {"a.txt"}, "b.txt", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        for (const std::string& file : row.files) folder.make(file);
        WindowsFiles files;
        FindRecord record{};
        files.set_disk_transfer_address(record);
        std::string path = folder.text() + "\\" + row.entry;
        hosted::Checked found = files.find_first(path.c_str(), 0);
        EXPECT_EQ(found.ok(), !row.found.empty());
        if (found.ok()) { EXPECT_EQ(files.found_name(), row.found); }
        EXPECT_EQ(files.take_not_found_reason(), row.reason);
    }
}

/// The DOS error of a deletion, 0 where it was done.
std::uint16_t deletion_error(WindowsFiles& files, const std::string& path) {
    hosted::Checked deleted = files.delete_file(path.c_str());
    return deleted.ok() ? 0 : deleted.failure().status.dos_error_code();
}

TEST(WindowsFiles, AFileOthersHoldOpenSharingItsDeletionIsDeletedAsTheDryRunSays) {
    Folder folder;
    folder.make("held.txt");
    std::string path = folder.text() + "\\held.txt";
    std::wstring wide = wide_from_utf8(path);
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    {
        WindowsFiles dry;
        dry.start_dry_run();
        EXPECT_EQ(deletion_error(dry, path), 0);
    }
    WindowsFiles files;
    EXPECT_EQ(deletion_error(files, path), 0);
    CloseHandle(other);
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES)
        << "gone once the other handle is closed";
}

TEST(WindowsFiles, ThisProgramsOwnFileIsRefusedByTheDryRunAsByTheRun) {
    std::wstring own(32768, L'\0');
    own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    ASSERT_FALSE(own.empty());
    std::string path = utf8_from_wide(own);
    WindowsFiles dry;
    dry.start_dry_run();
    EXPECT_EQ(deletion_error(dry, path), dos_error::access_denied);
    WindowsFiles files;
    EXPECT_EQ(deletion_error(files, path), dos_error::access_denied);
    EXPECT_NE(GetFileAttributesW(own.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace tidyrun::windows
