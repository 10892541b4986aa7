// The floor of a deletion run on Linux: for each name in a list file, the calls that
// deleting an exact name with its DOS attributes cannot do without (fstatat for the
// attributes, getxattrat for user.DOSATTRIB, unlinkat), and a report gathered 64 KiB at a
// time. bench/scale.py times tidyrun against it. Each option adds one kind of call, so
// that the benchmark can show what each costs.
//
//   tidyrun_floor [OPTION...] LIST
//
// LIST holds one name a line (LF or CR LF), each deleted in the working directory through
// a descriptor of it. The report on standard output has "Deleted:  NAME" or
// "File not found:  NAME" for each name, CR LF ended. Exit code 0 when every name found
// was deleted, 1 when one could not be, 2 on a usage or set-up failure. It is built on
// its own, with no library of the project, so that it stays a floor.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Options {
    bool xattr = true;
    bool write_per_line = false;
    bool fstat_directory = false;
    bool getcwd = false;
    bool second_fstatat = false;
    const char* list = nullptr;
};

constexpr std::string_view usage =
    "usage: tidyrun_floor [--no-xattr] [--write-per-line] [--fstat-directory] [--getcwd]\n"
    "                     [--second-fstatat] LIST\n";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tidyrun_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(2);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--no-xattr")
            options.xattr = false;
        else if (argument == "--write-per-line")
            options.write_per_line = true;
        else if (argument == "--fstat-directory")
            options.fstat_directory = true;
        else if (argument == "--getcwd")
            options.getcwd = true;
        else if (argument == "--second-fstatat")
            options.second_fstatat = true;
        else if (argument.starts_with("-") || options.list)
            return false;
        else
            options.list = argv[i];
    }
    return options.list != nullptr;
}

/// getxattrat(2) (Linux 6.13 on), as the host file layer calls it: the attribute of a
/// name relative to a directory descriptor, links followed.
ssize_t read_xattr_at(int directory_fd, const char* name, const char* attribute, void* value,
                      std::size_t size) {
#if defined(__NR_getxattrat)
    constexpr long getxattrat_number = __NR_getxattrat;
#else
    constexpr long getxattrat_number = 464; // the same on every architecture that has it
#endif
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    return ::syscall(getxattrat_number, directory_fd, name, 0, attribute, &arguments,
                     sizeof arguments);
}

void write_all(const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

/// The report: lines gathered in 64 KiB and written when the next does not fit and at the
/// end, or each line at once.
class Report {
  public:
    explicit Report(bool write_per_line) : write_per_line_(write_per_line) {}

    void line(std::string_view head, std::string_view name) {
        std::size_t size = head.size() + name.size() + 2;
        if (used_ + size > sizeof buffer_) flush();
        if (size > sizeof buffer_) fail("report line");
        std::memcpy(buffer_ + used_, head.data(), head.size());
        std::memcpy(buffer_ + used_ + head.size(), name.data(), name.size());
        std::memcpy(buffer_ + used_ + head.size() + name.size(), "\r\n", 2);
        used_ += size;
        if (write_per_line_) flush();
    }

    void flush() {
        write_all(buffer_, used_);
        used_ = 0;
    }

  private:
    bool write_per_line_;
    std::size_t used_ = 0;
    char buffer_[64 * 1024];
};

/// Deletes one name; false when it was found but could not be deleted.
bool delete_entry(const Options& options, int directory_fd, const char* name, Report& report) {
    if (options.getcwd) {
        char working_directory[4096];
        if (!::getcwd(working_directory, sizeof working_directory)) fail("getcwd");
    }
    struct stat look;
    if (::fstatat(directory_fd, name, &look, 0) != 0) {
        report.line("File not found:  ", name);
        return true;
    }
    if (options.xattr) {
        // Its value would add DOS attributes; the benchmark's files carry none.
        char value[256];
        if (read_xattr_at(directory_fd, name, "user.DOSATTRIB", value, sizeof value) < 0 &&
            errno != ENODATA && errno != ENOTSUP)
            fail("getxattrat");
    }
    if (options.second_fstatat && ::fstatat(directory_fd, name, &look, 0) != 0) {
        report.line("File not found:  ", name);
        return true;
    }
    // A read-only file (owner-write bit clear) and anything but a regular file are left.
    if (!S_ISREG(look.st_mode) || (look.st_mode & S_IWUSR) == 0 ||
        ::unlinkat(directory_fd, name, 0) != 0) {
        std::fprintf(stderr, "tidyrun_floor: %s: not deleted\n", name);
        return false;
    }
    if (options.fstat_directory) {
        struct stat directory;
        if (::fstat(directory_fd, &directory) != 0) fail("fstat");
    }
    report.line("Deleted:  ", name);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    int list_fd = ::open(options.list, O_RDONLY | O_CLOEXEC);
    if (list_fd < 0) fail(options.list);
    int directory_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0) fail(".");

    static Report report(options.write_per_line);
    static char input[64 * 1024 + 1]; // room for a zero after a last line without LF
    std::size_t held = 0;
    bool all_deleted = true;
    for (bool at_end = false; !at_end;) {
        ssize_t got = ::read(list_fd, input + held, sizeof input - 1 - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(options.list);
        }
        held += static_cast<std::size_t>(got);
        at_end = got == 0;
        if (at_end && held > 0) input[held++] = '\n';
        std::size_t start = 0;
        while (char* end = static_cast<char*>(std::memchr(input + start, '\n', held - start))) {
            *end = '\0';
            if (end > input + start && end[-1] == '\r') end[-1] = '\0';
            if (input[start] != '\0')
                all_deleted &= delete_entry(options, directory_fd, input + start, report);
            start = static_cast<std::size_t>(end - input) + 1;
        }
        std::memmove(input, input + start, held - start);
        held -= start;
        if (held == sizeof input - 1) {
            errno = ENAMETOOLONG;
            fail(options.list);
        }
    }
    report.flush();
    return all_deleted ? 0 : 1;
}
