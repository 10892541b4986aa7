// How many cells of a console a Unicode character fills: 2 for the wide characters of East
// Asian scripts and the emoji, 0 for those that join the one before (combining marks,
// variation selectors, zero-width spaces) or act (C1 controls), 1 for every other.
#pragma once

#include <cstdint>

namespace tidyrun::hosted {

std::uint8_t cell_width(char32_t character);

} // namespace tidyrun::hosted
