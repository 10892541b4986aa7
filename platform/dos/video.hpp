// The PC BIOS video services (INT 10h), the adapter class and the text video memory, for
// the DOS program.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.hpp"

namespace tidyrun::dos {

/// The registers of one INT 10h call, in and out.
struct VideoRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

/// INT 10h. BP, SI, DI, DS and ES are kept: some BIOSes destroy them (AH=06h), and
/// AX=1130h returns a pointer in ES:BP.
void video_interrupt(VideoRegisters& registers);

/// The adapter class: INT 10h AX=1A00h (VGA and MCGA), AH=12h BL=10h (EGA), then the mode
/// for a monochrome adapter and the vertical-sync bit of port 3BAh for a Hercules card.
Adapter detect_adapter();

/// Whether a CGA's status register (port 3DAh) shows its display-enable bit changing: a
/// card whose stores must wait for the retrace so the screen shows no snow.
bool cga_shows_retrace();

/// Stores the cells at page:row:column of the text video memory: B000h in mode 7, B800h in
/// every other mode, the page starting at page x the BIOS page length (0040:004C). With
/// avoid_snow, each cell waits (interrupts off) for the display-enable period and then the
/// next horizontal retrace, until a vertical retrace frees the rest of the run.
void store_text_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                      std::span<const Cell> cells, bool avoid_snow);

/// Sets the cursor position the BIOS keeps for the page (0040:0050 + 2 x page).
void write_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column);

} // namespace tidyrun::dos
