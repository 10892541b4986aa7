// The simulated PC for tests: a text screen in video memory, the keyboard, standard input
// and output (console or redirected, with output captured), DOS version, the Ctrl-Break
// state and interrupt vectors of a hosted machine with each use recorded, and a fault plan
// that makes any service fail on its Nth call.
// Hosted C++; terminate() throws SimExit so that the test that started the program regains
// control.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosted/hosted_machine.hpp"
#include "platform/machine.hpp"
#include "platform/sim/sim_files.hpp"

namespace tidyrun::sim {

/// Thrown by terminate(): the program has ended with this exit code.
struct SimExit {
    std::uint8_t code;
};

/// The services the fault plan can make fail.
enum class Service {
    current_drive,
    disk_free_space,
    current_directory,
    find_first,
    find_next,
    delete_file,
    open_file,
    read_file,
    write_file,
    close_file,
    device_information,
    set_device_information,
    direct_console_output,
    flush_and_wait_for_key,
    commit_standard_output,
};

/// A critical error as DOS would raise it through INT 24h.
inline Status critical(std::uint8_t code, bool character_device = false,
                       std::uint16_t extended_error = 0) {
    return Status::critical(CriticalError{code, character_device, extended_error});
}
inline Status dos_failure(std::uint16_t code) {
    return Status::dos_error(code);
}

class SimMachine final : public hosted::HostedMachine {
  public:
    struct Config {
        DosVersion version{6, 22};
        Adapter adapter = Adapter::vga;
        std::uint8_t mode = 3;  ///< BIOS video mode at start
        std::uint8_t rows = 25; ///< text rows of the mode at start
        std::uint8_t page = 0;
        std::uint8_t cursor_row = 0; ///< BIOS cursor at start, from 0
        std::uint8_t cursor_column = 0;
        std::uint16_t cursor_shape = 0x0607;
        bool stdout_console = true;
        bool stdin_console = true;
        /// The device information of standard output when it is redirected.
        std::uint16_t stdout_information = device_info::file_on_drive_c;
        std::string command_tail; ///< without the CR that DOS adds
        std::uint8_t break_checking = 1;
        std::size_t string_storage = 256 * 1024;
        /// Host conventions, each off as on DOS unless a test turns it on.
        bool diagnostics = false;
        /// The hosted program's arguments: when given, the command tail, the host's request
        /// and the refusal of other tails come from them as on Linux, and command_tail is
        /// not used.
        std::optional<std::vector<std::string>> host_arguments;
        /// The list read one item a line, as on a host (HostConventions::list_read_by_lines).
        bool list_read_by_lines = false;
        bool byte_order_mark_skipped = false;
        /// read_file gives a disk file that begins FF FE as its UTF-8, as a hosted machine does.
        bool utf16_lists = false;
        /// Standard error goes elsewhere than standard output, so copies of the report's
        /// missing-list lines and error report are wanted there.
        bool standard_error_apart = false;
        /// The redirected report's conventions on a host (HostConventions): LF alone ends a
        /// line; lines whole, control bytes shown.
        bool report_line_feed_alone = false;
        bool redirected_lines_plain = false;
        /// The ask of stop_wanted (from 1) from which on a stop is wanted; 0: never.
        unsigned stop_at_ask = 0;
        std::uint8_t stop_exit_code = 130;
        /// The machine has a dry mode, so start_dry_run turns it on.
        bool dry_run = false;
        /// Long names, as SimFiles::long_names: names are made as given.
        bool long_names = false;
        /// With long names, the hosted readings of names, as SimFiles::host_wildcards (and
        /// windows_wildcards for cmd's reading) and SimFiles::case_rules; off, DOS's.
        bool host_wildcards = false;
        bool windows_wildcards = false;
        bool case_rules = false;
        /// Redirected, a room of this many bytes that the report may store in itself, as
        /// on a hosted machine (standard_output_room); 0: none, as on DOS.
        std::size_t lent_output_bytes = 0;
        /// The report's own file refused and a lost report told, as on a host
        /// (HostConventions::report_file_refused, report_loss_told).
        bool report_file_refused = false;
        bool report_loss_told = false;
        /// DOS answers INT 2Fh AX=1220h and AX=1216h (same_file_as_output) on DOS 3.10 or
        /// later, as MS-DOS does; off, it does not, as DOSBox does not.
        bool file_table = false;
    };

    SimMachine() : SimMachine(Config{}) {}
    explicit SimMachine(Config config);

    // ---- What a test arranges -----------------------------------------------------------

    /// Makes the nth call (from 1) of the service, and the count - 1 calls after it, fail.
    /// extended_error is what AH=59h answers afterwards, host_reason the host's words for
    /// the failure (take_failure_reason).
    void fail(Service service, unsigned nth_call, Status failure, unsigned count = 1,
              std::uint16_t extended_error = 0, std::string host_reason = {});
    /// Redirected output: bytes beyond this many are lost, as on a full disk.
    void lose_output_after(std::size_t bytes) { output_room_ = bytes; }
    /// The host's words for a loss of redirected output (standard_output_loss).
    static constexpr std::string_view output_loss_reason = "No space left on device";
    /// The drives and their files.
    SimFiles files;
    /// Keys already in the keyboard buffer (flushed by the closing prompt).
    std::deque<std::uint8_t> typed_ahead;
    /// Keys the user presses while the program waits, one per wait.
    std::deque<std::uint8_t> keys_pressed;

    // ---- What a test reads back ---------------------------------------------------------

    /// Redirected standard output as written, direct console output included.
    std::string output;
    /// Every byte of direct console output, console or redirected.
    std::string direct_output;
    unsigned bells = 0;
    unsigned key_waits = 0;
    unsigned keyboard_flushes = 0;
    unsigned disk_resets = 0;
    unsigned stop_asks = 0;
    std::optional<std::uint8_t> exit_code;
    /// The services called, by name, in order (screen stores and byte writes left out).
    std::vector<std::string> events;
    /// Standard error's lines, without their LFs, where diagnostics are on.
    std::vector<std::string> diagnostics;
    /// The plain lines written to standard output beside the report, without their LFs.
    std::vector<std::string> host_output;

    Cell cell(std::uint8_t page, std::uint8_t row, std::uint8_t column) const;
    /// The characters of one row (from 0) of the page, trailing blanks removed.
    std::string row_text(std::uint8_t row, std::optional<std::uint8_t> page = {}) const;
    std::uint8_t current_mode() const { return mode_; }
    std::uint8_t columns() const { return columns_; }
    std::uint8_t rows() const { return rows_; }
    std::uint8_t active_page() const { return page_; }
    std::uint16_t cursor_shape() const { return shape_; }
    std::uint8_t border() const { return border_; }
    unsigned border_sets() const { return border_sets_; }
    /// The page's cursor (from 0) as the BIOS keeps it.
    std::pair<std::uint8_t, std::uint8_t> cursor_position(std::uint8_t page) const {
        return cursors_[page];
    }
    std::uint8_t break_state() const { return break_checking_state(); }
    FarPointer vector_of(std::uint8_t number) const { return vectors().at(number); }
    unsigned calls(Service service) const;
    /// How many times conventions() was asked.
    unsigned conventions_asked() const { return conventions_asked_; }

    // ---- Machine ------------------------------------------------------------------------

    DosVersion dos_version() override { return config_.version; }
    Outcome<std::uint8_t> current_drive() override;
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) override;
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) override;
    /// DOS 3 or later: as SimFiles gives it; DOS 2 lacks the call.
    bool canonical_name(const char* path, std::span<char, 128> buffer) override {
        return config_.version.major >= 3 && files.canonical_name(path, buffer);
    }
    void set_disk_transfer_address(FindRecord& record) override;
    Status find_first(const char* specification, std::uint16_t attributes) override;
    Status find_next() override;
    Status delete_file(const char* path) override;
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) override;
    Outcome<std::uint16_t> read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) override;
    Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                      std::span<const std::uint8_t> bytes) override;
    Status close_file(std::uint16_t handle) override;
    /// SimFiles::same_file_as_output, where the Config's file_table and DOS version let DOS
    /// answer; else false.
    bool same_file_as_output(std::uint16_t handle) override;
    Outcome<std::uint16_t> device_information(std::uint16_t handle) override;
    Status set_device_information(std::uint16_t handle, std::uint16_t information) override;
    Status direct_console_output(std::uint8_t byte) override;
    Outcome<std::uint8_t> flush_and_wait_for_key() override;
    void flush_keyboard() override;
    void disk_reset() override;
    [[noreturn]] void terminate(std::uint8_t exit_code) override;

    VideoMode video_mode() override;
    std::uint8_t font_information_rows(std::uint8_t preset_dl) override;
    CursorState cursor(std::uint8_t page) override;
    Adapter adapter() override { return config_.adapter; }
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

    // ---- HostActions --------------------------------------------------------------------

    /// Each convention as the Config sets it; DOS's where it sets none.
    HostConventions conventions() override;
    void write_diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
    void write_host_output(std::string_view line) override { host_output.emplace_back(line); }
    std::string_view take_failure_reason() override;
    std::uint8_t stop_wanted() override;
    bool start_dry_run() override {
        files.dry_run = config_.dry_run;
        return config_.dry_run;
    }
    void forget_judged_paths() override { files.judged_paths.forget(); }
    std::string_view take_judged_path() override { return files.judged_paths.take(); }
    /// With long names, by the entry each names, as the host's identity check would.
    bool names_open_file(std::uint16_t handle, const char* path) override {
        return files.names_open_file(handle, path);
    }
    Status long_current_directory(std::uint8_t drive, std::span<char, 260> buffer) override;
    std::string_view found_name() override { return files.found_name(); }
    std::string_view take_not_found_reason() override { return files.take_not_found_reason(); }
    /// The room of lent_output_bytes. What the report stores there joins the output at the
    /// next write, commit, key wait or end.
    OutputRoom* standard_output_room() override;
    /// output_loss_reason once a byte was lost to lose_output_after's full disk.
    std::string_view standard_output_loss() override {
        return output_lost_ ? output_loss_reason : std::string_view();
    }
    /// The simulated output holds nothing back; the fault plan can make the commit fail.
    Status commit_standard_output() override;

  private:
    // The vectors and the break state are the hosted machine's; these record their use.
    void interrupt_vector_set(std::uint8_t number, FarPointer handler) override;
    void break_checking_read() override;
    void break_checking_set(std::uint8_t state) override;

    struct Fault {
        Status failure = success;
        std::uint16_t extended_error;
        std::string host_reason;
    };
    /// Counts the call and gives the failure planned for it, if any.
    std::optional<Status> fault(Service service);
    void event(std::string name) { events.push_back(std::move(name)); }
    Outcome<std::uint16_t> write_standard_output(std::span<const std::uint8_t> bytes);
    /// What the report stored in the lent room, written as a write of it would be.
    void take_stored_output();
    void teletype(std::uint8_t byte);
    std::vector<Cell>& page_cells(std::uint8_t page);
    void clear_screen();

    Config config_;
    unsigned conventions_asked_ = 0;
    std::map<Service, unsigned> calls_;
    std::map<std::pair<Service, unsigned>, Fault> faults_;
    std::optional<std::size_t> output_room_;
    bool output_lost_ = false;
    std::vector<std::uint8_t> lent_;
    OutputRoom lent_room_;
    std::string failure_reason_;
    std::string taken_reason_;

    std::uint8_t mode_;
    std::uint8_t columns_;
    std::uint8_t rows_;
    std::uint8_t page_;
    std::uint16_t shape_;
    std::uint8_t border_ = 0;
    unsigned border_sets_ = 0;
    std::vector<std::vector<Cell>> pages_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> cursors_;
};

} // namespace tidyrun::sim
