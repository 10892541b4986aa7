// The presence query: the name of the first ordinary file a specification matches.
#pragma once

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/host.hpp"
#include "support/strings.hpp"

namespace tidyrun {

class PresenceQuery {
  public:
    PresenceQuery(Machine& machine, const Host& host, StringSpace& strings)
        : machine_(machine), host_(host), strings_(strings) {}

    /// The found name (NAME.EXT as the find record holds it) of the first ordinary or
    /// read-only file that specification matches, as a new temporary; the empty string when
    /// none matches or the search fails. A specification ending in a separator looks for
    /// "*.*" there. Fails only with 64 or 68 from the normalisation and with the condition
    /// of a critical error. A temporary specification is released.
    Result<String> first_match(String specification);

  private:
    Machine& machine_;
    const Host& host_;
    StringSpace& strings_;
    FindRecord record_{};
};

} // namespace tidyrun
