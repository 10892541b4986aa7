// A machine with a file tree that a contract test can set up: the simulated PC, or the
// POSIX or Windows machine over a fresh temporary folder. Each contract test is written once and
// runs on every world.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.hpp"

namespace tidyrun::test {

class FileWorld {
  public:
    virtual ~FileWorld() = default;

    /// The machine, with its current directory at the root of the world's tree.
    virtual Machine& machine() = 0;
    /// The DOS path of the tree's root as the machine names it, ending in a backslash
    /// (for example C:\ on the sim, C:\TMP\CONTRA~1\ on POSIX).
    virtual std::string root() = 0;

    /// Creates a file at a path relative to the root ('\' separated, upper-case 8.3 names).
    virtual void make_file(const std::string& path, const std::string& contents = "") = 0;
    /// The same as read-only (DOS attribute 01h; on POSIX the owner-write bit clear).
    virtual void make_read_only_file(const std::string& path) = 0;
    /// A hidden file: one that no search with attribute mask 0 finds. On POSIX it is a dot
    /// name, so the path names it without its dot.
    virtual void make_hidden_file(const std::string& path) = 0;
    virtual void make_directory(const std::string& path) = 0;
    /// Whether the file or directory at that path still exists.
    virtual bool exists(const std::string& path) = 0;
    virtual std::string name() const = 0;
    /// How the machine reads a pattern: DOS's fields alone (the simulated PC), or both
    /// ways with the host reading of Linux or of Windows.
    enum class Reading { dos, linux_host, windows_host };
    virtual Reading reading() const { return Reading::dos; }
    /// The drive the tree is on (0 for A:), and one that does not exist (1 for A:).
    virtual std::uint8_t drive() const { return drive_c; }
    virtual std::uint8_t missing_drive() const { return 26; }
};

/// The worlds the contract tests run on; each test gets a fresh one.
std::unique_ptr<FileWorld> make_sim_world();
std::unique_ptr<FileWorld> make_posix_world();
std::unique_ptr<FileWorld> make_windows_world();

} // namespace tidyrun::test
