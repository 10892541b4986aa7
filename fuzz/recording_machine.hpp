// A machine that hands every service to a simulated PC and keeps a log of what the core
// asked of the files: the searches, the deletions and how they ended, where the report
// stood at each, and how many bytes the file reads gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_actions.hpp"
#include "platform/sim/sim_machine.hpp"

namespace tidyrun::fuzz {

// One logged call, with the outcome kept beside the request so that refused calls stay visible. A
// find_next carries no path: it belongs to the nearest find_first before it, so the order of the
// log is part of its meaning.
struct FileEvent {
    enum class Kind : std::uint8_t { find_first, find_next, delete_file };
    Kind kind;
    std::string path;          ///< the file specification of a search, the path of a deletion
    bool ok;                   ///< the service succeeded
    std::size_t report_offset; ///< how many report bytes had been written before it
};

// Both interfaces in one object let host() answer with this same object. A service missing from
// the log is still passed on with its arguments and result unchanged.
class RecordingMachine final : public Machine, public HostActions {
  public:
    // The simulated PC is borrowed, not owned: it must outlive this object. The caller may go on
    // using it directly, as run_fuzzer does to read the report and the files left after the run.
    explicit RecordingMachine(sim::SimMachine& machine) : sim_(machine) {}

    // Events stand in call order and are not cleared here, so one recorder serves one run.
    // run_fuzzer relies on the positions: it takes event 0 as the search for the list file and
    // each later find_first as the search of one entry.
    std::vector<FileEvent> events;
    /// Bytes handed out by read_file so far, over all handles.
    std::uint64_t bytes_read = 0;

    DosVersion dos_version() override { return sim_.dos_version(); }
    Outcome<std::uint8_t> current_drive() override { return sim_.current_drive(); }
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) override {
        return sim_.disk_free_space(drive);
    }
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) override {
        return sim_.current_directory(drive, buffer);
    }
    bool canonical_name(const char* path, std::span<char, 128> buffer) override {
        return sim_.canonical_name(path, buffer);
    }
    // The caller's own record is passed on by reference. The log therefore knows whether a search
    // succeeded, but not which file it found.
    void set_disk_transfer_address(FindRecord& record) override {
        sim_.set_disk_transfer_address(record);
    }
    // The service runs before the logging because its outcome is part of the event. A search that
    // finds nothing is logged too, with ok false.
    Status find_first(const char* specification, std::uint16_t attributes) override {
        Status found = sim_.find_first(specification, attributes);
        log(FileEvent::Kind::find_first, specification, found.ok());
        return found;
    }
    Status find_next() override {
        Status found = sim_.find_next();
        log(FileEvent::Kind::find_next, "", found.ok());
        return found;
    }
    // Refused deletions must be logged as well: run_fuzzer checks that the list file was not even
    // handed to delete, and that no "Deleted:  " line follows a refusal in its search.
    Status delete_file(const char* path) override {
        Status deleted = sim_.delete_file(path);
        log(FileEvent::Kind::delete_file, path, deleted.ok());
        return deleted;
    }
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) override {
        return sim_.open_file(path, access_mode);
    }
    Outcome<std::uint16_t> read_file(std::uint16_t handle,
                                     std::span<std::uint8_t> buffer) override {
        Outcome<std::uint16_t> read = sim_.read_file(handle, buffer);
        // The count comes from the result, not from the buffer's size: a read of 100 bytes into a
        // 512-byte buffer adds 100. A failed read has no count to take and adds nothing.
        if (read.ok()) bytes_read += read.value();
        return read;
    }
    // Writes make no event of their own; the report's growth shows in the offset of the next
    // logged event.
    Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                      std::span<const std::uint8_t> bytes) override {
        return sim_.write_file(handle, bytes);
    }
    Status close_file(std::uint16_t handle) override { return sim_.close_file(handle); }
    Outcome<std::uint16_t> device_information(std::uint16_t handle) override {
        return sim_.device_information(handle);
    }
    Status set_device_information(std::uint16_t handle, std::uint16_t information) override {
        return sim_.set_device_information(handle, information);
    }
    bool same_file_as_output(std::uint16_t handle) override {
        return sim_.same_file_as_output(handle);
    }
    std::uint16_t extended_error() override { return sim_.extended_error(); }
    Status direct_console_output(std::uint8_t byte) override {
        return sim_.direct_console_output(byte);
    }
    Outcome<std::uint8_t> flush_and_wait_for_key() override {
        return sim_.flush_and_wait_for_key();
    }
    void flush_keyboard() override { sim_.flush_keyboard(); }
    std::uint8_t break_checking() override { return sim_.break_checking(); }
    void set_break_checking(std::uint8_t state) override { sim_.set_break_checking(state); }
    FarPointer interrupt_vector(std::uint8_t number) override {
        return sim_.interrupt_vector(number);
    }
    void set_interrupt_vector(std::uint8_t number, FarPointer handler) override {
        sim_.set_interrupt_vector(number, handler);
    }
    FarPointer handler_address(Handler which) override { return sim_.handler_address(which); }
    void disk_reset() override { sim_.disk_reset(); }
    // Being noreturn, this must not come back, so the forwarded call must not either. run_fuzzer
    // gets the exit code from a SimExit that leaves run_program, so nothing on the way may swallow
    // that exception.
    [[noreturn]] void terminate(std::uint8_t exit_code) override { sim_.terminate(exit_code); }

    VideoMode video_mode() override { return sim_.video_mode(); }
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override {
        return sim_.font_information_rows(preset_dl);
    }
    CursorState cursor(std::uint8_t page) override { return sim_.cursor(page); }
    Adapter adapter() override { return sim_.adapter(); }
    void set_video_mode(std::uint8_t mode) override { sim_.set_video_mode(mode); }
    void select_page(std::uint8_t page) override { sim_.select_page(page); }
    void set_cursor_shape(std::uint16_t shape) override { sim_.set_cursor_shape(shape); }
    void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) override {
        sim_.set_cursor_position(page, row, column);
    }
    void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                   std::uint8_t bottom, std::uint8_t right) override {
        sim_.scroll_up(lines, attribute, top, left, bottom, right);
    }
    void set_border(std::uint8_t colour) override { sim_.set_border(colour); }
    void store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                     std::span<const Cell> cells) override {
        sim_.store_cells(page, row, column, cells);
    }
    void set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) override {
        sim_.set_cursor_variable(page, row, column);
    }

    std::span<const std::uint8_t> command_tail() override { return sim_.command_tail(); }
    std::span<std::uint8_t> string_storage() override { return sim_.string_storage(); }
    // The return address and line are the caller's arguments, so this extra layer of call does not
    // alter them.
    CodeAddress code_address(const void* return_address, std::uint32_t line) override {
        return sim_.code_address(return_address, line);
    }
    // Giving out the simulated PC's own host instead would bypass the answers below, the narrowed
    // conventions among them.
    HostActions* host() override { return this; }

    // ---- HostActions --------------------------------------------------------------------

    /// The one host convention passed on: how the list is read. The others keep DOS's.
    HostConventions conventions() override {
        // Starts from the defaults, so a convention added later keeps its default here until it is
        // copied explicitly.
        HostConventions conventions;
        conventions.list_read_by_lines = sim_.conventions().list_read_by_lines;
        return conventions;
    }
    /// What DOS's conventions leave: the open-file identity and the commit go to the
    /// simulated PC; the rest is never asked, or answers as DOS would.
    bool names_open_file(std::uint16_t handle, const char* path) override {
        return sim_.names_open_file(handle, path);
    }
    Status commit_standard_output() override { return sim_.commit_standard_output(); }
    OutputRoom* standard_output_room() override { return nullptr; }
    std::string_view standard_output_loss() override { return {}; }
    // The text is dropped, reaching neither the report nor the log, so it cannot shift a report
    // offset.
    void write_diagnostic(std::string_view) override {}
    void write_host_output(std::string_view) override {}
    std::string_view take_failure_reason() override { return {}; }
    std::string_view take_not_found_reason() override { return {}; }
    std::uint8_t stop_wanted() override { return 0; }
    Status long_current_directory(std::uint8_t drive, std::span<char, 260> buffer) override {
        return sim_.long_current_directory(drive, buffer);
    }
    std::string_view found_name() override { return {}; }
    bool start_dry_run() override { return false; }
    void forget_judged_paths() override {}
    std::string_view take_judged_path() override { return {}; }

  private:
    // The path is copied into the event, so the caller may reuse its buffer. It must be zero-ended
    // and not null, which is why find_next passes an empty string.
    void log(FileEvent::Kind kind, const char* path, bool ok) {
        // The offset ties report lines to searches. With searches logged at offsets 0, 40 and 75,
        // a line at byte 40 belongs to the second: run_fuzzer steps back over offsets greater than
        // 40, and 40 itself is not.
        events.push_back(FileEvent{kind, path, ok, sim_.output.size()});
    }

    sim::SimMachine& sim_;
};

} // namespace tidyrun::fuzz
