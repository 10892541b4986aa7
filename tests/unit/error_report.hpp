// The error report that ends an error run, as the tests recognise it: a line break, the
// condition's text, the fixed words and the address, and a line break.
#pragma once

#include <regex>
#include <string>

namespace tidyrun::test {

inline constexpr char error_report_pattern[] =
    "\r\n([^\r\n]+) in line No line number in module TIDYRUN  at address "
    "([0-9A-F]{4}):([0-9A-F]{4})\r\n";

/// One error report: group 1 is the condition's text, groups 2 and 3 the address's segment
/// and offset.
inline const std::regex error_report(error_report_pattern);
/// An error report with nothing after it.
inline const std::regex error_report_at_end(std::string(error_report_pattern) + "$");

} // namespace tidyrun::test
