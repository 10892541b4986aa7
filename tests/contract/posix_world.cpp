// The POSIX world: a fresh folder under /tmp, made the working directory for the test and
// removed afterwards, seen through the POSIX machine.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/posix/machine.hpp"
#include "tests/contract/file_world.hpp"
#include "tests/posix/working_folder.hpp"

namespace tidyrun::test {

namespace {

/// The POSIX machine itself, as tidyrun builds it from a command line without arguments.
std::unique_ptr<posix::PosixMachine> make_machine() {
    static char name[] = "tidyrun";
    static char* argv[] = {name, nullptr};
    return std::make_unique<posix::PosixMachine>(1, argv);
}

/// A world path ('\' separated, upper case) as a host path under the folder: lower case,
/// as Linux users name their files, which the DOS view shows in upper case.
std::string host_path(const std::string& path) {
    std::string host;
    for (char c : path) host.push_back(c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? c + 0x20 : c);
    return host;
}

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out) throw std::runtime_error("cannot create " + path);
}

class PosixWorld final : public FileWorld {
  public:
    PosixWorld() : folder_("tidyrun-contract"), machine_(make_machine()) {}

    Machine& machine() override { return *machine_; }

    std::string root() override {
        std::array<char, 64> buffer{};
        if (!machine_->current_directory(0, buffer).ok())
            throw std::runtime_error("the machine has no current directory");
        std::string directory(buffer.data());
        return directory.empty() ? "C:\\" : "C:\\" + directory + "\\";
    }

    void make_file(const std::string& path, const std::string& contents) override {
        write_file(at(path), contents);
    }

    void make_read_only_file(const std::string& path) override {
        write_file(at(path), "");
        if (::chmod(at(path).c_str(), 0444) != 0) throw std::runtime_error("chmod failed");
    }

    void make_hidden_file(const std::string& path) override {
        std::string host = host_path(path);
        std::size_t slash = host.rfind('/');
        host.insert(slash == std::string::npos ? 0 : slash + 1, ".");
        write_file(folder_.path() + "/" + host, "");
    }

    void make_directory(const std::string& path) override {
        if (::mkdir(at(path).c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
    }

    bool exists(const std::string& path) override {
        struct stat status;
        return ::lstat(at(path).c_str(), &status) == 0;
    }

    std::string name() const override { return "posix"; }
    Reading reading() const override { return Reading::linux_host; }

  private:
    std::string at(const std::string& path) const { return folder_.path() + "/" + host_path(path); }

    test::WorkingFolder folder_; // made before the machine and gone after it
    std::unique_ptr<posix::PosixMachine> machine_;
};

} // namespace

std::unique_ptr<FileWorld> make_posix_world() {
    return std::make_unique<PosixWorld>();
}

} // namespace tidyrun::test
