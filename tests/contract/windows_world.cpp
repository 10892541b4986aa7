// The Windows world: a fresh folder under the temporary folder, made the current directory
// for the test and removed afterwards, seen through the Windows machine.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/windows/machine.hpp"
#include "tests/contract/file_world.hpp"

namespace tidyrun::test {

namespace {

/// A world path ('\\' separated, upper case) as a host path under the folder: lower case,
/// which the DOS view shows in upper case.
std::filesystem::path host_path(const std::filesystem::path& folder, const std::string& path) {
    // Backslashes stay as they are, since Windows takes them as separators: SUB\X.TXT becomes
    // sub\x.txt below the folder.
    std::string host;
    for (char c : path) host.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c);
    return folder / host;
}

// The current directory belongs to the whole process, so two of these worlds must not overlap: the
// second would save the first one's folder as the place to return to.
class WindowsWorld final : public FileWorld {
  public:
    WindowsWorld() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        // create_directory returns false when the folder already exists, so the loop moves to the
        // next number until it makes one itself. Starting at the process id keeps parallel test
        // runs mostly apart.
        for (unsigned n = GetCurrentProcessId();; ++n) {
            folder_ = base / ("tidyrun-contract-" + std::to_string(n));
            if (std::filesystem::create_directory(folder_)) break;
        }
        // The old directory is saved before the change, and the machine is built after it, so it
        // starts inside the new folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        machine_ = std::make_unique<windows::WindowsMachine>("tidyrun.exe");
    }
    ~WindowsWorld() override {
        // The machine goes first, then the process leaves the folder, because Windows does not
        // remove a directory that is some process's current one.
        machine_.reset();
        std::filesystem::current_path(previous_);
        // Clears the read-only attribute that tests set, since Windows refuses to delete such
        // files.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        // With an error code, a failed removal is reported there instead of thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    Machine& machine() override { return *machine_; }

    std::string root() override {
        std::array<char, 64> buffer{};
        if (!machine_->current_directory(0, buffer).ok())
            throw std::runtime_error("the machine has no current directory");
        std::string directory(buffer.data());
        std::string drive{static_cast<char>('A' + this->drive()), ':', '\\'};
        return directory.empty() ? drive : drive + directory + "\\";
    }

    void make_file(const std::string& path, const std::string& contents) override {
        std::ofstream out(host_path(folder_, path), std::ios::binary);
        out << contents;
        if (!out) throw std::runtime_error("cannot create " + path);
    }

    void make_read_only_file(const std::string& path) override {
        make_file(path, "");
        if (!SetFileAttributesW(host_path(folder_, path).c_str(), FILE_ATTRIBUTE_READONLY))
            throw std::runtime_error("cannot make " + path + " read-only");
    }

    void make_hidden_file(const std::string& path) override {
        make_file(path, "");
        if (!SetFileAttributesW(host_path(folder_, path).c_str(), FILE_ATTRIBUTE_HIDDEN))
            throw std::runtime_error("cannot hide " + path);
    }

    void make_directory(const std::string& path) override {
        std::filesystem::create_directory(host_path(folder_, path));
    }

    bool exists(const std::string& path) override {
        return GetFileAttributesW(host_path(folder_, path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::string name() const override { return "windows"; }
    Reading reading() const override { return Reading::windows_host; }

    std::uint8_t drive() const override {
        // Setting bit 20h makes the letter lower case, so C: and c: both give 2. The folder's path
        // must begin with a drive letter.
        return static_cast<std::uint8_t>((folder_.wstring()[0] | 0x20) - L'a');
    }

    std::uint8_t missing_drive() const override {
        // Bit 0 stands for A:. The search runs from Z: down to B: and returns a number counted
        // from 1, so a free Z: gives 26.
        DWORD drives = GetLogicalDrives();
        for (std::uint8_t letter = 25; letter > 0; --letter)
            if (!(drives & (1u << letter))) return static_cast<std::uint8_t>(letter + 1);
        throw std::runtime_error("every drive letter is in use");
    }

  private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::unique_ptr<windows::WindowsMachine> machine_;
};

} // namespace

std::unique_ptr<FileWorld> make_windows_world() {
    return std::make_unique<WindowsWorld>();
}

} // namespace tidyrun::test
