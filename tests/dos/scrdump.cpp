// SCRDUMP.COM: the screen as the DOS tests read it back. The first letter of the command
// tail says what to do:
//   D FILE  writes FILE: the BIOS mode (0040:0049), columns (004A), rows - 1 (0084), active
//           page (0062), that page's cursor column and row (0050 + 2 x page) and cursor
//           shape (0060, two bytes), then every cell of the page's text video memory
//   M 1     sets 40 x 25 colour text (mode 1); M 50: 80 x 50 (mode 3, then the 8x8 font)
//   L       stores a marker on the last screen row, straight into video memory
//   A FILE  writes FILE: the adapter class the DOS machine detects and whether its stores
//           wait for the retrace, as one line
#include <string_view>

#include "platform/dos/dos_machine.hpp"
#include "platform/dos/far_memory.hpp"
#include "platform/dos/interrupts.hpp"
#include "platform/dos/video.hpp"

namespace {

using namespace tidyrun;
using dos::Registers;

constexpr std::uint16_t bios_data = 0x0040;

/// The rest of the tail after the letter, blanks skipped, as a zero-ended name.
struct Tail {
    char letter = 0;
    char argument[128] = {};
};

Tail parse(std::span<const std::uint8_t> tail) {
    Tail parsed;
    std::size_t at = 0;
    while (at < tail.size() && tail[at] == ' ') ++at;
    if (at < tail.size()) parsed.letter = static_cast<char>(tail[at++]);
    while (at < tail.size() && tail[at] == ' ') ++at;
    std::size_t length = 0;
    while (at < tail.size() && tail[at] != '\r' && tail[at] != ' ' &&
           length + 1 < sizeof parsed.argument)
        parsed.argument[length++] = static_cast<char>(tail[at++]);
    return parsed;
}

bool write_new_file(const char* name, const std::uint8_t* bytes, std::uint16_t count) {
    Registers create = dos::dos_registers(0x3C00);
    create.dx = dos::near_offset(name);
    dos_interrupt(&create);
    if (create.carry) return false;
    Registers write = dos::dos_registers(0x4000);
    write.bx = create.ax;
    write.cx = count;
    write.dx = dos::near_offset(bytes);
    dos_interrupt(&write);
    Registers close = dos::dos_registers(0x3E00);
    close.bx = create.ax;
    dos_interrupt(&close);
    return !write.carry && write.ax == count;
}

// Room for the header and the largest text page, 80 x 50 cells.
std::uint8_t dump[8 + 80 * 50 * 2];

bool dump_screen(const char* name) {
    std::uint8_t mode = dos::peek_byte(bios_data, 0x49);
    std::uint8_t columns = dos::peek_byte(bios_data, 0x4A);
    std::uint8_t last_row = dos::peek_byte(bios_data, 0x84);
    std::uint8_t page = dos::peek_byte(bios_data, 0x62);
    if (last_row == 0) last_row = 24; // a BIOS without the variable: 25 rows
    std::uint16_t cursor = dos::peek_word(bios_data, static_cast<std::uint16_t>(0x50 + 2 * page));
    std::uint16_t shape = dos::peek_word(bios_data, 0x60);
    dump[0] = mode;
    dump[1] = columns;
    dump[2] = last_row;
    dump[3] = page;
    dump[4] = static_cast<std::uint8_t>(cursor & 0xFF);
    dump[5] = static_cast<std::uint8_t>(cursor >> 8);
    dump[6] = static_cast<std::uint8_t>(shape & 0xFF);
    dump[7] = static_cast<std::uint8_t>(shape >> 8);
    auto size = static_cast<std::uint16_t>(columns * (last_row + 1) * 2);
    if (size > sizeof dump - 8) return false;
    std::uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
    auto start = static_cast<std::uint16_t>(page * dos::peek_word(bios_data, 0x4C));
    dos::peek_bytes(segment, start, dump + 8, size);
    return write_new_file(name, dump, static_cast<std::uint16_t>(size + 8));
}

void set_mode(std::string_view which) {
    dos::VideoRegisters mode{.ax = static_cast<std::uint16_t>(which == "1" ? 0x0001 : 0x0003)};
    dos::video_interrupt(mode);
    if (which == "50") {
        dos::VideoRegisters font{.ax = 0x1112, .bx = 0x0000};
        dos::video_interrupt(font);
    }
}

constexpr std::string_view marker = "LAST ROW";
constexpr std::uint8_t marker_attribute = 0x1E;

void mark_last_row(dos::DosMachine& machine) {
    Cell cells[marker.size()];
    for (std::size_t i = 0; i < marker.size(); ++i)
        cells[i] = Cell{static_cast<std::uint8_t>(marker[i]), marker_attribute};
    std::uint8_t last_row = dos::peek_byte(bios_data, 0x84);
    if (last_row == 0) last_row = 24;
    machine.store_cells(dos::peek_byte(bios_data, 0x62), last_row, 0, cells);
}

bool write_adapter(dos::DosMachine& machine, const char* name) {
    static constexpr std::string_view names[] = {"monochrome", "hercules", "cga",     "ega",
                                                 "mcga",       "vga",      "terminal"};
    std::string_view adapter = names[static_cast<int>(machine.adapter())];
    std::string_view snow = machine.avoids_snow() ? " waits-for-retrace\r\n" : " no-wait\r\n";
    std::uint8_t line[40];
    std::size_t length = 0;
    for (char c : adapter) line[length++] = static_cast<std::uint8_t>(c);
    for (char c : snow) line[length++] = static_cast<std::uint8_t>(c);
    return write_new_file(name, line, static_cast<std::uint16_t>(length));
}

} // namespace

extern "C" [[noreturn]] void dos_main() {
    dos::DosMachine machine;
    Tail tail = parse(machine.command_tail());
    bool done = false;
    switch (tail.letter) {
    case 'D': done = dump_screen(tail.argument); break;
    case 'M':
        set_mode(std::string_view(tail.argument, __builtin_strlen(tail.argument)));
        done = true;
        break;
    case 'L':
        mark_last_row(machine);
        done = true;
        break;
    case 'A': done = write_adapter(machine, tail.argument); break;
    }
    machine.terminate(done ? 0 : 1);
}
