// The usage screen's lines, as the tests of the entry expect them.
#pragma once

#include <string>
#include <vector>

namespace tidyrun::test {

inline const std::string title = "TIDYRUN  ver 1.01   (C) 2026 The TIDYRUN Authors.";
inline const std::vector<std::string> usage_lines = {
    "",
    title,
    std::string(49, '-'),
    "Deletes all files specified in FILELIST.",
    "Redirect output to a file for a report.",
    "",
    "Usage:   TIDYRUN              - report to screen.",
    "         TIDYRUN  >report     - report to a file.",
};

} // namespace tidyrun::test
