// Code page 437: the glyph the PC's text screen draws for each byte, as the terminal shows it.
#pragma once

#include <cstdint>
#include <string>

namespace tidyrun::hosted {

/// The Unicode character the PC draws for the byte in a text cell. Control bytes have
/// glyphs of their own (1 is a smiling face, 7 a bullet); 0 and FFh draw blank.
char32_t cp437_character(std::uint8_t byte);

/// Appends what the terminal is sent to draw the byte in one cell: its glyph in UTF-8, or,
/// on a terminal whose character set is not UTF-8, the byte itself for 20h to 7Eh, a blank
/// for the blank glyphs and '?' for every other byte. Never a control byte.
void append_glyph(std::string& out, std::uint8_t byte, bool utf8);

} // namespace tidyrun::hosted
