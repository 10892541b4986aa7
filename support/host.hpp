// The core's view of the host it runs on: the host's conventions, read once when the
// runtime is built, and its actions. In the DOS program's build there is no host: the
// conventions are DOS's (every one off) and actions() is null, so what uses them folds away.
#pragma once

#include "platform/host_actions.hpp"
#include "platform/machine.hpp"

namespace tidyrun {

class Host {
  public:
    /// Asks the machine for its host once; a machine without one keeps DOS's conventions.
    explicit Host(Machine& machine)
        : actions_(host_conventions_built ? machine.host() : nullptr),
          conventions_(actions_ != nullptr ? actions_->conventions() : HostConventions{}) {}
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /// The conventions, fixed for the run.
    const HostConventions& conventions() const { return conventions_; }
    /// The host's actions; null without a host, and always in the DOS program's build.
    HostActions* actions() const { return host_conventions_built ? actions_ : nullptr; }

    /// The exit code of a stop the user asked for, 0 while none is wanted or without a host.
    std::uint8_t stop_wanted() const {
        HostActions* host = actions();
        return host != nullptr ? host->stop_wanted() : 0;
    }

  private:
    HostActions* const actions_;
    const HostConventions conventions_;
};

} // namespace tidyrun
