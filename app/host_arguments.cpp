#include "app/host_arguments.hpp"

#include "support/diagnostics.hpp"

namespace tidyrun {

void answer_version_request(Machine& machine, const Host& host) {
    HostActions* actions = host.actions();
    if (actions == nullptr || host.conventions().arguments.request != HostRequest::version) return;
    // Nothing is taken over yet, so there is nothing to give back.
    actions->write_host_output(version_line);
    machine.terminate(0);
}

void refuse_other_tails(Runtime& runtime, const HostArguments& host, bool blank_tail) {
    if (!host.refuses_other_tails || blank_tail) return;
    Diagnostics(runtime.host).argument_refused(host.first_argument);
    runtime.program.end_program(exit_after_refusal);
}

} // namespace tidyrun
