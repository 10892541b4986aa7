#include "platform/hosted/cp437.hpp"

#include <string_view>

#include "platform/hosted/utf8.hpp"

namespace tidyrun::hosted {

namespace {

// The glyphs of 00h to 1Fh, 0 being blank.
constexpr std::u16string_view low_glyphs = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// The glyphs of 80h to FFh; FFh is a no-break space.
constexpr std::u16string_view high_glyphs = u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
                                            u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                            u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(low_glyphs.size() == 32 && high_glyphs.size() == 128);

constexpr char32_t house = U'⌂'; // 7Fh

} // namespace

char32_t cp437_character(std::uint8_t byte) {
    if (byte < 0x20) return low_glyphs[byte];
    if (byte == 0x7F) return house;
    if (byte > 0x7F) return high_glyphs[byte - 0x80];
    return byte;
}

void append_glyph(std::string& out, std::uint8_t byte, bool utf8) {
    char32_t c = cp437_character(byte);
    if (!utf8) {
        if (byte >= 0x20 && byte <= 0x7E)
            out.push_back(static_cast<char>(byte));
        else
            out.push_back(c == U' ' || c == U'\u00A0' ? ' ' : '?');
        return;
    }
    append_utf8(out, c);
}

} // namespace tidyrun::hosted
