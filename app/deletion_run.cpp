// The run is a program with one error trap, armed after the presence check. A failed open
// or prefix read ends the program with its error report and exit code 255, but for the 62
// of an empty list, which the trap takes. From then on every statement may raise a
// condition: in the loop the end test, the entry read, the deletion, the report line, the
// summary and the close. The trap reports File not found and Path/File access error with
// the current entry and passes any other condition silently; a condition inside the trap
// ends the program. The run then resumes at the loop head, so the failing entry is left
// behind and the next one read. A condition at the loop head or in the summary that
// follows one at the same place with nothing read from the list in between would come back
// at every resume: it is not trapped but ends the program with its error report and exit
// code 255, so the run always ends.
//
// Where the host conventions are built, a condition that leaves an entry without a report
// line is also told on standard error, and a stop the user asks for ends the run at the
// next file boundary, without the summary, so the report cannot pass for a whole run.
//
// Where the machine reads the list by lines, the first line must name a folder (empty, or
// ending in a separator or a drive's colon): any other runs no entry, since a names-only
// list would make its first name the prefix of every other. A blank line is no entry.
//
// The dry run is this same run on a machine whose delete only judges: its lines say what
// the run would do ("Would delete:", "Would skip:" for an entry the run gives no line),
// each followed by the host paths of the files judged deleted for that entry.
#include "app/deletion_run.hpp"

#include <cstdint>
#include <limits>
#include <source_location>

#include "support/conditions.hpp"
#include "support/diagnostics.hpp"

namespace tidyrun {

namespace {

constexpr std::uint8_t list_channel = 1;
constexpr std::string_view list_file = "FILELIST";
/// The exit code of an error that ended the run, as the error report's.
constexpr int exit_after_unopened_list = 255;

/// Where a condition was raised, for the rule that keeps the run from repeating a failure
/// it cannot get past.
enum class Place : std::uint8_t { elsewhere, loop_head, summary };

/// What a statement's condition concerns, for its line on standard error. A deletion is
/// the entry's own judgement, which a dry run shows even where the run gives no line.
enum class Subject : std::uint8_t { entry, deletion, list, run };

class Run {
  public:
    Run(Runtime& runtime, RunKind kind)
        : runtime_(runtime), program_(runtime.program), strings_(runtime.strings),
          report_(runtime.report), prefix_(strings_.variable()), entry_(strings_.variable()),
          summary_(strings_.variable()), dry_(kind == RunKind::dry) {}

    [[noreturn]] void run() {
        if constexpr (host_conventions_built) program_.count_report_loss();
        presence_check();
        program_.arm_trap();
        // A list that cannot be opened, or whose prefix cannot be read, runs no entry: an
        // empty prefix would take every entry in the current folder. Only an empty list
        // (62 at the prefix) goes on, to its summary of 0. On a host, a list that cannot be
        // opened says so in one line.
        Completion opened = runtime_.list.open_input(list_file, list_channel);
        if constexpr (host_conventions_built) end_if_the_list_cannot_be_opened(opened);
        if (!opened) end_for_the_list(opened);
        Completion prefix = read_prefix();
        if (!prefix && prefix.failure().condition != condition::input_past_end_of_file) {
            // A read the host refused is the list's own failure, said in one line; a device
            // failure and an item the reader could not hold (5, 14) keep their error report.
            if constexpr (host_conventions_built)
                if (prefix.failure().condition == condition::path_file_access_error)
                    end_if_the_list_cannot_be_opened(prefix);
            end_for_the_list(prefix);
        }
        if (trapped_at(Place::elsewhere, prefix, Subject::list))
            trap();
        else if (runtime_.list.reads_by_lines())
            refuse_a_first_line_that_is_no_folder();
        for (;;) {
            from_loop_head();
            trap();
        }
    }

  private:
    /// Before the trap: the list file must be there, else two lines and exit code 1.
    void presence_check() {
        Result<String> found = runtime_.presence.first_match(list_file);
        program_.end_on_failure(completion_of(found));
        bool missing = strings_.length(found.value()) == 0;
        strings_.release(found.value());
        if (!missing) return;
        program_.end_on_failure(report_.print_line("ERROR - 'FILELIST' not found."));
        diagnostics().copy_of_report_line("ERROR - 'FILELIST' not found.");
        program_.end_on_failure(report_.print_line("Run GATHRON to create it."));
        diagnostics().copy_of_report_line("Run GATHRON to create it.");
        if constexpr (host_conventions_built) hint_of_a_text_list();
        program_.end_program(1);
    }

    /// Ends the program for a list that cannot be opened or read before its first entry:
    /// where the host conventions are built, the list's line on standard error first.
    [[noreturn]] void end_for_the_list(Completion failed,
                                       std::source_location at = std::source_location::current()) {
        if constexpr (host_conventions_built)
            diagnostics().list_failed(static_cast<std::uint8_t>(failed.failure().condition));
        program_.end_on_failure(failed, at);
        __builtin_unreachable(); // a failure ends the program
    }

    /// On a host, a missing list beside a FILELIST.txt (any case), as a text editor saves
    /// one: standard error names that file.
    void hint_of_a_text_list() {
        HostActions* host = runtime_.host.actions();
        if (host == nullptr || !runtime_.host.conventions().long_names) return;
        Result<String> found = runtime_.presence.first_match("FILELIST.TXT");
        if (!found) return;
        bool there = strings_.length(found.value()) != 0;
        strings_.release(found.value());
        if (there) diagnostics().text_list_hint(host->found_name());
    }

    /// On a host (its list read by lines, its diagnostics wanted), a list file that is there
    /// (the presence check found it) but cannot be opened, or whose first line cannot be
    /// read, ends the run before any entry: one line with the host's reason, exit code 255,
    /// no report line, since no entry was read.
    void end_if_the_list_cannot_be_opened(const Completion& opened) {
        const HostConventions& host = runtime_.host.conventions();
        if (opened || !host.list_read_by_lines || !host.diagnostics_wanted) return;
        diagnostics().list_unopened(opened.failure().condition);
        program_.end_program(exit_after_unopened_list);
    }

    /// From the loop head to the end of the program; returns only when a condition entered
    /// the trap.
    void from_loop_head() {
        for (;;) {
            if constexpr (host_conventions_built) stop_if_wanted(runtime_.host.stop_wanted(), 0);
            Result<std::int16_t> end = runtime_.list.at_end(list_channel);
            if (trapped_at(Place::loop_head, completion_of(end), Subject::list)) return;
            if (end.value() != 0) break;
            if (trapped_at(Place::elsewhere, read_entry(), Subject::list)) return;
            if (runtime_.list.last_line_blank()) continue;
            if (dry()) runtime_.host.actions()->forget_judged_paths();
            if (trapped_at(Place::elsewhere, delete_entry(), Subject::deletion)) return;
            if constexpr (host_conventions_built) {
                PatternDeletion::Interruption stop = runtime_.deletion.interruption();
                stop_if_wanted(stop.exit_code, stop.files_deleted);
            }
            if (trapped_at(Place::elsewhere,
                           report_.print_text(dry() ? std::string_view("Would delete:  ")
                                                    : std::string_view("Deleted:  ")),
                           Subject::entry))
                return;
            if (trapped_at(Place::elsewhere, report_.print_line(strings_.value(entry_)),
                           Subject::entry))
                return;
            if (dry() && trapped_at(Place::elsewhere, print_judged_paths(), Subject::entry)) return;
            if (deleted_count_ < std::numeric_limits<std::int32_t>::max()) ++deleted_count_;
        }
        if (trapped_at(Place::summary, count_text(), Subject::run)) return;
        if (trapped_at(Place::summary, print_summary(), Subject::run)) return;
        if (trapped_at(Place::elsewhere, runtime_.list.close_channel(list_channel), Subject::list))
            return;
        program_.end_program(0);
    }

    /// Reports File not found and Path/File access error with the current entry; every
    /// other condition passes silently.
    void trap() {
        if (program_.error_number() == condition::file_not_found) {
            program_.end_on_failure(report_.print_text("File not found:  "));
            program_.end_on_failure(report_.print_line(strings_.value(entry_)));
        }
        if (program_.error_number() == condition::path_file_access_error) {
            program_.end_on_failure(report_.print_text("Cannot delete file:  "));
            program_.end_on_failure(report_.print_line(strings_.value(entry_)));
        }
        if (dry() && failed_subject_ == Subject::deletion) show_judgement();
        if constexpr (host_conventions_built) diagnose();
        program_.leave_trap();
    }

    /// The trapped condition on standard error, where it left the entry without a report
    /// line or concerns the list or the run; for an entry not found, why and where; for a
    /// pattern that stopped part way, how many files it deleted first.
    void diagnose() {
        std::uint8_t condition = static_cast<std::uint8_t>(program_.error_number());
        if (failed_subject_ == Subject::deletion) {
            if (std::uint32_t part = runtime_.deletion.deleted_before_failure()) {
                diagnostics().entry_failed_part_way(strings_.bytes(strings_.value(entry_)), part,
                                                    condition, dry());
                return;
            }
        }
        if (condition == condition::path_file_access_error &&
            failed_subject_ == Subject::deletion) {
            // The report's line says it; the host's reason, where it has one, says why.
            diagnostics().entry_refused(strings_.bytes(strings_.value(entry_)));
            return;
        }
        if (condition == condition::file_not_found ||
            condition == condition::path_file_access_error) {
            diagnostics().forget_host_reason();
            if (condition == condition::file_not_found && failed_subject_ == Subject::deletion)
                diagnostics().entry_not_found(strings_.bytes(strings_.value(entry_)),
                                              strings_.bytes(strings_.value(prefix_)));
            return;
        }
        switch (failed_subject_) {
        case Subject::entry:
        case Subject::deletion:
            if (failed_subject_ == Subject::deletion && runtime_.deletion.refused_report())
                diagnostics().entry_is_report(strings_.bytes(strings_.value(entry_)));
            else
                diagnostics().entry_failed(strings_.bytes(strings_.value(entry_)), condition);
            break;
        case Subject::list: diagnostics().list_failed(condition); break;
        case Subject::run: diagnostics().failed(condition); break;
        }
    }

    /// In the dry run's trap, for an entry whose judgement failed: `Would skip:  ENTRY` where
    /// the run gives no line, then the files judged deleted before the failure.
    void show_judgement() {
        std::uint8_t condition = static_cast<std::uint8_t>(program_.error_number());
        if (condition != condition::file_not_found &&
            condition != condition::path_file_access_error) {
            program_.end_on_failure(report_.print_text("Would skip:  "));
            program_.end_on_failure(report_.print_line(strings_.value(entry_)));
        }
        program_.end_on_failure(print_judged_paths());
    }

    /// Under an entry's line in the dry run: four blanks and the host path of each file
    /// judged deleted for it, its control bytes shown as \xNN.
    Completion print_judged_paths() {
        for (;;) {
            std::string_view path = runtime_.host.actions()->take_judged_path();
            if (path.empty()) return {};
            TRY(report_.print_text("    "));
            TRY(report_.print_shown_line(path));
        }
    }

    /// Whether this is the dry run; never where the host conventions are not built.
    bool dry() const { return host_conventions_built && dry_; }

    /// Ends the run for a stop the machine wants (exit_code not 0): the report's lines so
    /// far, no summary, the stop on standard error. files_deleted: how many of the current
    /// entry's files a pattern deleted before the stop.
    void stop_if_wanted(std::uint8_t exit_code, std::uint32_t files_deleted) {
        if (exit_code == 0) return;
        diagnostics().interrupted(strings_.bytes(strings_.value(entry_)), files_deleted);
        program_.end_program(exit_code);
    }

    /// Ends one statement raised at place; true when its condition entered the trap. A
    /// repeat at the loop head or in the summary, as the top of this file says, ends the
    /// program instead.
    [[gnu::always_inline]] bool
    trapped_at(Place place, Completion statement, Subject subject,
               std::source_location at = std::source_location::current()) {
        if (statement) return false;
        if constexpr (host_conventions_built) failed_subject_ = subject;
        std::uint32_t read = runtime_.list.bytes_delivered();
        bool repeated = place != Place::elsewhere && place == last_place_ && read == last_read_;
        last_place_ = place;
        last_read_ = read;
        if (repeated) program_.end_on_failure(statement, at); // a failure: does not return
        return program_.trapped(statement, at);
    }

    Diagnostics diagnostics() { return Diagnostics(runtime_.host); }

    /// By lines: a first line that is not a folder ends the program with its line on
    /// standard error and the error report of 64, before any entry is read.
    void refuse_a_first_line_that_is_no_folder() {
        std::span<const std::uint8_t> line = strings_.bytes(strings_.value(prefix_));
        if (names_a_folder(line)) return;
        diagnostics().first_line_refused(line);
        program_.end_on_failure(raise_error(condition::bad_file_name));
    }
    /// Empty, or ending in a separator, or a drive letter and its colon.
    static bool names_a_folder(std::span<const std::uint8_t> line) {
        if (line.empty()) return true;
        std::uint8_t last = line.back();
        if (last == '/' || last == '\\') return true;
        std::uint8_t letter = line[0] | 0x20;
        return line.size() == 2 && last == ':' && letter >= 'a' && letter <= 'z';
    }

    Completion read_prefix() {
        String item = TRY(runtime_.list.read_item(list_channel));
        return strings_.assign_text(prefix_, item);
    }
    Completion read_entry() {
        String item = TRY(runtime_.list.read_item(list_channel));
        return strings_.assign_text(entry_, item);
    }
    Completion delete_entry() {
        String specification =
            TRY(strings_.join_text(strings_.value(prefix_), strings_.value(entry_)));
        return runtime_.deletion.delete_matching(specification);
    }
    Completion count_text() {
        String text = TRY(strings_.integer_text(deleted_count_));
        return strings_.assign_text(summary_, text);
    }
    Completion print_summary() {
        String line = TRY(strings_.join_text(strings_.value(summary_),
                                             dry() ? std::string_view("  files would be deleted.")
                                                   : std::string_view("  files deleted.")));
        return report_.print_line(line);
    }

    Runtime& runtime_;
    Program& program_;
    StringSpace& strings_;
    Report& report_;
    StringVariable prefix_;
    StringVariable entry_;
    StringVariable summary_;
    Place last_place_ = Place::elsewhere;
    Subject failed_subject_ = Subject::run;
    std::uint32_t last_read_ = 0;
    /// Entries deleted. Kept in 32 bits so that the summary shows the true number.
    std::int32_t deleted_count_ = 0;
    bool dry_;
};

} // namespace

void deletion_run(Runtime& runtime, RunKind kind) {
    Run(runtime, kind).run();
}

} // namespace tidyrun
