// The real-mode DOS machine: every operation of the machine interface as the one INT 21h
// or INT 10h service, or the one use of the PC's memory, it stands for.
//
// This folder holds the DOS program's own code only: start-up, the service wrappers, the
// interrupt handlers, video memory and the helpers the compiler expects. It is freestanding
// like the core: no hosted library, no exceptions, no heap, no static constructors.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.hpp"

namespace tidyrun::dos {

class DosMachine final : public Machine {
  public:
    /// Asks the DOS version (the critical-error handler needs it) and the adapter class.
    DosMachine();
    DosMachine(const DosMachine&) = delete;
    DosMachine& operator=(const DosMachine&) = delete;

    DosVersion dos_version() override { return version_; }
    Outcome<std::uint8_t> current_drive() override;
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) override;
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) override;
    bool canonical_name(const char* path, std::span<char, 128> buffer) override;
    void set_disk_transfer_address(FindRecord& record) override;
    /// Find first and next drop a trailing dot from the found name (DOSBox's FAT drives
    /// give "FILELIST." where DOS gives "FILELIST").
    Status find_first(const char* specification, std::uint16_t attributes) override;
    Status find_next() override;
    /// Refuses a read-only file with error 5 itself, as DOS does (its attributes asked with
    /// AX=4300h first): DOSBox deletes one.
    Status delete_file(const char* path) override;
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) override;
    Outcome<std::uint16_t> read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) override;
    Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                      std::span<const std::uint8_t> bytes) override;
    Status close_file(std::uint16_t handle) override;
    Outcome<std::uint16_t> device_information(std::uint16_t handle) override;
    Status set_device_information(std::uint16_t handle, std::uint16_t information) override;
    /// Through INT 2Fh, on DOS 3.10 or later (3.0 lays its table out otherwise).
    bool same_file_as_output(std::uint16_t handle) override;
    std::uint16_t extended_error() override;
    Status direct_console_output(std::uint8_t byte) override;
    Outcome<std::uint8_t> flush_and_wait_for_key() override;
    void flush_keyboard() override;
    std::uint8_t break_checking() override;
    void set_break_checking(std::uint8_t state) override;
    FarPointer interrupt_vector(std::uint8_t number) override;
    void set_interrupt_vector(std::uint8_t number, FarPointer handler) override;
    FarPointer handler_address(Handler which) override;
    /// Keeps the machine and `taken_over` for the fault handlers, which give it back.
    void note_fault_ending(FaultEnding ending) override;
    void disk_reset() override;
    [[noreturn]] void terminate(std::uint8_t exit_code) override;

    VideoMode video_mode() override;
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override;
    CursorState cursor(std::uint8_t page) override;
    Adapter adapter() override { return adapter_; }
    void set_video_mode(std::uint8_t mode) override;
    void select_page(std::uint8_t page) override;
    void set_cursor_shape(std::uint16_t shape) override;
    void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                   std::uint8_t bottom, std::uint8_t right) override;
    void set_border(std::uint8_t colour) override;
    void store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                     std::span<const Cell> cells) override;
    void set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) override;

    std::span<const std::uint8_t> command_tail() override;
    /// What is left of the segment between the program's storage and its stack.
    std::span<std::uint8_t> string_storage() override;
    /// The real CS and the return address; the line is not used.
    CodeAddress code_address(const void* return_address, std::uint32_t line) override;

    /// Whether character stores wait for the CGA's retrace (for the tests' screen tool).
    bool avoids_snow() const { return avoid_snow_; }

  private:
    void drop_trailing_dot();

    DosVersion version_{};
    Adapter adapter_ = Adapter::cga;
    bool avoid_snow_ = false;
    FindRecord* transfer_record_ = nullptr;
};

} // namespace tidyrun::dos
