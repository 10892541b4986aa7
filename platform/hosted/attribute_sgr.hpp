// PC text attributes as ECMA-48 graphic renditions (SGR) of the 16 ANSI colours.
#pragma once

#include <cstdint>
#include <string>

namespace tidyrun::hosted {

/// The complete SGR sequence that draws cells of the PC attribute: bits 0 to 3 the
/// foreground, 4 to 6 the background, bit 7 blink (SGR 5). It starts from SGR 0, so it does
/// not depend on what was selected before.
///
/// The PC's black background is the terminal's own background (SGR 49 by default), and
/// light grey on it is the terminal's own text colour: the ordinary attribute 07h is plain
/// SGR 0, so ordinary report text looks like any other output whatever the terminal's
/// colour scheme. Every other colour is the ANSI colour of the same name: 30 to 37 and 90
/// to 97 for the foreground, 40 to 47 for the background (PC brown is ANSI yellow).
std::string sgr_for_attribute(std::uint8_t attribute);

} // namespace tidyrun::hosted
