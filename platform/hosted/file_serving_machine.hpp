// A hosted machine whose file services the hosted file layer serves over its host's calls
// (file_layer.hpp): each file service of the machine interface goes to the layer, and the
// failure it gives back, a value, leaves here, and only here, its extended error for AH=59h
// and the host's error behind it for the machine's take_failure_reason. No system call:
// the host's calls make them. What a machine adds is the rest: the system calls of its
// console and output (ConsoleMachine) and its stop signals.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/hosted/answer.hpp"
#include "platform/hosted/console_machine.hpp"
#include "platform/hosted/held_diagnostics.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// Files is a hosted::FileLayer: the file services on paths under the machine interface's
/// names, each giving an Answer; handles(), the table of open_file's handles (owns, read,
/// close, device_information, set_device_information: hosted::OpenedHandles).
template <class Files>
class FileServingMachine : public ConsoleMachine {
  public:
    /// DOS 5.0: a DOS with AH=59h, so the core reads the extended error that each failed
    /// file service leaves.
    DosVersion dos_version() final { return DosVersion{5, 0}; }
    Outcome<std::uint8_t> current_drive() final { return from_files(files_.current_drive()); }
    Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) final {
        return from_files(files_.disk_free_space(drive));
    }
    Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) final {
        return from_files(files_.current_directory(drive, buffer));
    }
    /// A host's files are told apart by the host's identity check, not by DOS's names: the
    /// call is one the DOS of a hosted program lacks.
    bool canonical_name(const char*, std::span<char, 128>) final { return false; }
    Status long_current_directory(std::uint8_t drive, std::span<char, 260> buffer) final {
        return from_files(files_.current_directory(drive, buffer));
    }
    void set_disk_transfer_address(FindRecord& record) final {
        files_.set_disk_transfer_address(record);
    }
    Status find_first(const char* specification, std::uint16_t attributes) final {
        return from_files(files_.find_first(specification, attributes));
    }
    Status find_next() final { return from_files(files_.find_next()); }
    std::string_view found_name() final { return files_.found_name(); }
    Status delete_file(const char* path) final { return from_files(files_.delete_file(path)); }
    Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) final {
        return from_files(files_.open_file(path, access_mode));
    }
    /// A handle of open_file; any other is 6 and leaves the extended error as it was.
    Outcome<std::uint16_t> read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) final {
        if (!files_.handles().owns(handle))
            return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
        return from_files(files_.handles().read(handle, buffer));
    }
    /// A handle of open_file; any other is 6 and leaves the extended error as it was.
    Status close_file(std::uint16_t handle) final {
        if (!files_.handles().owns(handle)) return Status::dos_error(dos_error::invalid_handle);
        return from_files(files_.handles().close(handle));
    }
    /// Handles 0 to 2 are the machine's (standard_device_information), a handle of
    /// open_file the file layer's; any other is 6.
    Outcome<std::uint16_t> device_information(std::uint16_t handle) final {
        if (handle <= 2) return standard_device_information(handle);
        if (!files_.handles().owns(handle))
            return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
        return from_files(files_.handles().device_information(handle));
    }
    /// A handle of open_file, the file layer's; handles 0 to 2 keep nothing and succeed;
    /// any other is 6.
    Status set_device_information(std::uint16_t handle, std::uint16_t information) final {
        if (files_.handles().owns(handle))
            return from_files(files_.handles().set_device_information(handle, information));
        if (handle > 2) return Status::dos_error(dos_error::invalid_handle);
        return success;
    }
    /// Whether path is a second name of the file open on the handle, by the host's identity
    /// of files.
    bool names_open_file(std::uint16_t handle, const char* path) final {
        return files_.names_open_file(handle, path);
    }
    /// Why the last find first found nothing where names are there (case twins, none spelt
    /// as asked), once.
    std::string_view take_not_found_reason() final { return files_.take_not_found_reason(); }

    /// The conventions every file-serving host has: host names are long names (the file
    /// layer judges each component of a path as an 8.3 or a long name, long_names.hpp); a
    /// list made on the host is one item a line, and a UTF-8 byte-order mark is skipped;
    /// standard error takes diagnostics where the machine wants them; a redirected report
    /// writes its lines whole, control bytes shown, ended as the machine's host ends text;
    /// the report's own file is never deleted, and a lost report is told.
    HostConventions conventions() final {
        HostConventions conventions;
        conventions.long_names = true;
        conventions.list_read_by_lines = true;
        conventions.byte_order_mark_skipped = true;
        conventions.diagnostics_wanted = diagnostics_wanted_;
        conventions.standard_error_apart = !standard_error_is_report_;
        conventions.report_line_feed_alone = report_line_feed_alone_;
        conventions.redirected_lines_plain = true;
        conventions.cells_by_character = true;
        conventions.arguments = host_arguments();
        conventions.report_file_refused = true;
        conventions.report_loss_told = true;
        return conventions;
    }
    /// The file layer's dry run: its delete_file judges, and keeps the paths it judged.
    bool start_dry_run() final {
        files_.start_dry_run();
        return true;
    }
    void forget_judged_paths() final { files_.judged_paths().forget(); }
    std::string_view take_judged_path() final { return files_.judged_paths().take(); }

  protected:
    using ConsoleMachine::ConsoleMachine;
    ~FileServingMachine() = default;

    /// AX=4400h on handles 0 to 2, which are the machine's own.
    virtual Outcome<std::uint16_t> standard_device_information(std::uint16_t handle) = 0;

    /// The host's error behind the last failed file service, once: 0 when none stood behind
    /// it or it was taken.
    std::uint32_t take_host_error() { return std::exchange(host_error_, 0); }

    /// Set by the machine's constructor as it finds its standard handles: whether standard
    /// error goes where standard output goes, and whether it takes diagnostics.
    bool standard_error_is_report_ = true;
    bool diagnostics_wanted_ = true;
    /// Standard error's lines, held while the report is drawn where they would go.
    HeldDiagnostics held_diagnostics_;
    /// Set by a machine whose host's text ends its lines with LF alone (Linux).
    bool report_line_feed_alone_ = false;

    /// Built before the machine's own members and its constructor's body, so building it
    /// makes no system call: the machine sets the host up first (its standard handles, the
    /// system's error dialogs).
    Files files_;

  private:
    /// A file service's outcome; a failure leaves its extended error and host error.
    template <class T>
    [[gnu::always_inline]] Outcome<T> from_files(const Answer<T>& answer) {
        if (answer.ok()) [[likely]]
            return answer.value();
        const HostFailure& failure = answer.failure();
        extended_error_ = failure.extended_error;
        host_error_ = failure.host_error;
        return Outcome<T>(failure.status);
    }
    [[gnu::always_inline]] Status from_files(const Checked& answer) {
        if (answer.ok()) [[likely]]
            return success;
        const HostFailure& failure = answer.failure();
        extended_error_ = failure.extended_error;
        host_error_ = failure.host_error;
        return failure.status;
    }

    std::uint32_t host_error_ = 0;
};

} // namespace tidyrun::hosted
