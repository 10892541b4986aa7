#include "platform/posix/machine.hpp"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hosted/command_line.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/files.hpp"
#include "platform/posix/stops.hpp"

namespace tidyrun::posix {

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;
constexpr std::size_t string_storage_bytes = 256 * 1024;
constexpr int cursor_answer_timeout_ms = 200;

constexpr std::uint16_t other_character_device = 0x8080;

constexpr std::uint16_t normal_cursor_shape = 0x0607;

/// A closed standard handle would be taken by the next file opened, so a report could land
/// in it: give each closed one /dev/null instead.
void open_closed_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool is_character_device(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

bool is_null_device(const struct stat& status) {
    struct stat null {};
    return S_ISCHR(status.st_mode) && stat("/dev/null", &null) == 0 &&
           status.st_rdev == null.st_rdev;
}

/// The device information word of a handle that is not the console.
Outcome<std::uint16_t> device_word(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    if (is_null_device(status)) return device_info::null_device;
    if (S_ISCHR(status.st_mode)) return other_character_device;
    return device_info::file_on_drive_c;
}

/// Whether two descriptors are one file or terminal.
bool same_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool locale_takes_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

/// The terminal on standard output, opened for reading what it answers.
int open_terminal_for_queries() {
    if (const char* name = ttyname(standard_output)) {
        int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

/// Writes line and an LF to the descriptor; a descriptor closed or full ends the write, as
/// nothing more can be done about it.
void write_line(int fd, std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    for (std::size_t sent = 0; sent < text.size();) {
        ssize_t written = ::write(fd, text.data() + sent, text.size() - sent);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        sent += static_cast<std::size_t>(written);
    }
}

hosted::CommandLine command_line_of(int argc, char** argv) {
    std::span<const char* const> arguments;
    if (argc > 1)
        arguments = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1));
    return hosted::hosted_command_line(arguments);
}

} // namespace

PosixMachine::PosixMachine(int argc, char** argv)
    : FileServingMachine(command_line_of(argc, argv), string_storage_bytes, 0),
      redirected_(standard_output, false) {
    bool output_closed = fcntl(standard_output, F_GETFD) == -1;
    open_closed_standard_handles();
    ignore_broken_pipes();

    bool console_output = isatty(standard_output) && terminal_can_be_driven(std::getenv("TERM"));
    console_input_ = isatty(standard_input);
    standard_error_is_report_ = same_file(standard_error, standard_output);
    if (console_output && standard_error_is_report_) held_diagnostics_.hold();
    report_line_feed_alone_ = true;
    redirected_ = RedirectedOutput(standard_output, is_character_device(standard_output));
    // The report of a closed standard output is lost, whatever stands in for it.
    if (output_closed) redirected_.lose(EBADF);
    struct stat output {};
    if (!output_closed && fstat(standard_output, &output) == 0 && S_ISREG(output.st_mode))
        files_.handles().note_standard_output(FileIdentity{output.st_dev, output.st_ino});
    gather_redirected_in(redirected_);
    if (!console_output) redirected_.write_lines_on_second_stop();

    // Only a terminal drawn on has a size: redirected, the screen keeps its 80 columns, so
    // a report file is the same wherever it was made.
    std::uint8_t rows = 25;
    std::uint8_t columns = 80;
    std::optional<WindowSize> size;
    if (console_output) size = window_size(standard_output);
    if (size) {
        columns = size->columns < 80 ? 40 : 80;
        rows = static_cast<std::uint8_t>(size->rows < 2 ? 2 : size->rows > 255 ? 255 : size->rows);
    }
    bool utf8 = locale_takes_utf8();
    if (console_output) {
        terminal_.emplace(utf8);
        draw_console_on(*terminal_, rows, columns);
        query_fd_ = open_terminal_for_queries();
        call_on_continue(&PosixMachine::redraw_after_continue, this);
    }
}

PosixMachine::~PosixMachine() {
    call_on_continue(nullptr, nullptr);
    (void)redirected_.flush();
    if (query_fd_ >= 0) close(query_fd_);
}

// ---- Standard input and output, keyboard -----------------------------------------------

Outcome<std::uint16_t> PosixMachine::standard_device_information(std::uint16_t handle) {
    switch (handle) {
    case standard_input:
        if (console_input_) return device_info::console_device;
        return device_word(standard_input);
    case standard_output:
        if (console_output()) return device_info::console_device;
        return device_word(standard_output);
    case standard_error:
        if (isatty(standard_error) && terminal_can_be_driven(std::getenv("TERM")))
            return device_info::console_device;
        return device_word(standard_error);
    }
    return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
}

void PosixMachine::write_diagnostic(std::string_view line) {
    if (held_diagnostics_.holding()) return held_diagnostics_.keep(line);
    (void)commit_standard_output();
    write_line(standard_error, line);
}

void PosixMachine::write_host_output(std::string_view line) {
    write_line(standard_output, line);
}

std::string_view PosixMachine::take_failure_reason() {
    int error = take_host_error();
    if (error == 0) return {};
    return std::strerror(error);
}

std::string_view PosixMachine::standard_output_loss() {
    if (!redirected_.lost()) return {};
    return std::strerror(static_cast<int>(redirected_.loss_error()));
}

Outcome<std::uint8_t> PosixMachine::flush_and_wait_for_key() {
    // The core waits for a key only when standard output is the console, so the buffer is
    // empty here; should a wait ever follow redirected output, what the user is to read
    // must be out first. A failure found here has no print to go to, and the wait goes on.
    (void)redirected_.flush();
    if (!console_input_) return std::uint8_t{0};
    discard_input(standard_input);
    return read_key(standard_input).value_or(0);
}

void PosixMachine::flush_keyboard() {
    if (console_input_) discard_input(standard_input);
}

// ---- The Ctrl-C vector, termination -----------------------------------------------------

void PosixMachine::interrupt_vector_set(std::uint8_t number, FarPointer handler) {
    if (number == vector::ctrl_c) catch_stop_signals(handler == handler_address(Handler::ctrl_c));
}

std::uint8_t PosixMachine::stop_wanted() {
    int number = stop_signal();
    return static_cast<std::uint8_t>(number == 0 ? 0 : 128 + number);
}

void PosixMachine::terminate(std::uint8_t exit_code) {
    // The watches go first: the kernel tears them down while the rest is sent, where the
    // exit would wait for it.
    files_.calls().stop_watching();
    // The core has committed the report; this sends whatever came after that.
    end_standard_output();
    if (console_output()) restore_on_termination(-1, nullptr, 0);
    held_diagnostics_.write_out([](std::string_view line) { write_line(standard_error, line); });
    _exit(exit_code);
}

// ---- The terminal drawn on --------------------------------------------------------------

void PosixMachine::console_changed() {
    if (!restore_armed_ && console_screen()->in_use()) {
        restore_on_termination(standard_output, hosted::terminal_restore_sequence,
                               sizeof hosted::terminal_restore_sequence - 1);
        restore_armed_ = true;
    }
    send_screen();
}

void PosixMachine::send_screen() {
    send_cancelled_ = 0;
    std::string composed = terminal_->take_output();
    composing_ = 0;
    write_to_terminal(standard_output, composed, &send_cancelled_);
    while (redraw_waiting_ != 0) {
        redraw_waiting_ = 0;
        send_cancelled_ = 0;
        composing_ = 1;
        std::string_view redrawn = terminal_->redraw(*console_screen());
        composing_ = 0;
        write_to_terminal(standard_output, redrawn, &send_cancelled_);
    }
}

void PosixMachine::redraw_after_continue(void* context) {
    auto& machine = *static_cast<PosixMachine*>(context);
    if (machine.composing_ != 0) {
        machine.redraw_waiting_ = 1;
        return;
    }
    // A send under way drew nothing the kept cells do not hold: its rest must not follow.
    machine.send_cancelled_ = 1;
    write_to_terminal(standard_output, machine.terminal_->redraw(*machine.console_screen()));
}

std::optional<CursorState> PosixMachine::find_console_cursor() {
    if (query_fd_ < 0) return std::nullopt;
    std::optional<CursorReport> report = query_cursor(query_fd_, cursor_answer_timeout_ms);
    if (!report) return std::nullopt;
    int rows = console_screen()->rows();
    int row = report->row < 1 ? 1 : report->row > rows ? rows : report->row;
    int column = report->column < 1 ? 1 : report->column > 255 ? 255 : report->column;
    return CursorState{static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1),
                       normal_cursor_shape};
}

} // namespace tidyrun::posix
