// What a hosted program (Linux, Windows, the simulated PC) has beside its DOS and BIOS
// services: the host's fixed conventions, one value read once when the program starts, and
// the host's own actions, a second small interface. DOS has neither: Machine::host() is
// null there, the conventions are DOS's own (every one off), and the core's code for them
// is folded out of the DOS program's build (host_conventions_built).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.hpp"

namespace tidyrun {

/// What a hosted program's own arguments ask for, ahead of the DOS command tail.
enum class HostRequest : std::uint8_t {
    command_tail, ///< nothing of the host's own: the tail decides, as on DOS
    help,         ///< the usage screen, then the hosted options
    version,      ///< the version line
    dry_run,      ///< the run's judgement of every entry, deleting nothing
};

/// A hosted program's arguments as the core judges them.
struct HostArguments {
    HostRequest request = HostRequest::command_tail;
    /// Whether a tail that is neither the usage request, empty nor blanks is refused rather
    /// than run. DOS runs any such tail.
    bool refuses_other_tails = false;
    /// The first argument as the user gave it, for the refusal's text.
    std::string_view first_argument{};
};

/// What a Linux or Windows user expects where DOS has a rule of its own, fixed for the
/// program's life. Each default is what DOS does; the simulated PC can turn each on for a
/// test.
struct HostConventions {
    /// Paths follow the host's long names: the core keeps each component as typed, up to
    /// 255 bytes in a path of up to 259, asks the current directory through
    /// HostActions::long_current_directory and names each match of a search by found_name.
    /// The machine judges each component as an 8.3 or a long name. DOS: names are cut to 8.3.
    bool long_names = false;
    /// The list file is read one item a line, as a host's tools write it: LF or CR LF ends a
    /// line, commas and quotes inside it are part of the name, blank lines name nothing, and
    /// the first line must be a folder. DOS: its reader's own rules (commas end items, a
    /// leading quote quotes one, an LF alone ends nothing).
    bool list_read_by_lines = false;
    /// A UTF-8 byte-order mark (EF BB BF) as a list file's first bytes is skipped. DOS: its
    /// bytes are text. (A hosted machine's read_file may also give a UTF-16LE list file as
    /// its UTF-8; the core sees bytes either way.)
    bool byte_order_mark_skipped = false;
    /// Standard error takes the program's diagnostics. DOS: no, its handle 2 is the console.
    bool diagnostics_wanted = false;
    /// Standard error goes elsewhere than standard output (another file or terminal), so a
    /// copy there of what the report says is not read twice. DOS: no, both are the console.
    bool standard_error_apart = false;
    /// The redirected report ends its lines with LF alone, as the host's tools read text.
    /// DOS (and Windows): CR LF.
    bool report_line_feed_alone = false;
    /// The redirected report writes each line whole, never moved to the next line by the fit
    /// rule (which stays the console's), and shows its control bytes as \xNN, so host tools
    /// find an entry on its line and a terminal never acts on one. DOS: the fit rule, raw
    /// bytes.
    bool redirected_lines_plain = false;
    /// On the console a name's UTF-8 characters are drawn as themselves, each in the cells
    /// HostActions::character_cells gives (the fit rule measures in cells); bytes that are
    /// no UTF-8 keep their code page 437 glyphs. DOS: a cell a byte.
    bool cells_by_character = false;
    /// What the host's own arguments ask for. DOS: nothing, the command tail decides.
    HostArguments arguments{};
    /// The file standard output writes into is refused as the list file is (55): a match
    /// that names it (names_open_file of handle 1) is never deleted, so a run never deletes
    /// its own report. DOS: where DOS can tell which file handle 1 is.
    bool report_file_refused = false;
    /// A run whose report lost bytes (standard_output_loss) says so once on standard error
    /// and ends with exit code 3 where no higher one applies. DOS: its exit code as ever.
    bool report_loss_told = false;
};

/// Room that a machine lends in the bytes it gathers for standard output: a byte that a
/// write of one byte (AH=40h, CX=1) would only store there may be stored at next instead,
/// while next is below end; never a line feed, whose write the machine must see.
struct OutputRoom {
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
};

/// The host's actions. None stands for a DOS service; the core calls them only where
/// host_conventions_built, and only where the machine gave it a host.
class HostActions {
  public:
    /// The host's fixed conventions. The core asks once, when it builds its runtime.
    virtual HostConventions conventions() = 0;

    /// Writes line and an LF to standard error, after what standard output has waiting, so
    /// the two streams keep their order. A failure to write it is not the program's concern.
    virtual void write_diagnostic(std::string_view line) = 0;
    /// Writes line and an LF to standard output as plain text, beside the report and its
    /// screen: only before start-up.
    virtual void write_host_output(std::string_view line) = 0;
    /// The host's words (strerror) for the last failed service since the last take, where an
    /// errno stands behind it; empty where none.
    virtual std::string_view take_failure_reason() = 0;
    /// Why the last find first that found nothing passed over a name that is there (several
    /// case twins, none spelt as asked; a directory; ...), in the host's words, since the
    /// last take; empty where nothing was passed over. The core adds it to the entry's
    /// File not found on standard error, its control bytes shown as \xNN as the entry's are.
    virtual std::string_view take_not_found_reason() = 0;
    /// The exit code of a stop the user asked for (Linux: 128 + the signal's number), 0
    /// while none is wanted. The core asks at each entry and between the files of a pattern.
    virtual std::uint8_t stop_wanted() = 0;

    /// AH=47h where long_names: the current directory of drive (0 = current, 1 = A:) as DOS
    /// names, without drive and leading backslash, up to 256 bytes, zero-ended.
    virtual Status long_current_directory(std::uint8_t drive, std::span<char, 260> buffer) = 0;
    /// The host's name of the last match of find first or next where long_names, valid until
    /// the next search call: the core deletes the match by this name.
    virtual std::string_view found_name() = 0;
    /// Whether path names the file open on the handle by its identity (a second name for it:
    /// a hard link, a linked directory), where the machine can tell; false where it cannot.
    /// Without a host the core compares normalised names alone.
    virtual bool names_open_file(std::uint16_t handle, const char* path) = 0;

    /// Writes out what standard output still holds back, where the machine gathers its
    /// bytes (a redirected report), as AH=68h (commit file) would for handle 1. Gives the
    /// critical error of a device that fails meanwhile; a full disk or a closed pipe only
    /// loses the bytes. DOS writes redirected output at once, so nothing is held back.
    virtual Status commit_standard_output() = 0;
    /// The host's words for why standard output lost bytes it was given (a full disk, a
    /// closed pipe, a closed handle), from the first loss on; empty while it lost none. Once
    /// it lost some, it writes nothing more.
    virtual std::string_view standard_output_loss() = 0;
    /// The room of standard output's gathered bytes, the same object for the run; none
    /// where each write goes out at once, as on the console.
    virtual OutputRoom* standard_output_room() = 0;

    /// Starts the dry run: from now on delete_file makes every check its deletion would and,
    /// where they pass, deletes nothing but marks the file gone for every later search and
    /// name, and keeps the host path of it. False where the machine has no such mode; then
    /// delete_file still deletes, so the core must not start a dry run.
    virtual bool start_dry_run() = 0;
    /// Forgets the host paths the dry run keeps, before the next entry.
    virtual void forget_judged_paths() = 0;
    /// The host path of the next file the dry run judged deleted since the last forget:
    /// relative to the working directory when under it, else absolute, with the host's
    /// separator, its bytes as the host has them (the core shows its control bytes). Empty
    /// when none is left. Valid until the next call.
    virtual std::string_view take_judged_path() = 0;

    /// Where cells_by_character: the cells the character takes on the console: 1, 2 for a
    /// wide one, 0 for one that is shown as its bytes (\xNN) instead (a combining mark).
    virtual std::uint8_t character_cells(char32_t) { return 0; }
    /// Where cells_by_character: video memory of the console from (row, column), the
    /// character in character_cells of it, in the attribute. The cursor does not move.
    virtual void store_character(std::uint8_t /*row*/, std::uint8_t /*column*/, char32_t,
                                 std::uint8_t /*attribute*/) {}

  protected:
    ~HostActions() = default;
};

} // namespace tidyrun
