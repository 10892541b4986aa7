/*
 * Carries out each machine operation as one or a few DOS or BIOS calls. A method fills a register
 * block, issues the interrupt through `call` or `video_interrupt`, and picks its result out of the
 * returned registers. `status_of`, `ax_of` and `failure_of` turn the carry and critical flags into
 * outcomes. The constructor's version and adapter findings steer later calls, for DOS 2 and 3 lack
 * services that later versions have. `fault_end` is shared with `dos_fault_ended`, which restores
 * the cursor and ends the program after a fault, so `note_fault_ending` has to run before a fault
 * handler can.
 */
#include "platform/dos/dos_machine.hpp"

#include "platform/dos/far_memory.hpp"
#include "platform/dos/interrupts.hpp"
#include "platform/dos/video.hpp"

extern "C" {
// From the linker script: the program segment prefix at offset 0, and the room between
// the program's storage and its stack.
extern std::uint8_t program_segment_prefix[256];
extern std::uint8_t string_storage_start[];
extern std::uint8_t string_storage_end[];
}

namespace tidyrun::dos {

namespace {

// The tail's text begins just after its length byte at 80h. That byte is not read: `command_tail`
// looks for the carriage return.
constexpr std::uint16_t command_tail_offset = 0x81;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint16_t read_only_attribute = attribute::read_only;

/// What the fault handlers need to end the program on their own: the machine, the core's
/// ending and the cursor shape found at start-up.
struct FaultEnd {
    DosMachine* machine = nullptr;
    Machine::FaultEnding ending = nullptr;
    // In the BIOS form: start line in the high byte, end line in the low byte. It means something
    // only once `cursor_shape_saved` is set.
    std::uint16_t cursor_shape = 0;
    bool cursor_shape_saved = false;
};
// Initialised at compile time, since no static constructors run in this program.
constinit FaultEnd fault_end{};

/// Whether DOS's system file table entries of standard output and of the handle are one
/// disk file: the same drive, not a device, and the same bytes from `from` to the end of
/// the name (the directory sector and slot, then the name). Each entry is found through
/// INT 2Fh AX=1220h (the handle's table number) and AX=1216h (the entry), ES:DI set to 0:0
/// first, so that a DOS that does not answer (the carry set, or ES:DI as it was) gives
/// false.
[[gnu::always_inline]] inline bool same_entry_as_output(std::uint16_t handle, std::uint16_t from) {
    // Two passes, counted in CX: the first looks up handle 1 (standard output) and pushes its
    // entry's address, the second looks up the handle in SI. DS:SI and ES:DI then point at the two
    // entries. The byte at offset 5 holds the drive and the device bit; mask BFh leaves out bit 6,
    // which changes with writing. From 1Bh the compare covers 16 bytes, from 1Dh 14, both ending
    // with the name at 2Ah.
    std::uint8_t same;
    // The failure path must leave the stack level: label 6 drops the 4-byte return address, and on
    // the second pass (CX not 0) also the 4 bytes of the saved entry address. Its `orb $1` clears
    // the zero flag, so the shared `sete` at label 9 gives false. The `clc` before the interrupt
    // matters because a handler that ignores the call returns the flags as they were.
    __asm__ volatile("pushw %%ds\n\t"
                     "pushw %%es\n\t"
                     "movw $1, %%bx\n\t"
                     "xorw %%cx, %%cx\n"
                     "1:\tmovw $0x1220, %%ax\n\t"
                     "call 5f\n\t"
                     // A closed handle's FFh is no entry that AX=1216h gives.
                     "movb %%es:(%%di), %%bl\n\t"
                     "xorb %%bh, %%bh\n\t"
                     "movw $0x1216, %%ax\n\t"
                     "call 5f\n\t"
                     "incw %%cx\n\t"
                     "cmpw $2, %%cx\n\t"
                     "je 2f\n\t"
                     "pushw %%es\n\t"
                     "pushw %%di\n\t"
                     "movw %%si, %%bx\n\t"
                     "jmp 1b\n"
                     // INT 2Fh with AX and BX: ES:DI, or on to the failure without returning.
                     "5:\txorw %%di, %%di\n\t"
                     "movw %%di, %%es\n\t"
                     "clc\n\t"
                     "int $0x2f\n\t"
                     "jc 6f\n\t"
                     "movw %%es, %%ax\n\t"
                     "orw %%di, %%ax\n\t"
                     "jz 6f\n\t"
                     "retl\n"
                     "6:\tpopl %%eax\n"
                     "jcxz 3f\n\t"
                     "popl %%eax\n"
                     "3:\torb $1, %%cl\n\t"
                     "jmp 9f\n"
                     "2:\tpopw %%si\n\t"
                     "popw %%ds\n\t"
                     "movb 5(%%si), %%al\n\t"
                     "xorb %%es:5(%%di), %%al\n\t"
                     "testb $0xbf, %%al\n\t"
                     "jnz 9f\n\t"
                     "testb $0x80, 5(%%si)\n\t"
                     "jnz 9f\n\t"
                     "addw %%dx, %%si\n\t"
                     "addw %%dx, %%di\n\t"
                     "movw $0x2b, %%cx\n\t"
                     "subw %%dx, %%cx\n\t"
                     "cld\n\t"
                     "repe cmpsb\n"
                     "9:\tsete %%al\n\t"
                     "popw %%es\n\t"
                     "popw %%ds"
                     : "=a"(same), "+S"(handle), "+d"(from)
                     :
                     : "ebx", "ecx", "edi", "memory", "cc");
    return same != 0;
}

// Works on its own copy, so the caller's block keeps the values it was filled with.
Registers call(Registers registers) {
    dos_interrupt(&registers);
    return registers;
}

template <class T>
Outcome<T> failure_of(const Registers& registers) {
    // The critical flag is tested before AX is used: after a critical error the code comes from
    // `last_critical_error()`, not from AX.
    if (registers.critical) return Outcome<T>::critical(last_critical_error());
    return Outcome<T>::dos_error(registers.ax);
}

Status status_of(const Registers& registers) {
    if (registers.critical || registers.carry) return failure_of<Done>(registers);
    return success;
}

Outcome<std::uint16_t> ax_of(const Registers& registers) {
    if (registers.critical || registers.carry) return failure_of<std::uint16_t>(registers);
    return registers.ax;
}

// Only the offset is passed, so the pointer has to lie in the segment that DS names during the
// call.
Registers with_dx(std::uint16_t ax, const volatile void* pointer) {
    Registers registers = dos_registers(ax);
    registers.dx = near_offset(pointer);
    return registers;
}

FarPointer get_vector(std::uint8_t number) {
    // The interrupt number goes in AL: 24h makes AX 3524h. DOS answers in ES:BX.
    Registers got = call(dos_registers(static_cast<std::uint16_t>(0x3500 | number)));
    return FarPointer{got.es, got.bx};
}

void put_vector(std::uint8_t number, FarPointer handler) {
    Registers registers = dos_registers(static_cast<std::uint16_t>(0x2500 | number));
    // DOS takes the handler's address in DS:DX. DS is replaced because an old vector being put
    // back usually lies outside this program's segment.
    registers.ds = handler.segment;
    registers.dx = handler.offset;
    (void)call(registers);
}

// Kept free of the class so that both `set_cursor_shape` and `dos_fault_ended` can use it.
void put_cursor_shape(std::uint16_t shape) {
    VideoRegisters registers{.ax = 0x0100, .cx = shape};
    video_interrupt(registers);
}

} // namespace

DosMachine::DosMachine() {
    Registers got = call(dos_registers(0x3000));
    std::uint8_t major = static_cast<std::uint8_t>(got.ax & 0xFF);
    // AL is the major version and AH the minor: AX = 1E03h is DOS 3.30. DOS 1 has no such call and
    // leaves AL 0, which is recorded as version 1.
    version_ =
        DosVersion{major == 0 ? std::uint8_t{1} : major, static_cast<std::uint8_t>(got.ax >> 8)};
    note_dos_major_version(version_.major);
    adapter_ = detect_adapter();
    // Needs `adapter_` set first; the retrace is examined on a CGA only.
    avoid_snow_ = adapter_ == Adapter::cga && cga_shows_retrace();
}

// ---- MS-DOS ----------------------------------------------------------------------------------

Outcome<std::uint8_t> DosMachine::current_drive() {
    Registers got = call(dos_registers(0x1900));
    // AH=19h reports no error through the carry, so just the critical flag counts. AL is 0 for A:,
    // 1 for B:.
    if (got.critical) return failure_of<std::uint8_t>(got);
    return static_cast<std::uint8_t>(got.ax & 0xFF);
}

Outcome<std::uint16_t> DosMachine::disk_free_space(std::uint8_t drive) {
    Registers registers = dos_registers(0x3600);
    // Here 0 is the default drive and 1 is A:, unlike the numbering `current_drive` returns. For a
    // valid drive AX holds the sectors per cluster; the cluster counts in the other registers are
    // not passed on.
    registers.dx = drive;
    Registers got = call(registers);
    if (got.critical) return failure_of<std::uint16_t>(got);
    return got.ax; // FFFFh for a drive that does not exist; AH=36h sets no carry
}

// DOS writes a zero-ended path without drive letter or leading backslash, at most 64 bytes, hence
// the fixed span. Drive 0 is the default drive.
Status DosMachine::current_directory(std::uint8_t drive, std::span<char, 64> buffer) {
    Registers registers = dos_registers(0x4700);
    registers.dx = drive;
    registers.si = near_offset(buffer.data());
    return status_of(call(registers));
}

bool DosMachine::canonical_name(const char* path, std::span<char, 128> buffer) {
    // DOS 2 gives no error for a function it lacks: it is not asked.
    if (version_.major < 3) return false;
    // DOS reads the path at DS:SI and writes the full name at ES:DI. The buffer is of use only
    // when the result is true.
    Registers registers = dos_registers(0x6000);
    registers.si = near_offset(path);
    registers.di = near_offset(buffer.data());
    dos_interrupt(&registers); // in place: no copy in and out, for a bool
    return !registers.carry && !registers.critical;
}

void DosMachine::set_disk_transfer_address(FindRecord& record) {
    // DOS keeps writing to this address on later finds, so the record must outlive them. The
    // pointer is kept for `drop_trailing_dot`, as the find calls do not name the record.
    transfer_record_ = &record;
    (void)call(with_dx(0x1A00, &record));
}

void DosMachine::drop_trailing_dot() {
    if (transfer_record_ == nullptr) return;
    char* name = transfer_record_->name;
    std::size_t length = 0;
    while (length < sizeof transfer_record_->name && name[length] != 0) ++length;
    // "FILELIST." has length 9, so the dot at index 8 becomes the terminator. An empty name, or
    // one with no zero within the field, is left alone.
    if (length > 0 && length < sizeof transfer_record_->name && name[length - 1] == '.')
        name[length - 1] = 0;
}

Status DosMachine::find_first(const char* specification, std::uint16_t attributes) {
    Registers registers = with_dx(0x4E00, specification);
    registers.cx = attributes;
    Status found = status_of(call(registers));
    // A failed search gives no new name, so the record is touched only on success.
    if (found.ok()) drop_trailing_dot();
    return found;
}

Status DosMachine::find_next() {
    // DOS continues from the search state it left in the transfer record, so `find_first` must
    // have succeeded and the record must be unchanged since.
    Status found = status_of(call(dos_registers(0x4F00)));
    if (found.ok()) drop_trailing_dot();
    return found;
}

Status DosMachine::delete_file(const char* path) {
    Registers attributes = call(with_dx(0x4300, path));
    // A missing file ends here with the error of the attribute call; the delete is not tried.
    if (attributes.critical || attributes.carry) return failure_of<Done>(attributes);
    if (attributes.cx & read_only_attribute) return Status::dos_error(dos_error::access_denied);
    return status_of(call(with_dx(0x4100, path)));
}

// The access mode fills AL: 0 reads, 1 writes, 2 does both, so mode 2 gives AX = 3D02h. The result
// is the new handle, which the caller closes.
Outcome<std::uint16_t> DosMachine::open_file(const char* path, std::uint8_t access_mode) {
    return ax_of(call(with_dx(static_cast<std::uint16_t>(0x3D00 | access_mode), path)));
}

Outcome<std::uint16_t> DosMachine::read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    Registers registers = with_dx(0x3F00, buffer.data());
    registers.bx = handle;
    // CX holds 16 bits, so the buffer must be smaller than 64 KiB. The count returned may be less
    // than asked, and is 0 at the end of a file.
    registers.cx = static_cast<std::uint16_t>(buffer.size());
    return ax_of(call(registers));
}

Outcome<std::uint16_t> DosMachine::write_file(std::uint16_t handle,
                                              std::span<const std::uint8_t> bytes) {
    Registers registers = with_dx(0x4000, bytes.data());
    registers.bx = handle;
    // An empty span is not a no-op: with CX = 0 DOS sets the file's length to the current
    // position. A full disk shows as a count below the size asked, without the carry, so callers
    // must compare the two.
    registers.cx = static_cast<std::uint16_t>(bytes.size());
    return ax_of(call(registers));
}

Status DosMachine::close_file(std::uint16_t handle) {
    Registers registers = dos_registers(0x3E00);
    registers.bx = handle;
    return status_of(call(registers));
}

Outcome<std::uint16_t> DosMachine::device_information(std::uint16_t handle) {
    Registers registers = dos_registers(0x4400);
    registers.bx = handle;
    Registers got = call(registers);
    if (got.critical || got.carry) return failure_of<std::uint16_t>(got);
    // The information word comes back in DX, not AX, so `ax_of` does not fit. Bit 7 set means a
    // device.
    return got.dx;
}

Status DosMachine::set_device_information(std::uint16_t handle, std::uint16_t information) {
    Registers registers = dos_registers(0x4401);
    registers.bx = handle;
    // DOS expects the high byte of DX to be 0, so a word from `device_information` needs its high
    // byte cleared before it is passed here.
    registers.dx = information;
    return status_of(call(registers));
}

bool DosMachine::same_file_as_output(std::uint16_t handle) {
    // DOS 4 and later keep the directory sector in 32 bits at 1Bh, DOS 3.10 and later in 16
    // at 1Dh; the slot at 1Fh and the name at 20h follow. (DOS 3.0 lays its table out
    // otherwise: there the bytes compared are no file's, and two handles of one file may
    // differ in them, so it may fail to tell, never name another file. DOS 2 answers
    // neither call.)
    return same_entry_as_output(handle, version_.major >= 4 ? 0x1B : 0x1D);
}

std::uint16_t DosMachine::extended_error() {
    // DOS 2 lacks AH=59h; 0 stands for no extended error.
    if (version_.major < 3) return 0;
    return call(dos_registers(0x5900)).ax; // BX = 0
}

Status DosMachine::direct_console_output(std::uint8_t byte) {
    Registers registers = dos_registers(0x0600);
    // The byte FFh cannot be printed this way: DOS takes DL = FFh as a request for input.
    registers.dx = byte;
    Registers got = call(registers);
    if (got.critical) return failure_of<Done>(got);
    return success;
}

Outcome<std::uint8_t> DosMachine::flush_and_wait_for_key() {
    // AH=0Ch empties the type-ahead, then runs the function in AL: 07h waits for a key without
    // echo or Ctrl-C check. A function key gives 0.
    Registers got = call(dos_registers(0x0C07));
    if (got.critical) return failure_of<std::uint8_t>(got);
    return static_cast<std::uint8_t>(got.ax & 0xFF);
}

// With AL = 0 no input function follows the flush, so this does not wait.
void DosMachine::flush_keyboard() {
    (void)call(dos_registers(0x0C00));
}

std::uint8_t DosMachine::break_checking() {
    return static_cast<std::uint8_t>(call(dos_registers(0x3300)).dx & 0xFF);
}

void DosMachine::set_break_checking(std::uint8_t state) {
    Registers registers = dos_registers(0x3301);
    registers.dx = state;
    (void)call(registers);
}

FarPointer DosMachine::interrupt_vector(std::uint8_t number) {
    return get_vector(number);
}

void DosMachine::set_interrupt_vector(std::uint8_t number, FarPointer handler) {
    put_vector(number, handler);
}

FarPointer DosMachine::handler_address(Handler which) {
    return FarPointer{program_segment(), handler_offset(which)};
}

void DosMachine::note_fault_ending(FaultEnding ending) {
    // `dos_fault_ended` uses both pointers without a null test, so they must be set before the
    // fault vectors point at this program.
    fault_end.machine = this;
    fault_end.ending = ending;
}

void DosMachine::disk_reset() {
    (void)call(dos_registers(0x0D00));
}

void DosMachine::terminate(std::uint8_t exit_code) {
    // The loop keeps the promise not to return: if the call ever comes back, it is made again.
    for (;;) (void)call(dos_registers(static_cast<std::uint16_t>(0x4C00 | exit_code)));
}

// ---- PC BIOS and the text screen ------------------------------------------------------------

VideoMode DosMachine::video_mode() {
    VideoRegisters registers{.ax = 0x0F00};
    video_interrupt(registers);
    // AL is the mode, AH the columns and BH the active page: AX = 5003h is mode 3 with 80 columns.
    return VideoMode{static_cast<std::uint8_t>(registers.ax & 0xFF),
                     static_cast<std::uint8_t>(registers.ax >> 8),
                     static_cast<std::uint8_t>(registers.bx >> 8)};
}

std::uint8_t DosMachine::font_information_rows(std::uint8_t preset_dl) {
    // A BIOS without this call leaves DL alone, so the caller gets its own preset back and can
    // tell. Otherwise DL is the last row's number, 24 on a 25-line screen.
    VideoRegisters registers{.ax = 0x1130, .bx = 0x0000, .dx = preset_dl};
    video_interrupt(registers);
    return static_cast<std::uint8_t>(registers.dx & 0xFF);
}

CursorState DosMachine::cursor(std::uint8_t page) {
    VideoRegisters registers{.ax = 0x0300, .bx = static_cast<std::uint16_t>(page << 8)};
    video_interrupt(registers);
    // Just the first call saves the shape. It must therefore come before the program changes the
    // cursor, or a fault would restore the changed one.
    if (!fault_end.cursor_shape_saved) {
        fault_end.cursor_shape = registers.cx;
        fault_end.cursor_shape_saved = true;
    }
    return CursorState{static_cast<std::uint8_t>(registers.dx >> 8),
                       static_cast<std::uint8_t>(registers.dx & 0xFF), registers.cx};
}

void DosMachine::set_video_mode(std::uint8_t mode) {
    VideoRegisters registers{.ax = mode};
    video_interrupt(registers);
}

void DosMachine::select_page(std::uint8_t page) {
    VideoRegisters registers{.ax = static_cast<std::uint16_t>(0x0500 | page)};
    video_interrupt(registers);
}

void DosMachine::set_cursor_shape(std::uint16_t shape) {
    put_cursor_shape(shape);
}

void DosMachine::set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    // Row and column share DX: row 24, column 79 is 184Fh.
    VideoRegisters registers{.ax = 0x0200,
                             .bx = static_cast<std::uint16_t>(page << 8),
                             .dx = static_cast<std::uint16_t>(row << 8 | column)};
    video_interrupt(registers);
}

void DosMachine::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    // The lines freed take the attribute in BH. A line count of 0 blanks the whole window, whose
    // corners are inclusive.
    VideoRegisters registers{.ax = static_cast<std::uint16_t>(0x0600 | lines),
                             .bx = static_cast<std::uint16_t>(attribute << 8),
                             .cx = static_cast<std::uint16_t>(top << 8 | left),
                             .dx = static_cast<std::uint16_t>(bottom << 8 | right)};
    video_interrupt(registers);
}

void DosMachine::set_border(std::uint8_t colour) {
    VideoRegisters registers{.ax = 0x0B00, .bx = colour};
    video_interrupt(registers);
}

void DosMachine::store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                             std::span<const Cell> cells) {
    store_text_cells(page, row, column, cells, avoid_snow_);
}

void DosMachine::set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    write_cursor_variable(page, row, column);
}

// ---- The program itself -------------------------------------------------------------------

std::span<const std::uint8_t> DosMachine::command_tail() {
    const std::uint8_t* tail = program_segment_prefix + command_tail_offset;
    std::size_t length = 0;
    // 256 - 129 = 127 bytes, so the search cannot leave the prefix.
    const std::size_t room = sizeof program_segment_prefix - command_tail_offset;
    while (length < room && tail[length] != carriage_return) ++length;
    // For " A:" and a carriage return the length goes from 3 to 4. Without a carriage return it
    // stays 127.
    if (length < room) ++length; // the carriage return belongs to the tail
    // The span points into the prefix itself, and DOS's default transfer area starts at 80h there.
    // A find made before `set_disk_transfer_address` would overwrite the tail.
    return {tail, length};
}

std::span<std::uint8_t> DosMachine::string_storage() {
    // The linker symbols mark places, not objects: their addresses bound the room, and their
    // difference is its size.
    return {string_storage_start,
            static_cast<std::size_t>(string_storage_end - string_storage_start)};
}

CodeAddress DosMachine::code_address(const void* return_address, std::uint32_t) {
    return CodeAddress{program_segment(), near_offset(return_address)};
}

} // namespace tidyrun::dos

extern "C" void dos_fault_ended(std::uint32_t condition, std::uint32_t segment,
                                std::uint32_t offset) {
    using namespace tidyrun;
    using namespace tidyrun::dos;
    // Only take_over installs the fault handlers, and it names the ending first.
    DosMachine& machine = *fault_end.machine;
    // The ending runs first, since it supplies the exit code and may still use the machine. The
    // cursor shape follows, if one was saved, and `terminate` comes last because it does not
    // return.
    std::uint8_t exit_code = fault_end.ending(
        machine, static_cast<std::uint16_t>(condition),
        CodeAddress{static_cast<std::uint16_t>(segment), static_cast<std::uint16_t>(offset)});
    if (fault_end.cursor_shape_saved) put_cursor_shape(fault_end.cursor_shape);
    machine.terminate(exit_code);
}
