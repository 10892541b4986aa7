// The Windows machine's directories: others' changes are learnt, and the views' memory is
// bounded, in folders of a temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_directories.hpp"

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
    void make(const std::string& relative) {
        std::filesystem::path at = path_ / relative;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at) << "x";
    }
    void remove(const std::string& relative) { std::filesystem::remove(path_ / relative); }
    /// The folder's host path as the directories take it apart.
    std::string text() const { return utf8_from_wide(path_.wstring()); }

  private:
    std::filesystem::path path_;
};

/// The directory of a host path "X:\A\B", entered from its drive's root.
Directory& enter(WindowsDirectories& directories, const std::string& path) {
    Directory* directory = nullptr;
    EXPECT_TRUE(directories.root(static_cast<char>(path[0] & ~0x20), directory).ok());
    std::size_t start = 3;
    for (std::size_t at = 3; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '\\') continue;
        if (at > start) {
            Directory* next = nullptr;
            EXPECT_TRUE(directories.enter(*directory, path.substr(start, at - start), next).ok())
                << path.substr(start, at - start);
            directory = next;
        }
        start = at + 1;
    }
    return *directory;
}

bool named(WindowsDirectories& directories, Directory& directory, const std::string& name) {
    std::string host_name;
    Look look;
    bool found = false;
    EXPECT_TRUE(directories.named_entry(directory, name, host_name, look, found).ok());
    return found;
}

TEST(WindowsDirectories, OthersCreationsAndRemovalsAreSeenWithoutListingPerEntry) {
    Folder folder;
    folder.make("A.TXT");
    WindowsDirectories directories;
    Directory& directory = enter(directories, folder.text());
    EXPECT_TRUE(named(directories, directory, "A.TXT"));
    std::uint64_t listings = directories.counters().listings;

    // Made by another program after the listing: one look finds it, no listing again.
    folder.make("later.txt");
    EXPECT_TRUE(named(directories, directory, "LATER.TXT"));
    // Removed by another program: the entry's own look finds it gone.
    folder.remove("A.TXT");
    EXPECT_FALSE(named(directories, directory, "A.TXT"));
    EXPECT_EQ(directories.counters().listings, listings);

    // A pattern's search lists the directory again once others changed it, not after our
    // own deletions alone.
    const hosted::DosView* view = nullptr;
    folder.make("b.txt");
    ASSERT_TRUE(directories.view(directory, true, view).ok());
    EXPECT_TRUE(view->host_name("B.TXT"));
    EXPECT_EQ(directories.counters().listings, listings + 1);
    folder.remove("b.txt");
    directories.deleted(directory, "b.txt");
    ASSERT_TRUE(directories.view(directory, true, view).ok());
    ASSERT_TRUE(directories.view(directory, true, view).ok());
    EXPECT_EQ(directories.counters().listings, listings + 1);
}

TEST(WindowsDirectories, ViewsBeyondTheirMemoryAreDroppedLeastRecentlyUsedFirst) {
    Folder folder;
    for (const char* name : {"ONE\\A.TXT", "TWO\\A.TXT", "THREE\\A.TXT"}) folder.make(name);
    // Room for about one view: each new one drops the one used least recently.
    WindowsDirectories directories(1);
    Directory& one = enter(directories, folder.text() + "\\ONE");
    Directory& two = enter(directories, folder.text() + "\\TWO");
    EXPECT_TRUE(named(directories, one, "A.TXT"));
    EXPECT_TRUE(named(directories, two, "A.TXT"));
    std::uint64_t listings = directories.counters().listings;
    EXPECT_TRUE(named(directories, two, "A.TXT"));
    EXPECT_EQ(directories.counters().listings, listings) << "the last used keeps its view";
    EXPECT_TRUE(named(directories, one, "A.TXT"));
    EXPECT_EQ(directories.counters().listings, listings + 1) << "the other was listed again";

    // A directory with a search under way keeps its view whatever the memory.
    directories.search_starts(one);
    Directory& three = enter(directories, folder.text() + "\\THREE");
    EXPECT_TRUE(named(directories, three, "A.TXT"));
    EXPECT_TRUE(one.listed);
    directories.search_ends(one);
}

} // namespace
} // namespace tidyrun::windows
