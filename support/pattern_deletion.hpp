// Pattern deletion: every ordinary file that a file specification names is deleted.
#pragma once

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/host.hpp"
#include "support/strings.hpp"

namespace tidyrun {

class PatternDeletion {
  public:
    PatternDeletion(Machine& machine, const Host& host, StringSpace& strings, Channels& channels)
        : machine_(machine), host_(host), strings_(strings), channels_(channels),
          long_names_(host_conventions_built && host.conventions().long_names) {}

    /// Deletes, in the order of DOS's directory search, every ordinary or read-only file that
    /// specification matches (wildcards in its last component). Stops at the first failure,
    /// and what was deleted before it stays deleted: 64 or 68 from the normalisation, 53
    /// when nothing matches or a deletion fails other than with DOS error 5, 55 for a file
    /// open on a channel (which is never deleted), 75 for DOS error 5, or a critical error's
    /// condition. A temporary specification is released.
    /// Where the host conventions are built, a stop the machine wants between two files
    /// ends it early with success and an interruption() to show for it.
    Completion delete_matching(String specification);

    /// A stop the user asked for between the files of the last delete_matching: its exit
    /// code, 0 when there was none, and how many files it deleted before the stop.
    struct Interruption {
        std::uint8_t exit_code = 0;
        std::uint32_t files_deleted = 0;
    };
    Interruption interruption() const { return interruption_; }
    /// Whether the 55 of the last delete_matching was for the report's own file (the
    /// report_file_refused convention); never in the DOS program's build.
    bool refused_report() const { return host_conventions_built && refused_report_; }
    /// How many files the last delete_matching deleted before the failure that stopped it;
    /// 0 where it did not fail, and always without the host conventions.
    std::uint32_t deleted_before_failure() const {
        return host_conventions_built ? deleted_before_failure_ : 0;
    }

  private:
    /// Whether the full path names a file open on a channel: the same name, with '/' and
    /// '\' as one separator and a run of them as one; with DOS's names, the same name DOS
    /// knows it by; or the same file as the machine tells.
    /// last_at: where its last component starts.
    bool is_open(const char* full_path, std::size_t last_at) const;
    /// Whether the full path, the last match, names the file the report is written into,
    /// where the host or DOS can tell.
    bool is_report(const char* full_path);

    Machine& machine_;
    const Host& host_;
    StringSpace& strings_;
    Channels& channels_;
    FindRecord record_{};
    Interruption interruption_{};
    bool refused_report_ = false;
    std::uint32_t deleted_before_failure_ = 0;
    /// The host's long names; false in the DOS program's build.
    const bool long_names_;
};

} // namespace tidyrun
