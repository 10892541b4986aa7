/*
 * Works out which display adapter is present and writes text cells straight into video memory.
 * Detection asks the BIOS through video_interrupt, newest service first, and falls back on the
 * BIOS video mode and on watching a status port. Cell stores read the mode, column count and page
 * length from the BIOS data area on every call, so they follow a mode change without any state
 * kept here. The status port polls are bounded, so a card that lacks a bit cannot hang the
 * program.
 */
#include "platform/dos/video.hpp"

#include "platform/dos/far_memory.hpp"

namespace tidyrun::dos {

namespace {

constexpr std::uint16_t bios_data = 0x0040;
constexpr std::uint16_t bios_video_mode = 0x0049;
constexpr std::uint16_t bios_columns = 0x004A;
constexpr std::uint16_t bios_page_length = 0x004C;
// One word per page: the column in the low byte, the row in the high byte.
constexpr std::uint16_t bios_cursor_positions = 0x0050;

constexpr std::uint16_t monochrome_memory = 0xB000;
constexpr std::uint16_t colour_memory = 0xB800;
constexpr std::uint8_t monochrome_mode = 7;

constexpr std::uint16_t monochrome_status_port = 0x3BA;
constexpr std::uint16_t colour_status_port = 0x3DA;
constexpr std::uint8_t display_not_enabled = 0x01; // horizontal or vertical retrace
constexpr std::uint8_t vertical_retrace = 0x08;
constexpr std::uint8_t hercules_vertical_sync = 0x80;

/// Polls of a status port: long enough to see several frames on any card, short enough
/// that a card without the bit only costs a moment.
constexpr unsigned status_polls = 0x8000;

// Compares up to 32768 further reads with the first one and stops at the first difference. A bit
// that stays constant, set or clear, gives false.
bool status_bit_changes(std::uint16_t port, std::uint8_t bit) {
    std::uint8_t first = port_in(port) & bit;
    for (unsigned poll = 0; poll < status_polls; ++poll)
        if ((port_in(port) & bit) != first) return true;
    return false;
}

Adapter from_display_code(std::uint8_t code, bool& known) {
    known = true;
    switch (code) {
    case 0x01: return Adapter::monochrome;
    case 0x02: return Adapter::cga;
    case 0x04:
    case 0x05: return Adapter::ega;
    case 0x07:
    case 0x08: return Adapter::vga;
    case 0x0A:
    case 0x0B:
    case 0x0C: return Adapter::mcga;
    // The adapter returned here is only a filler: the caller has to look at known before using it.
    // It must not be monochrome, which detect_adapter tests before known.
    default: known = false; return Adapter::cga;
    }
}

} // namespace

void video_interrupt(VideoRegisters& registers) {
    std::uint32_t ax = registers.ax, bx = registers.bx, cx = registers.cx, dx = registers.dx;
    // The registers a BIOS may change but the compiler is not told about are saved on the stack
    // and popped in reverse order. The in-out operands are fixed to registers, so the moved stack
    // pointer does not affect them.
    __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\t"
                     "int $0x10\n\t"
                     "popl %%edi\n\tpopl %%esi\n\tpopl %%ebp\n\tpopw %%es\n\tpopw %%ds"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                     :
                     : "memory", "cc");
    registers.ax = static_cast<std::uint16_t>(ax);
    registers.bx = static_cast<std::uint16_t>(bx);
    registers.cx = static_cast<std::uint16_t>(cx);
    registers.dx = static_cast<std::uint16_t>(dx);
}

Adapter detect_adapter() {
    VideoRegisters display{.ax = 0x1A00};
    video_interrupt(display);
    // AL comes back as 1Ah only if the BIOS has this service; BL then holds the active display's
    // code. An unknown code falls through to the older tests.
    if ((display.ax & 0xFF) == 0x1A) {
        bool known = false;
        Adapter adapter = from_display_code(static_cast<std::uint8_t>(display.bx & 0xFF), known);
        if (adapter == Adapter::monochrome)
            return status_bit_changes(monochrome_status_port, hercules_vertical_sync)
                       ? Adapter::hercules
                       : Adapter::monochrome;
        if (known) return adapter;
    }
    VideoRegisters ega{.ax = 0x1200, .bx = 0x0010};
    video_interrupt(ega);
    // BL goes in as 10h and an EGA BIOS replaces it with its memory size, so an unchanged value
    // means there is none.
    if ((ega.bx & 0xFF) != 0x10) return Adapter::ega;
    if (peek_byte(bios_data, bios_video_mode) == monochrome_mode)
        return status_bit_changes(monochrome_status_port, hercules_vertical_sync)
                   ? Adapter::hercules
                   : Adapter::monochrome;
    return Adapter::cga;
}

bool cga_shows_retrace() {
    return status_bit_changes(colour_status_port, display_not_enabled);
}

void store_text_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                      std::span<const Cell> cells, bool avoid_snow) {
    std::uint16_t segment = peek_byte(bios_data, bios_video_mode) == monochrome_mode
                                ? monochrome_memory
                                : colour_memory;
    std::uint16_t columns = peek_word(bios_data, bios_columns);
    // With 80 columns and a page length of 4096, page 1, row 2, column 5 gives 4096 + 2 * (2 * 80
    // + 5) = 4426.
    auto offset = static_cast<std::uint16_t>(page * peek_word(bios_data, bios_page_length) +
                                             2 * (row * columns + column));
    // The block copy below takes the cells as raw words, so a Cell must be exactly one character
    // byte and one attribute byte.
    static_assert(sizeof(Cell) == 2);
    if (!avoid_snow) {
        poke_words(segment, offset, cells.data(), static_cast<std::uint16_t>(cells.size()));
        return;
    }
    // Once set, it stays set for the rest of this call, and the remaining cells are stored without
    // waiting.
    bool in_vertical_retrace = false;
    for (Cell cell : cells) {
        // An interrupt between seeing the retrace and storing the cell would use up the short gap.
        // They are enabled again after each cell, so pending ones are served during a long run.
        interrupts_off();
        // Waits for the display to be active first: a retrace already under way may be nearly
        // over, and the next loop has to catch one at its start. If the polls run out, the cell is
        // stored anyway.
        for (unsigned poll = 0; !in_vertical_retrace && poll < status_polls; ++poll) {
            std::uint8_t status = port_in(colour_status_port);
            if (status & vertical_retrace) in_vertical_retrace = true;
            if (!(status & display_not_enabled)) break;
        }
        for (unsigned poll = 0; !in_vertical_retrace && poll < status_polls; ++poll) {
            std::uint8_t status = port_in(colour_status_port);
            if (status & vertical_retrace) in_vertical_retrace = true;
            if (status & display_not_enabled) break;
        }
        // Character in the low byte, attribute in the high: 41h with attribute 07h is stored as
        // 0741h.
        poke_word(segment, offset,
                  static_cast<std::uint16_t>(cell.character | (cell.attribute << 8)));
        interrupts_on();
        offset = static_cast<std::uint16_t>(offset + 2);
    }
}

// Changes only the BIOS variable; it neither calls INT 10h nor touches a port.
void write_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    poke_word(bios_data, static_cast<std::uint16_t>(bios_cursor_positions + 2 * page),
              static_cast<std::uint16_t>(column | (row << 8)));
}

} // namespace tidyrun::dos
