#include "platform/windows/machine.hpp"

#include <windows.h>

#include "platform/hosted/command_line.hpp"
#include "platform/windows/console.hpp"
#include "platform/windows/stops.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {

namespace {

constexpr std::uint16_t standard_input = 0;
constexpr std::uint16_t standard_output = 1;
constexpr std::uint16_t standard_error = 2;
constexpr std::size_t string_storage_bytes = 256 * 1024;
constexpr std::uint8_t stopped_exit_code = 130;

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

/// The device information word of a standard handle that is not the console: a character
/// device (NUL, a serial port) is NUL to DOS; a file or a pipe is a file on drive C:.
Outcome<std::uint16_t> device_word(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    if (GetFileType(handle) == FILE_TYPE_CHAR) return device_info::null_device;
    return device_info::file_on_drive_c;
}

/// Whether two standard handles are one console, file or pipe.
bool same_target(HANDLE a, HANDLE b) {
    if (a == b) return true;
    if (is_console(a) || is_console(b)) return is_console(a) && is_console(b);
    // Windows 10 tells two handles of one object apart from two objects; older ones do not.
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = reinterpret_cast<Compare>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    if (compare != nullptr && compare(a, b)) return true;
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

/// Writes text and an LF to a standard handle, as bytes, whatever it is; a failure ends it.
void write_line(HANDLE handle, std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    if (is_console(handle)) {
        // A console takes text: its characters, whatever the console's code page.
        std::wstring wide = wide_from_utf8(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    for (std::size_t sent = 0; sent < text.size(); sent += written)
        if (!WriteFile(handle, text.data() + sent, static_cast<DWORD>(text.size() - sent), &written,
                       nullptr) ||
            written == 0)
            return;
}

/// Windows's own words for an error, without the full stop and line end of its messages.
std::string error_text(DWORD error) {
    if (*own_error_text(error) != '\0') return own_error_text(error);
    wchar_t* text = nullptr;
    DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (size != 0 && text != nullptr) reason = utf8_from_wide(std::wstring_view(text, size));
    if (text != nullptr) LocalFree(text);
    // The line has its own end.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "Windows error " + std::to_string(error);
    return reason;
}

hosted::CommandLine command_line_of(std::string_view raw) {
    return hosted::windows_command_line(raw);
}

} // namespace

WindowsMachine::WindowsMachine(std::string_view command_line)
    : FileServingMachine(command_line_of(command_line), string_storage_bytes, 0),
      redirected_(nullptr, false) {
    // A drive that is not ready is a critical error for the program, never a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    error_ = GetStdHandle(STD_ERROR_HANDLE);
    console_input_ = is_console(input_);
    console_ = Console::open(output_);
    if (console_)
        draw_console_on(*console_, console_->rows(), console_->columns(), console_->cursor());
    standard_error_is_report_ = same_target(output_, error_);
    if (console_ && standard_error_is_report_) held_diagnostics_.hold();
    redirected_ = RedirectedOutput(output_, GetFileType(output_) == FILE_TYPE_CHAR);
    // No standard output at all: the report is lost from the start.
    if (output_ == nullptr || output_ == INVALID_HANDLE_VALUE)
        redirected_.lose(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION output{};
    if (!console_ && GetFileType(output_) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(output_, &output))
        files_.handles().note_standard_output(FileIdentity{
            output.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(output.nFileIndexHigh) << 32) | output.nFileIndexLow});
    gather_redirected_in(redirected_);
    on_second_stop(&WindowsMachine::second_stop, this);
}

WindowsMachine::~WindowsMachine() {
    on_second_stop(nullptr, nullptr);
    if (!console_) (void)redirected_.flush();
}

void WindowsMachine::second_stop(void* context) {
    auto& machine = *static_cast<WindowsMachine*>(context);
    if (machine.console_)
        machine.console_screen()->hand_back();
    else
        machine.redirected_.write_complete_lines();
}

// ---- Standard input and output, keyboard -----------------------------------------------

Outcome<std::uint16_t> WindowsMachine::standard_device_information(std::uint16_t handle) {
    switch (handle) {
    case standard_input:
        if (console_input_) return device_info::console_device;
        return device_word(input_);
    case standard_output:
        if (console_) return device_info::console_device;
        if (is_console(output_)) return device_info::null_device;
        return device_word(output_);
    case standard_error:
        if (is_console(error_)) return device_info::console_device;
        return device_word(error_);
    }
    return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
}

void WindowsMachine::write_diagnostic(std::string_view line) {
    if (held_diagnostics_.holding()) return held_diagnostics_.keep(line);
    (void)commit_standard_output();
    write_line(error_, line);
}

void WindowsMachine::write_host_output(std::string_view line) {
    write_line(output_, line);
}

std::string_view WindowsMachine::take_failure_reason() {
    DWORD error = take_host_error();
    if (error == 0) return {};
    failure_reason_ = error_text(error);
    return failure_reason_;
}

std::string_view WindowsMachine::standard_output_loss() {
    if (!redirected_.lost()) return {};
    if (loss_reason_.empty()) loss_reason_ = error_text(redirected_.loss_error());
    return loss_reason_;
}

Outcome<std::uint8_t> WindowsMachine::flush_and_wait_for_key() {
    (void)redirected_.flush();
    if (!console_input_) return std::uint8_t{0};
    return windows::flush_and_wait_for_key(input_);
}

void WindowsMachine::flush_keyboard() {
    if (console_input_) windows::flush_keyboard(input_);
}

// ---- The Ctrl-C vector, termination -----------------------------------------------------

void WindowsMachine::interrupt_vector_set(std::uint8_t number, FarPointer handler) {
    if (number == vector::ctrl_c) catch_stop_events(handler == handler_address(Handler::ctrl_c));
}

std::uint8_t WindowsMachine::stop_wanted() {
    return stop_event_seen() ? stopped_exit_code : 0;
}

void WindowsMachine::terminate(std::uint8_t exit_code) {
    // The core has committed the report; this sends whatever came after that.
    end_standard_output();
    held_diagnostics_.write_out([this](std::string_view line) { write_line(error_, line); });
    ExitProcess(exit_code);
}

} // namespace tidyrun::windows
