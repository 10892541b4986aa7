// The one interface between the core (app/, support/) and the machine it runs on.
//
// Every operation stands for one MS-DOS (INT 21h) or PC BIOS (INT 10h) service, or for
// one direct use of the PC's memory (video memory, the BIOS cursor variable, the PSP), but
// for the few glue operations of one marked section at the end. What a hosted program has
// beyond them (its conventions and its actions) is platform/host_actions.hpp.
// A machine never raises, prints, decides or ends the program on its own: it returns an
// Outcome, and the core maps outcomes to error conditions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/assert.hpp"

namespace tidyrun {

/// Whether this build carries the hosted programs' conventions and the core's side of them
/// (platform/host_actions.hpp). TIDYRUN.COM does not, so there the core's code for them is
/// folded away (`if constexpr`, or a test of this constant first).
#ifdef TIDYRUN_DOS_PROGRAM
inline constexpr bool host_conventions_built = false;
#else
inline constexpr bool host_conventions_built = true;
#endif

/// A device failure that DOS signals through INT 24h. The machine abandons the DOS call and
/// returns this instead; the core decides which condition it becomes.
struct CriticalError {
    std::uint8_t code = 0;            ///< low byte of DI on entry to INT 24h
    bool character_device = false;    ///< AH bit 7 set and the device header's attribute bit 15 set
    std::uint16_t extended_error = 0; ///< INT 21h AH=59h on DOS 3 or later, else 0
};

/// The value of a service that has nothing to give back but success.
struct Done {};

/// What one DOS service gave back: success with its value, a DOS error code (carry set, the
/// code in AX), or a critical error.
template <class T>
class [[nodiscard]] Outcome {
  public:
    enum class Kind : std::uint8_t { success, dos_error, critical_error };

    constexpr Outcome(T value) : kind_(Kind::success), value_(value) {}
    static constexpr Outcome dos_error(std::uint16_t code) {
        Outcome o{T{}};
        o.kind_ = Kind::dos_error;
        o.dos_error_ = code;
        return o;
    }
    static constexpr Outcome critical(CriticalError error) {
        Outcome o{T{}};
        o.kind_ = Kind::critical_error;
        o.critical_ = error;
        return o;
    }
    /// The same failure for another value type; a success has no value to give it.
    template <class U>
    constexpr Outcome(const Outcome<U>& failure)
        : kind_(static_cast<Kind>(failure.kind())), value_{}, dos_error_(failure.dos_error_code()),
          critical_(failure.critical_error()) {
        TIDYRUN_ASSERT(!failure.ok());
    }

    constexpr Kind kind() const { return kind_; }
    constexpr bool ok() const { return kind_ == Kind::success; }
    /// The protocol of Result, so that one TRY serves the platform code too: true on
    /// success, and the failure without its value for the caller to return.
    constexpr explicit operator bool() const { return ok(); }
    constexpr Outcome<Done> failure() const { return Outcome<Done>(*this); }
    constexpr bool is_critical() const { return kind_ == Kind::critical_error; }
    constexpr T value() const { return value_; }
    constexpr std::uint16_t dos_error_code() const { return dos_error_; }
    constexpr CriticalError critical_error() const { return critical_; }

  private:
    Kind kind_;
    T value_{};
    std::uint16_t dos_error_ = 0;
    CriticalError critical_{};
};

using Status = Outcome<Done>;
inline constexpr Status success = Status{Done{}};

/// DOS error codes the core tells apart, and those the machines give by name.
namespace dos_error {
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
inline constexpr std::uint16_t invalid_access_code = 0x0C;
inline constexpr std::uint16_t invalid_drive = 0x0F;
inline constexpr std::uint16_t no_more_files = 18;
inline constexpr std::uint16_t sharing_violation = 0x20;
inline constexpr std::uint16_t lock_violation = 0x21;
} // namespace dos_error

/// Critical-error codes (INT 24h, the low byte of DI) that the machines raise and the core
/// tells apart.
namespace critical_error {
inline constexpr std::uint8_t write_protected = 0x00;
inline constexpr std::uint8_t unknown_unit = 0x01;
inline constexpr std::uint8_t not_ready = 0x02;
inline constexpr std::uint8_t unknown_media = 0x07;
inline constexpr std::uint8_t out_of_paper = 0x09;
inline constexpr std::uint8_t write_fault = 0x0A;
inline constexpr std::uint8_t general_failure = 0x0C;

/// The extended error that AH=59h gives for a critical error: its code plus 13h.
constexpr std::uint16_t extended_error_of(std::uint8_t code) {
    return static_cast<std::uint16_t>(code + 0x13);
}
} // namespace critical_error

/// Drive C: as AH=19h numbers drives, 0 for A:; the calls that take a drive count from 1 for
/// A: and give 0 to the current drive.
inline constexpr std::uint8_t drive_c = 2;

/// Device information bits of INT 21h AX=4400h, and the whole words that the machines give.
namespace device_info {
inline constexpr std::uint16_t console_input = 1u << 0;
inline constexpr std::uint16_t console_output = 1u << 1;
inline constexpr std::uint16_t raw_mode = 1u << 5;
inline constexpr std::uint16_t character_device = 1u << 7;

/// The word of CON, as DOS gives it.
inline constexpr std::uint16_t console_device = 0x80D3;
/// The word of NUL, as DOS gives it.
inline constexpr std::uint16_t null_device = 0x8084;
/// The word of a disk file on drive C: (the low six bits are the drive, 0 for A:).
inline constexpr std::uint16_t file_on_drive_c = drive_c;
} // namespace device_info

/// File attributes of the find record and of a file.
namespace attribute {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume_label = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
} // namespace attribute

/// The 43-byte block that find first and find next fill at the disk transfer address.
struct FindRecord {
    std::uint8_t search_state[21];
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13]; ///< NAME.EXT in upper case, the dot only with an extension, zero-ended
} __attribute__((packed));
static_assert(sizeof(FindRecord) == 43);

struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

/// The interrupt handlers a machine provides for the core to install.
enum class Handler : std::uint8_t { divide_error, overflow, ctrl_c, critical_error };

/// Interrupt numbers whose vectors the core takes over and gives back.
namespace vector {
inline constexpr std::uint8_t divide_error = 0x00;
inline constexpr std::uint8_t overflow = 0x04;
inline constexpr std::uint8_t ctrl_c = 0x23;
inline constexpr std::uint8_t critical_error = 0x24;
} // namespace vector

struct DosVersion {
    std::uint8_t major = 5;
    std::uint8_t minor = 0;
};

/// The display adapter class. `terminal` is a host terminal drawn as a PC text screen: it
/// takes any row count and has no border.
enum class Adapter : std::uint8_t { monochrome, hercules, cga, ega, mcga, vga, terminal };

/// INT 10h AH=0Fh.
struct VideoMode {
    std::uint8_t mode = 3;
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
};

/// INT 10h AH=03h: the page's cursor, rows and columns counted from 0 as the BIOS does.
struct CursorState {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    std::uint16_t shape = 0x0607; ///< start line in the high byte, end line in the low byte
};

/// One cell of text video memory.
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    friend constexpr bool operator==(Cell, Cell) = default;
};

/// Where a failing call of the program's own code stands, as the error report shows it.
struct CodeAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

class HostActions;

class Machine {
  public:
    // ---- MS-DOS, INT 21h ----------------------------------------------------------------

    /// AH=30h: the DOS version.
    virtual DosVersion dos_version() = 0;
    /// AH=19h: the current drive, 0 for A:.
    virtual Outcome<std::uint8_t> current_drive() = 0;
    /// AH=36h: AX, which is FFFFh when drive (1 for A:) does not exist.
    virtual Outcome<std::uint16_t> disk_free_space(std::uint8_t drive) = 0;
    /// AH=47h: the current directory of drive (0 = current, 1 = A:) into the 64-byte buffer,
    /// zero-ended, without drive and leading backslash.
    virtual Status current_directory(std::uint8_t drive, std::span<char, 64> buffer) = 0;
    /// AH=60h: the canonical name of the zero-ended path into the 128-byte buffer,
    /// zero-ended: the name DOS resolves it to, through SUBST and a second mount where DOS
    /// sees them. Whether DOS gave it: never on DOS 2, which lacks the call, nor where the
    /// machine's DOS does. The core has its own rule for every failure, so it tells none
    /// apart.
    virtual bool canonical_name(const char* path, std::span<char, 128> buffer) = 0;
    /// AH=1Ah: the find record that find first and find next fill from now on.
    virtual void set_disk_transfer_address(FindRecord& record) = 0;
    /// AH=4Eh: the first match of the zero-ended specification under the attribute mask.
    virtual Status find_first(const char* specification, std::uint16_t attributes) = 0;
    /// AH=4Fh: the next match of the search whose state is in the find record.
    virtual Status find_next() = 0;
    /// AH=41h: deletes the zero-ended path.
    virtual Status delete_file(const char* path) = 0;
    /// AH=3Dh: opens the zero-ended path; access_mode is AL. Gives the handle.
    virtual Outcome<std::uint16_t> open_file(const char* path, std::uint8_t access_mode) = 0;
    /// AH=3Fh: reads up to buffer.size() bytes; gives the count, 0 at the end of the file.
    virtual Outcome<std::uint16_t> read_file(std::uint16_t handle,
                                             std::span<std::uint8_t> buffer) = 0;
    /// AH=40h: writes the bytes; gives the count written, which is short on a full disk.
    virtual Outcome<std::uint16_t> write_file(std::uint16_t handle,
                                              std::span<const std::uint8_t> bytes) = 0;
    /// AH=3Eh: closes the handle.
    virtual Status close_file(std::uint16_t handle) = 0;
    /// AX=4400h: the device information word of the handle.
    virtual Outcome<std::uint16_t> device_information(std::uint16_t handle) = 0;
    /// AX=4401h: sets the device information (DH must be 0).
    virtual Status set_device_information(std::uint16_t handle, std::uint16_t information) = 0;
    /// INT 2Fh AX=1220h (a handle's system file table number) and AX=1216h (its entry),
    /// for standard output and for the handle: whether both entries are one disk file (the
    /// same drive, name, and directory sector and slot). False where DOS does not answer
    /// them (DOS 2, DOSBox, a hosted machine, whose identity check is names_open_file) and
    /// where standard output is a device; for handle 1 itself, whether DOS tells which disk
    /// file standard output is.
    virtual bool same_file_as_output(std::uint16_t handle) = 0;
    /// AH=59h, BX=0: the extended error of the last failed call (DOS 3 or later).
    virtual std::uint16_t extended_error() = 0;
    /// AH=06h with DL = byte: direct console output through standard output.
    virtual Status direct_console_output(std::uint8_t byte) = 0;
    /// AX=0C07h: empties the keyboard buffer, then waits for one key without echo.
    virtual Outcome<std::uint8_t> flush_and_wait_for_key() = 0;
    /// AX=0C00h: empties the keyboard buffer.
    virtual void flush_keyboard() = 0;
    /// AX=3300h: the Ctrl-Break checking state.
    virtual std::uint8_t break_checking() = 0;
    /// AX=3301h: sets Ctrl-Break checking.
    virtual void set_break_checking(std::uint8_t state) = 0;
    /// AH=35h: the vector of an interrupt.
    virtual FarPointer interrupt_vector(std::uint8_t number) = 0;
    /// AH=25h: sets the vector of an interrupt.
    virtual void set_interrupt_vector(std::uint8_t number, FarPointer handler) = 0;
    /// AH=0Dh: disk reset.
    virtual void disk_reset() = 0;
    /// AH=4Ch: ends the process with the exit code. Never returns to the core.
    [[noreturn]] virtual void terminate(std::uint8_t exit_code) = 0;

    // ---- PC BIOS, INT 10h, and the text screen -----------------------------------------

    /// AH=0Fh: video mode, columns and active display page.
    virtual VideoMode video_mode() = 0;
    /// AX=1130h, BH=0: gives DL, which stays at preset_dl where the adapter does not answer.
    virtual std::uint8_t font_information_rows(std::uint8_t preset_dl) = 0;
    /// AH=03h: cursor position and shape of the page.
    virtual CursorState cursor(std::uint8_t page) = 0;
    /// The adapter class, as AH=12h, AH=1Ah/1Bh and the status ports tell it.
    virtual Adapter adapter() = 0;
    /// AH=00h: sets a video mode, which clears the screen.
    virtual void set_video_mode(std::uint8_t mode) = 0;
    /// AH=05h: selects the active display page.
    virtual void select_page(std::uint8_t page) = 0;
    /// AH=01h: sets the cursor shape; bit 5 of the start line hides the cursor.
    virtual void set_cursor_shape(std::uint16_t shape) = 0;
    /// AH=02h: places the page's cursor (rows and columns from 0).
    virtual void set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) = 0;
    /// AH=06h: scrolls rows top..bottom, columns left..right (from 0) up by lines (0 blanks
    /// the whole area); rows come in blank in the attribute.
    virtual void scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) = 0;
    /// AH=0Bh, BH=0: sets the border (and background) colour register.
    virtual void set_border(std::uint8_t colour) = 0;
    /// Stores a run of cells in the text video memory of the page from (row, column) on,
    /// rows and columns from 0; the run stays within the row.
    virtual void store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                             std::span<const Cell> cells) = 0;
    /// Writes the cursor position the BIOS keeps for the page (0040h:0050h + 2 x page),
    /// without moving the hardware cursor.
    virtual void set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) = 0;

    // ---- The program itself ------------------------------------------------------------

    /// The command tail of the program segment prefix: the bytes from offset 81h, up to
    /// and including the carriage return that DOS puts after at most 126 characters.
    virtual std::span<const std::uint8_t> command_tail() = 0;

    // ---- Glue ---------------------------------------------------------------------------
    // No DOS or BIOS call stands behind these; the core needs each on every machine.

    /// The address of this machine's own handler of one kind, to be installed as a vector:
    /// the handlers are the machine's code, so only it can name where they are.
    virtual FarPointer handler_address(Handler which) = 0;
    /// How the core ends the program after a fault (a divide error or an overflow): it writes
    /// the error report of the condition raised at the address, gives back what start-up took
    /// over and says the exit code with which the machine then terminates. Start-up names it before
    /// it installs the handlers. A machine whose own handlers end the program (the DOS machine)
    /// keeps it and calls it from there; the others keep nothing.
    using FaultEnding = std::uint8_t (*)(Machine& machine, std::uint16_t condition, CodeAddress at);
    virtual void note_fault_ending(FaultEnding) {}
    /// The storage from which all string bytes are taken; its size is the machine's (the DOS
    /// program shares one segment with its code and stack).
    virtual std::span<std::uint8_t> string_storage() = 0;
    /// The address the error report shows for a call of the program's own code: given the
    /// return address of the call and its source line, the machine's form of that place
    /// (on DOS the real CS:IP, elsewhere a stable number per call site): only the machine
    /// knows how its code is laid out.
    virtual CodeAddress code_address(const void* return_address, std::uint32_t line) = 0;
    /// The host the program runs on, with its fixed conventions and its actions
    /// (platform/host_actions.hpp); null on DOS, where the core keeps DOS's rules. The core
    /// asks once, when it builds its runtime, and only where host_conventions_built.
    virtual HostActions* host() { return nullptr; }

  protected:
    ~Machine() = default;
};

} // namespace tidyrun
