#include "app/deletion_run.hpp"

#include <limits>
#include <source_location>

namespace tidyrun {

namespace {

constexpr std::uint8_t list_channel = 1;
constexpr std::string_view list_file = "FILELIST";

/// Where a condition was raised, for the rule that keeps the run from repeating a failure
/// it cannot get past.
enum class Place : std::uint8_t { elsewhere, loop_head, summary };

class Run {
  public:
    Run(Runtime& runtime, ListDeletion& state)
        : runtime_(runtime), program_(runtime.program), strings_(runtime.strings),
          report_(runtime.report), state_(state), prefix_(strings_.variable()),
          entry_(strings_.variable()), summary_(strings_.variable()) {}

    [[noreturn]] void run() {
        presence_check();
        program_.arm_trap();
        bool going = step(Place::elsewhere, runtime_.list.open_input(list_file, list_channel)) &&
                     step(Place::elsewhere, read_prefix());
        for (;;) {
            if (!going) trap();
            going = loop();
        }
    }

  private:
    /// Before the trap: the list file must be there, else two lines and exit code 1.
    void presence_check() {
        Result<String> found = runtime_.presence.first_match(list_file);
        program_.completed(completion_of(found));
        bool missing = strings_.length(found.value()) == 0;
        strings_.release(found.value());
        if (!missing) return;
        program_.completed(report_.print_line("ERROR - 'FILELIST' not found."));
        program_.completed(report_.print_line("Run GATHRON to create it."));
        program_.end_program(1);
    }

    /// From the loop head to the end of the program; false when a condition entered the
    /// trap, after which the run resumes at the loop head.
    bool loop() {
        for (;;) {
            Result<std::int16_t> end = runtime_.list.at_end(list_channel);
            if (!step(Place::loop_head, completion_of(end))) return false;
            if (end.value() != 0) break;
            if (!step(Place::elsewhere, read_entry())) return false;
            if (!step(Place::elsewhere, delete_entry())) return false;
            if (!step(Place::elsewhere, report_.print_text("Deleted:  "))) return false;
            if (!step(Place::elsewhere, report_.print_line(strings_.value(entry_)))) return false;
            if (state_.deleted_count < std::numeric_limits<std::int32_t>::max())
                ++state_.deleted_count;
        }
        if (!step(Place::summary, count_text())) return false;
        if (!step(Place::summary, print_summary())) return false;
        if (!step(Place::elsewhere, runtime_.list.close_channel(list_channel))) return false;
        program_.end_program(0);
    }

    /// Reports 53 and 75 with the current entry; every other condition passes silently.
    void trap() {
        if (program_.error_number() == 53) {
            program_.completed(report_.print_text("File not found:  "));
            program_.completed(report_.print_line(strings_.value(entry_)));
        }
        if (program_.error_number() == 75) {
            program_.completed(report_.print_text("Cannot delete file:  "));
            program_.completed(report_.print_line(strings_.value(entry_)));
        }
        program_.resume_at();
    }

    /// Ends one statement. A condition at the loop head or in the summary that follows one
    /// at the same place with nothing read from the list in between is not trapped: the run
    /// cannot get past it, so it ends the program with its error report.
    [[gnu::always_inline]] bool step(Place place, Completion statement,
                                     std::source_location at = std::source_location::current()) {
        if (statement) return true;
        std::uint32_t read = runtime_.list.bytes_delivered();
        bool repeated = place != Place::elsewhere && place == last_place_ && read == last_read_;
        last_place_ = place;
        last_read_ = read;
        if (repeated) return program_.completed_untrapped(statement, at);
        return program_.completed(statement, at);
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
        String text = TRY(strings_.integer_text(state_.deleted_count));
        return strings_.assign_text(summary_, text);
    }
    Completion print_summary() {
        String line = TRY(strings_.join_text(strings_.value(summary_), "  files deleted."));
        return report_.print_line(line);
    }

    Runtime& runtime_;
    Program& program_;
    StringSpace& strings_;
    Report& report_;
    ListDeletion& state_;
    StringVariable prefix_;
    StringVariable entry_;
    StringVariable summary_;
    Place last_place_ = Place::elsewhere;
    std::uint32_t last_read_ = 0;
};

} // namespace

void deletion_run(Runtime& runtime, ListDeletion& state) {
    Run(runtime, state).run();
}

} // namespace tidyrun
