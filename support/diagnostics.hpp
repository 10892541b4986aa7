// Diagnostics on standard error, a hosted convention: a line for each entry that gets no
// report line, for a condition while reading the list, for a stop, and copies of what the
// report says of a missing list or in an error report. Each line is composed in fixed
// storage here and handed to the host whole; where the host wants no diagnostics
// (DOS, whose standard error is the console itself) nothing is composed at all.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.hpp"
#include "support/conditions.hpp"
#include "support/host.hpp"

namespace tidyrun {

class Diagnostics {
  public:
    /// The longest line, its LF aside. An entry or argument that would make a line longer is
    /// cut and ends in "...", so what follows it is always whole.
    static constexpr std::size_t longest_line = 512;

    /// A view of the host's standard error: holds nothing of its own, so any caller makes
    /// one where it needs it.
    explicit Diagnostics(const Host& host) : host_(host) {}

    /// Whether lines are written: built with the host conventions, and wanted by the host.
    bool wanted() const { return host_conventions_built && host_.conventions().diagnostics_wanted; }

    /// `tidyrun: ENTRY: REASON` for an entry the condition left without a report line: the
    /// entry as read, its control bytes as \xNN; the condition's text, then `: ` and the
    /// host's reason where the machine has one for the last failure.
    void entry_failed(std::span<const std::uint8_t> entry, std::uint8_t condition) {
        if (wanted()) reason_line(true, entry, condition);
    }
    /// `tidyrun: ENTRY: File already open: it is this run's report` for an entry whose
    /// match is the file the report is written into, which is never deleted.
    void entry_is_report(std::span<const std::uint8_t> entry) {
        if (wanted()) reason_line(true, entry, condition::file_already_open, report_reason);
    }
    /// `tidyrun: report: REASON` once the redirected report lost bytes, REASON the host's
    /// words for why.
    void report_lost(std::string_view reason) {
        if (wanted()) write_report_lost(reason);
    }
    /// `tidyrun: ENTRY: N files deleted, then REASON` (`would be deleted` in the dry run)
    /// for a pattern that stopped at the condition after deleting N files (N from 1), in
    /// place of the entry's other line; REASON as entry_failed gives it.
    void entry_failed_part_way(std::span<const std::uint8_t> entry, std::uint32_t files_deleted,
                               std::uint8_t condition, bool dry) {
        if (wanted()) write_failed_part_way(entry, files_deleted, condition, dry);
    }
    /// For an entry that found no file: `tidyrun: ENTRY: File not found: REASON` where the
    /// machine says why a name that is there was passed over, then, under a prefix,
    /// `tidyrun: ENTRY: not found as PATH`, PATH the prefix and the entry joined. Control
    /// bytes as \xNN; the entry, the reason and the path cut and ended in "..." where the
    /// line would pass longest_line.
    void entry_not_found(std::span<const std::uint8_t> entry,
                         std::span<const std::uint8_t> prefix) {
        if (wanted()) write_not_found(entry, prefix);
    }
    /// `tidyrun: FILELIST: the first line, 'X', is the folder of the entries: ...` for a list
    /// read by lines whose first line names no folder: X the line as read, shown and cut as
    /// an entry is.
    void first_line_refused(std::span<const std::uint8_t> line) {
        if (wanted()) write_first_line_refused(line);
    }
    /// `tidyrun: FILELIST: REASON` for a condition while the list was read.
    void list_failed(std::uint8_t condition) {
        if (wanted()) reason_line(true, list_file_name(), condition);
    }
    /// `tidyrun: FILELIST: REASON` for a list file that is there but could not be opened:
    /// the condition's text, then the host's words where it has any (why a name that is
    /// there was not found, else its reason for the failure) and they say more.
    void list_unopened(std::uint8_t condition) {
        if (wanted()) write_list_unopened(condition);
    }
    /// `tidyrun: hint: there is a 'NAME' here: the list is read from FILELIST` for a missing
    /// list beside a file of that name (FILELIST.txt in any case).
    void text_list_hint(std::string_view host_name) {
        if (wanted()) write_text_list_hint(host_name);
    }
    /// `tidyrun: REASON` for a condition that concerns neither an entry nor the list.
    void failed(std::uint8_t condition) {
        if (wanted()) reason_line(false, {}, condition);
    }
    /// Forgets the host's reason for the last failure: a condition that gets a report line
    /// must not lend its reason to a later one.
    /// For an entry whose deletion was refused, which its report line shows: `tidyrun:
    /// ENTRY: Path/File access error: REASON` only where the machine gives its reason.
    void entry_refused(std::span<const std::uint8_t> entry) {
        if (wanted()) reason_line(true, entry, condition::path_file_access_error, {}, true);
    }
    void forget_host_reason() {
        if (wanted()) (void)actions().take_failure_reason();
    }

    /// `tidyrun: ` and a line the report also shows, where standard error is not where the
    /// report goes (else the user would read it twice).
    void copy_of_report_line(std::string_view line) {
        if (copies_wanted()) write_copy(line);
    }
    /// `tidyrun: ` and the error report's text, on the same terms as copy_of_report_line.
    void copy_of_error_report(std::uint8_t condition, CodeAddress at) {
        if (copies_wanted()) write_error_report_copy(condition, at);
    }

    /// `tidyrun: unrecognised argument 'X'`, then `Try 'tidyrun --help'.`, for arguments the
    /// hosted program refuses: X the first argument as given (no byte shown otherwise), cut
    /// and ended in "..." where the line would pass longest_line. Written whatever
    /// the diagnostics_wanted convention says, since the refusal is the program's only answer.
    void argument_refused(std::string_view argument);
    /// The dry run asked of a machine that has none: nothing was read or deleted. Written
    /// whatever the diagnostics_wanted convention says, as the refusal of arguments is.
    void dry_run_refused();

    /// `tidyrun: interrupted`, after `tidyrun: ENTRY: interrupted after N files` when a stop
    /// came between the files of the entry's pattern (files_deleted > 0).
    void interrupted(std::span<const std::uint8_t> entry, std::uint32_t files_deleted) {
        if (wanted()) write_interrupted(entry, files_deleted);
    }

  private:
    static std::span<const std::uint8_t> list_file_name();
    bool copies_wanted() const { return wanted() && host_.conventions().standard_error_apart; }
    /// The host's actions, where wanted() or a refusal says there is a host: never in the
    /// DOS program's build, where the lines' code folds away.
    HostActions& actions() const {
        if constexpr (!host_conventions_built) __builtin_unreachable();
        return *host_.actions();
    }
    /// Why the report's own file is refused.
    static constexpr std::string_view report_reason = "it is this run's report";
    /// `tidyrun: `, the subject and `: ` where there is one, then the reason: own_reason
    /// where given, else the host's for the last failure.
    /// only_with_reason: no line where neither a reason of its own nor the host's is given.
    void reason_line(bool with_subject, std::span<const std::uint8_t> subject,
                     std::uint8_t condition, std::string_view own_reason = {},
                     bool only_with_reason = false);
    void write_report_lost(std::string_view reason);
    void write_copy(std::string_view line);
    void write_list_unopened(std::uint8_t condition);
    void write_text_list_hint(std::string_view host_name);
    void write_error_report_copy(std::uint8_t condition, CodeAddress at);
    void write_failed_part_way(std::span<const std::uint8_t> entry, std::uint32_t files_deleted,
                               std::uint8_t condition, bool dry);
    void write_interrupted(std::span<const std::uint8_t> entry, std::uint32_t files_deleted);
    void write_not_found(std::span<const std::uint8_t> entry, std::span<const std::uint8_t> prefix);
    void write_first_line_refused(std::span<const std::uint8_t> line);

    const Host& host_;
};

} // namespace tidyrun
