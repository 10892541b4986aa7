// The POSIX world: a fresh folder under /tmp, made the working directory for the test and
// removed afterwards, seen through the host file layer of the POSIX machine.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/posix/host_files.hpp"
#include "tests/contract/file_world.hpp"
#include "tests/posix/working_folder.hpp"

namespace tidyrun::test {

namespace {

/// A machine whose file services are the host file layer and whose other services do
/// nothing: the contract tests use the file services alone.
class HostFilesMachine final : public Machine {
  public:
    posix::HostFiles files;

    DosVersion dos_version() override { return DosVersion{5, 0}; }
    Outcome<std::uint8_t> current_drive() override { return files.current_drive(); }
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) override {
        return files.disk_free_space(drive);
    }
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) override {
        return files.current_directory(drive, buffer);
    }
    void set_disk_transfer_address(FindRecord& record) override {
        files.set_disk_transfer_address(record);
    }
    Status find_first(const char* specification, std::uint16_t attributes) override {
        return files.find_first(specification, attributes);
    }
    Status find_next() override { return files.find_next(); }
    Status delete_file(const char* path) override { return files.delete_file(path); }
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) override {
        return files.open_file(path, access_mode);
    }
    Outcome<std::uint16_t> read_file(std::uint16_t handle,
                                     std::span<std::uint8_t> buffer) override {
        return files.read_file(handle, buffer);
    }
    Outcome<std::uint16_t> write_file(std::uint16_t, std::span<const std::uint8_t>) override {
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    }
    Status close_file(std::uint16_t handle) override { return files.close_file(handle); }
    Outcome<std::uint16_t> device_information(std::uint16_t handle) override {
        return files.device_information(handle);
    }
    Status set_device_information(std::uint16_t handle, std::uint16_t information) override {
        return files.set_device_information(handle, information);
    }
    bool names_open_file(std::uint16_t handle, const char* path) override {
        return files.names_open_file(handle, path);
    }
    std::uint16_t extended_error() override { return files.extended_error(); }

    Status direct_console_output(std::uint8_t) override { return success; }
    Outcome<std::uint8_t> flush_and_wait_for_key() override { return std::uint8_t{0}; }
    void flush_keyboard() override {}
    std::uint8_t break_checking() override { return 0; }
    void set_break_checking(std::uint8_t) override {}
    FarPointer interrupt_vector(std::uint8_t) override { return {}; }
    void set_interrupt_vector(std::uint8_t, FarPointer) override {}
    FarPointer handler_address(Handler) override { return {}; }
    void disk_reset() override {}
    [[noreturn]] void terminate(std::uint8_t) override {
        throw std::logic_error("the contract tests never end a program");
    }
    VideoMode video_mode() override { return {}; }
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override { return preset_dl; }
    CursorState cursor(std::uint8_t) override { return {}; }
    Adapter adapter() override { return Adapter::terminal; }
    void set_video_mode(std::uint8_t) override {}
    void select_page(std::uint8_t) override {}
    void set_cursor_shape(std::uint16_t) override {}
    void set_cursor_position(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void scroll_up(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                   std::uint8_t) override {}
    void set_border(std::uint8_t) override {}
    void store_cells(std::uint8_t, std::uint8_t, std::uint8_t, std::span<const Cell>) override {}
    void set_cursor_variable(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    std::span<const std::uint8_t> command_tail() override { return {}; }
    std::span<std::uint8_t> string_storage() override { return {}; }
    CodeAddress code_address(const void*, std::uint32_t line) override {
        return CodeAddress{0, static_cast<std::uint16_t>(line)};
    }
};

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
    PosixWorld() : folder_("tidyrun-contract"), machine_(std::make_unique<HostFilesMachine>()) {}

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

  private:
    std::string at(const std::string& path) const { return folder_.path() + "/" + host_path(path); }

    test::WorkingFolder folder_; // made before the machine and gone after it
    std::unique_ptr<HostFilesMachine> machine_;
};

} // namespace

std::unique_ptr<FileWorld> make_posix_world() {
    return std::make_unique<PosixWorld>();
}

} // namespace tidyrun::test
