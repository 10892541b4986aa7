// The hosted program's own arguments: the version line, the hosted options under the usage
// screen, and the refusal of what a hosted user cannot have meant as a run. None of it is
// in TIDYRUN.COM, where every tail but the usage request starts the run.
#pragma once

#include <string_view>

#include "platform/machine.hpp"
#include "support/runtime.hpp"

namespace tidyrun {

/// The version and the maker's notice of the usage screen's title, on one line.
inline constexpr std::string_view version_line = "tidyrun 1.01 (C) 2026 The TIDYRUN Authors.";

/// The lines that follow the usage screen when the host's help option asked for it: the
/// options, the list's format in brief and where the rest is told on this host.
inline constexpr std::string_view host_option_lines[] = {
    "",
    "Options: -n, --dry-run        - show what a run would delete.",
    "         --version            - show the version.",
    "         -h, --help           - show this screen.",
    "",
    "List:    FILELIST has one name a line. Line 1, empty or ending in / or \\, is",
    "         the folder of the entries. Each further line is a file name, a",
    "         pattern (* and ? in its last part) or a relative path. Run tidyrun -n",
    "         first on a list from elsewhere.",
#ifdef _WIN32
    "More:    README.TXT, beside tidyrun.exe.",
#else
    "More:    the manual page, tidyrun(1).",
#endif
};

/// The exit code of arguments the program refuses.
inline constexpr int exit_after_refusal = 2;

/// Before start-up: writes the version line and ends the program with exit code 0 when the
/// host's arguments ask for it; returns otherwise.
void answer_version_request(Machine& machine, const Host& host);

/// After start-up, with the usage request answered: ends the program with exit code 2,
/// reading and deleting nothing, when the host refuses the tail (any but empty or blanks),
/// after two standard-error lines naming the first argument; returns otherwise.
void refuse_other_tails(Runtime& runtime, const HostArguments& host, bool blank_tail);

} // namespace tidyrun
