// A pattern search's walk through its directory's DOS view, in DOS-name order, from where
// it stands to the next host name the pattern reaches. The place is the last DOS name
// visited, so entries deleted meanwhile (ours or anyone's) are simply not there to be
// visited. An 8.3 pattern walks only the names that begin with its literal leading
// characters, a long one every name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/long_names.hpp"

namespace tidyrun::hosted {

class PatternWalk {
  public:
    /// A walk for the last component of a path, which holds a wildcard, from the start,
    /// matched by the machine's rules.
    void start(std::string_view component, const NameRules& rules);
    /// Forgets the pattern, its texts' room kept. Every find first does it, so it is here.
    void reset() {
        pattern_.reset();
        prefix_.clear();
        last_.clear();
        place_ = {};
        started_ = false;
    }

    /// The host name of the next match in the view, or none at the end of the names. Its
    /// DOS name is dos_name(), until the next call.
    std::optional<std::string_view> next(const DosView& view);
    std::string_view dos_name() const { return last_; }

  private:
    std::optional<ComponentPattern> pattern_;
    /// An 8.3 pattern's leading characters before any wildcard: every match's DOS name
    /// starts with them, so the walk starts where they do and ends where they stop.
    std::string prefix_;
    std::string last_; ///< the DOS name of the last match or candidate visited
    DosView::Place place_;
    bool started_ = false;
};

} // namespace tidyrun::hosted
