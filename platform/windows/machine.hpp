// The Windows machine: the DOS and BIOS services of the machine interface on 64-bit
// Windows, over the Win32 API (the W calls). Everything in it stands for one of those
// services; deciding, printing and ending the program stay in the core.
//
// Standard output is the console when it is a console screen buffer; the PC text screen is
// then drawn on it through the console's calls (Console). Anything else (a file, a pipe, NUL)
// is redirected output, gathered in a buffer of 64 KiB and written with WriteFile;
// ConsoleMachine decides between the two. Windows's drives are DOS's drives (WindowsFiles), whose
// services FileServingMachine gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/file_serving_machine.hpp"
#include "platform/machine.hpp"
#include "platform/windows/console.hpp"
#include "platform/windows/files.hpp"
#include "platform/windows/output.hpp"

namespace tidyrun::windows {

class WindowsMachine final : public hosted::FileServingMachine<WindowsFiles> {
  public:
    /// Takes the raw command line (UTF-8), turns off the system's error dialogs, and looks
    /// at the standard handles once.
    explicit WindowsMachine(std::string_view command_line);
    WindowsMachine(const WindowsMachine&) = delete;
    WindowsMachine& operator=(const WindowsMachine&) = delete;
    /// Writes the redirected report's buffer, should the program end without terminate.
    ~WindowsMachine();

    /// To standard error. Diagnostics are wanted unless standard error is the very console
    /// the screen is drawn on; it is apart unless it and standard output are one target.
    void write_diagnostic(std::string_view line) override;
    void write_host_output(std::string_view line) override;
    /// Windows's own words for the error behind the last failed file service, once.
    std::string_view take_failure_reason() override;
    /// Windows's own words for the error that first lost the redirected report's bytes.
    std::string_view standard_output_loss() override;
    /// 130 once Ctrl-C, Ctrl-Break or a close of the console came, 0 while none.
    std::uint8_t stop_wanted() override;
    /// Writes the redirected report's buffer first. On a console input: discards what was
    /// typed ahead and reads one key. Anything else gives 0 at once.
    Outcome<std::uint8_t> flush_and_wait_for_key() override;
    void flush_keyboard() override;
    /// Writes the redirected report's buffer, gives the console back, ends the process.
    [[noreturn]] void terminate(std::uint8_t exit_code) override;

  private:
    /// Handles 0 to 2: a console is the console (80D3h), standard output only when it is a
    /// screen buffer; NUL is 8084h, another character device or a pipe 8080h, a file a
    /// file on its drive.
    Outcome<std::uint16_t> standard_device_information(std::uint16_t handle) override;
    /// The Ctrl-C vector pointed at this machine's handler catches the stop events; any
    /// other gives them back.
    void interrupt_vector_set(std::uint8_t number, FarPointer handler) override;
    static void second_stop(void* machine);

    void* input_ = nullptr;
    void* output_ = nullptr;
    void* error_ = nullptr;
    bool console_input_ = false;
    std::optional<Console> console_; ///< what the screen is drawn on, on the console only
    RedirectedOutput redirected_;
    std::string failure_reason_;
    std::string loss_reason_;
};

} // namespace tidyrun::windows
