#include "platform/hosted/attribute_sgr.hpp"

namespace tidyrun::hosted {

namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) to ANSI
// colour order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int light_grey = 7;
constexpr int black = 0;
} // namespace

std::string sgr_for_attribute(std::uint8_t attribute) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    bool blink = (attribute & 0x80) != 0;

    std::string sequence = "\x1b[0";
    if (!(foreground == light_grey && background == black)) {
        int base = foreground >= 8 ? 90 : 30;
        sequence += ';' + std::to_string(base + ansi_colour[foreground & 7]);
    }
    if (background != black) sequence += ';' + std::to_string(40 + ansi_colour[background]);
    if (blink) sequence += ";5";
    sequence += 'm';
    return sequence;
}

} // namespace tidyrun::hosted
