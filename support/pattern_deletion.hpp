// Pattern deletion: every ordinary file that a file specification names is deleted.
#pragma once

#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/result.hpp"
#include "support/strings.hpp"

namespace tidyrun {

class PatternDeletion {
  public:
    PatternDeletion(Machine& machine, StringSpace& strings, Channels& channels)
        : machine_(machine), strings_(strings), channels_(channels) {}

    /// Deletes, in the order of DOS's directory search, every ordinary or read-only file that
    /// specification matches (wildcards in its last component). Stops at the first failure,
    /// and what was deleted before it stays deleted: 64 or 68 from the normalisation, 53
    /// when nothing matches or a deletion fails other than with DOS error 5, 55 for a file
    /// open on a channel (which is never deleted), 75 for DOS error 5, or a critical error's
    /// condition. A temporary specification is released.
    Completion delete_matching(String specification);

  private:
    /// Whether the full path names a file open on a channel: the same name, with '/' and
    /// '\' as one separator and a run of them as one, or the same file as the machine tells.
    /// last_at: where its last component starts.
    bool is_open(const char* full_path, std::size_t last_at) const;

    Machine& machine_;
    StringSpace& strings_;
    Channels& channels_;
    FindRecord record_{};
};

} // namespace tidyrun
