/*
 * Plays the PC for a program under test, answering from the configuration, the simulated files and
 * the screen, and noting what was asked in events and counters. Most DOS services first ask fault,
 * which counts the call and hands back a failure planned with fail; only then do they do their
 * work. Bytes the program stored in lent output room are brought in before later output, so their
 * order holds. The screen is a set of pages with a cursor each, all reset together on a mode
 * change. terminate leaves by throwing SimExit.
 */
#include "platform/sim/sim_machine.hpp"

#include <stdexcept>
#include <utility>

namespace tidyrun::sim {

namespace {

// Kept in every mode, so pages run from 0 to 7. pages_ and cursors_ both have this length and must
// keep it together.
constexpr std::uint8_t pages_kept = 8;
constexpr Cell blank{' ', 0x07};

/// The command line of the configuration: the host's arguments where given, else the DOS
/// tail.
hosted::CommandLine command_line_of(const SimMachine::Config& config) {
    // Arguments that are given but empty still choose the host's form; the DOS tail is used only
    // when none were given at all.
    if (!config.host_arguments) {
        const std::string& text = config.command_tail;
        return hosted::dos_command_line(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // The pointers borrow the strings of config, and the vector holding them lasts only for this
    // call.
    std::vector<const char*> arguments;
    for (const std::string& argument : *config.host_arguments)
        arguments.push_back(argument.c_str());
    return hosted::hosted_command_line(arguments);
}

// Lists the forty-column modes alone; any other number, known or not, counts as eighty columns
// wide.
std::uint8_t columns_of_mode(std::uint8_t mode) {
    switch (mode) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 0x0D:
    case 0x13: return 40;
    default: return 80;
    }
}

} // namespace

// The base is built from config before config_ takes it over by move, so everything after that
// reads config_. Members are initialised in the order of their declaration, which means config_
// must stay declared ahead of mode_, columns_ and the others that read it.
SimMachine::SimMachine(Config config)
    : HostedMachine(command_line_of(config), config.string_storage, config.break_checking),
      config_(std::move(config)), mode_(config_.mode), columns_(columns_of_mode(config_.mode)),
      rows_(config_.rows), page_(config_.page), shape_(config_.cursor_shape) {
    // Each page is one flat run of cells, row after row: 25 rows of 80 columns make 2000.
    pages_.assign(pages_kept, std::vector<Cell>(static_cast<std::size_t>(rows_) * columns_, blank));
    cursors_.assign(pages_kept, {0, 0});
    cursors_[page_] = {config_.cursor_row, config_.cursor_column};
    // Passed on here, before a test can add files, because long_names decides how a name is stored
    // when its file is made.
    files.utf16_lists = config_.utf16_lists;
    files.long_names = config_.long_names;
    files.host_wildcards = config_.host_wildcards;
    files.wildcard_reading = config_.windows_wildcards ? hosted::WildcardReading::windows
                                                       : hosted::WildcardReading::posix;
    files.case_rules = config_.case_rules;
}

// Calls are numbered from 1 for each service: nth_call 3 with count 2 makes the third and fourth
// calls fail. A later plan for the same call replaces the earlier one.
void SimMachine::fail(Service service, unsigned nth_call, Status failure, unsigned count,
                      std::uint16_t extended_error, std::string host_reason) {
    for (unsigned i = 0; i < count; ++i)
        faults_.insert_or_assign({service, nth_call + i},
                                 Fault{failure, extended_error, host_reason});
}

HostConventions SimMachine::conventions() {
    // Counted so that a test can tell how often the program asks.
    ++conventions_asked_;
    HostConventions conventions;
    conventions.long_names = config_.long_names;
    conventions.list_read_by_lines = config_.list_read_by_lines;
    conventions.byte_order_mark_skipped = config_.byte_order_mark_skipped;
    conventions.diagnostics_wanted = config_.diagnostics;
    conventions.standard_error_apart = config_.standard_error_apart;
    conventions.report_line_feed_alone = config_.report_line_feed_alone;
    conventions.redirected_lines_plain = config_.redirected_lines_plain;
    conventions.arguments = host_arguments();
    conventions.report_file_refused = config_.report_file_refused;
    conventions.report_loss_told = config_.report_loss_told;
    return conventions;
}

// Gives a reason once. The text moves into a member because the returned view needs storage that
// outlasts the call; it holds until the next take.
std::string_view SimMachine::take_failure_reason() {
    taken_reason_ = std::exchange(failure_reason_, std::string{});
    return taken_reason_;
}

// With stop_at_ask 3 the first two asks give 0, the third and later ones the exit code. Asks are
// counted even when stop_at_ask is 0 and no stop is planned.
std::uint8_t SimMachine::stop_wanted() {
    ++stop_asks;
    if (config_.stop_at_ask == 0 || stop_asks < config_.stop_at_ask) return 0;
    return config_.stop_exit_code;
}

unsigned SimMachine::calls(Service service) const {
    auto found = calls_.find(service);
    return found == calls_.end() ? 0 : found->second;
}

// Must run once for each service call, since its count is what fail's numbers refer to. A call
// without a plan leaves the extended error and the reason of an earlier failure as they were.
std::optional<Status> SimMachine::fault(Service service) {
    unsigned call = ++calls_[service];
    auto found = faults_.find({service, call});
    if (found == faults_.end()) return std::nullopt;
    extended_error_ = found->second.extended_error;
    failure_reason_ = found->second.host_reason;
    return found->second.failure;
}

// ---- Standard input and output, keyboard ---------------------------------------------------

Outcome<std::uint16_t> SimMachine::write_standard_output(std::span<const std::uint8_t> bytes) {
    std::uint16_t written = 0;
    for (std::uint8_t byte : bytes) {
        if (!config_.stdout_console) {
            // With room for 10 bytes and 8 there, a write of 5 stores 2 and returns 2. A short
            // count, not an error, tells the caller that the disk is full; with no limit set, all
            // bytes are kept.
            if (output_room_ && output.size() >= *output_room_) { // the disk is full
                output_lost_ = true;
                continue;
            }
            output.push_back(static_cast<char>(byte));
        } else {
            teletype(byte);
        }
        ++written;
    }
    return written;
}

// Null tells the program to write through the services instead. The buffer is sized once and then
// left alone, because lent_room_ holds raw pointers into it.
OutputRoom* SimMachine::standard_output_room() {
    if (config_.stdout_console || config_.lent_output_bytes == 0) return nullptr;
    if (lent_.empty()) {
        lent_.resize(config_.lent_output_bytes);
        lent_room_ = {lent_.data(), lent_.data() + lent_.size()};
    }
    return &lent_room_;
}

void SimMachine::take_stored_output() {
    if (lent_.empty()) return;
    auto stored = static_cast<std::size_t>(lent_room_.next - lent_.data());
    // Rewound before the bytes are written, so the whole room is free again and the same bytes are
    // not taken a second time.
    lent_room_.next = lent_.data();
    (void)write_standard_output(std::span<const std::uint8_t>(lent_.data(), stored));
}

Outcome<std::uint16_t> SimMachine::write_file(std::uint16_t handle,
                                              std::span<const std::uint8_t> bytes) {
    // Comes before the fault check: bytes stored earlier belong to earlier output and must not be
    // lost when this call is made to fail.
    take_stored_output();
    if (auto failure = fault(Service::write_file)) return *failure;
    if (handle != 1) return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    return write_standard_output(bytes);
}

bool SimMachine::same_file_as_output(std::uint16_t handle) {
    DosVersion version = config_.version;
    // Needs the configured file table and a DOS later than 3.0. Refusing here leaves no event, so
    // a test can see that the question was not put to the table.
    if (!config_.file_table || version.major < 3 || (version.major == 3 && version.minor == 0))
        return false;
    event("same_file_as_output");
    return files.same_file_as_output(handle);
}

Status SimMachine::direct_console_output(std::uint8_t byte) {
    take_stored_output();
    if (auto failure = fault(Service::direct_console_output)) return *failure;
    direct_output.push_back(static_cast<char>(byte));
    // On the console the bell is counted here and goes no further, as teletype would count it
    // again. With redirected output, byte 7 is stored like any other.
    if (byte == 7 && config_.stdout_console) {
        ++bells;
        return success;
    }
    (void)write_standard_output(std::span<const std::uint8_t>(&byte, 1));
    return success;
}

Status SimMachine::commit_standard_output() {
    take_stored_output();
    if (auto failure = fault(Service::commit_standard_output)) return *failure;
    return success;
}

// The configuration answers for handles 0 and 1. Handles 2 to 4 are not known to files, whose own
// start at 5, so they come back as invalid.
Outcome<std::uint16_t> SimMachine::device_information(std::uint16_t handle) {
    if (auto failure = fault(Service::device_information)) return *failure;
    if (handle == 0)
        return config_.stdin_console ? device_info::console_device : device_info::file_on_drive_c;
    if (handle == 1)
        return config_.stdout_console ? device_info::console_device : config_.stdout_information;
    return files.device_information(handle);
}

Status SimMachine::set_device_information(std::uint16_t handle, std::uint16_t information) {
    if (auto failure = fault(Service::set_device_information)) return *failure;
    return files.set_device_information(handle, information);
}

// typed_ahead is what the flush throws away, and keys_pressed is what answers the wait. A planned
// failure returns before either is touched.
Outcome<std::uint8_t> SimMachine::flush_and_wait_for_key() {
    event("flush_and_wait_for_key");
    take_stored_output();
    if (auto failure = fault(Service::flush_and_wait_for_key)) return *failure;
    typed_ahead.clear();
    ++keyboard_flushes;
    ++key_waits;
    // Throws where a real machine would wait without end, so a test lacking a key fails at once.
    if (keys_pressed.empty()) throw std::logic_error("the program waits for a key none presses");
    std::uint8_t key = keys_pressed.front();
    keys_pressed.pop_front();
    return key;
}

// Leaves keys_pressed alone: those keys are for waits still to come.
void SimMachine::flush_keyboard() {
    event("flush_keyboard");
    typed_ahead.clear();
    ++keyboard_flushes;
}

// ---- Break state, vectors, termination -----------------------------------------------------

void SimMachine::break_checking_read() {
    // This hook and the next two only record that the call was made; for a vector the number is
    // noted, not the address.
    event("break_checking");
}

void SimMachine::break_checking_set(std::uint8_t state) {
    event("set_break_checking " + std::to_string(state));
}

void SimMachine::interrupt_vector_set(std::uint8_t number, FarPointer) {
    event("set_interrupt_vector " + std::to_string(number));
}

void SimMachine::disk_reset() {
    event("disk_reset");
    ++disk_resets;
}

// Stored output is taken first, or the program's last bytes would be missing. The code is kept in
// exit_code as well as thrown, and the throw unwinds the program, so the call does not return.
void SimMachine::terminate(std::uint8_t code) {
    take_stored_output();
    event("terminate " + std::to_string(code));
    exit_code = code;
    throw SimExit{code};
}

// ---- The screen ------------------------------------------------------------------------------

std::vector<Cell>& SimMachine::page_cells(std::uint8_t page) {
    return pages_.at(page);
}

Cell SimMachine::cell(std::uint8_t page, std::uint8_t row, std::uint8_t column) const {
    // In 80 columns, row 2 and column 5 give cell 165. The bounds check covers the page as a
    // whole, so a column past the width would read from the next row.
    return pages_.at(page).at(static_cast<std::size_t>(row) * columns_ + column);
}

std::string SimMachine::row_text(std::uint8_t row, std::optional<std::uint8_t> page) const {
    std::string text;
    for (std::uint8_t column = 0; column < columns_; ++column)
        text.push_back(static_cast<char>(cell(page.value_or(page_), row, column).character));
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole text
    // goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

VideoMode SimMachine::video_mode() {
    return VideoMode{mode_, columns_, page_};
}

// The answer is the number of the last row, so 25 rows give 24. Getting its own preset_dl back
// tells the caller that the adapter did not answer.
std::uint8_t SimMachine::font_information_rows(std::uint8_t preset_dl) {
    // AX=1130h is an EGA BIOS function; older adapters leave DL as it was.
    switch (config_.adapter) {
    case Adapter::ega:
    case Adapter::mcga:
    case Adapter::vga:
    case Adapter::terminal: return static_cast<std::uint8_t>(rows_ - 1);
    default: return preset_dl;
    }
}

// Each page has its own position, but the shape is one for all of them.
CursorState SimMachine::cursor(std::uint8_t page) {
    return CursorState{cursors_.at(page).first, cursors_.at(page).second, shape_};
}

void SimMachine::clear_screen() {
    pages_.assign(pages_kept, std::vector<Cell>(static_cast<std::size_t>(rows_) * columns_, blank));
    cursors_.assign(pages_kept, {0, 0});
}

void SimMachine::set_video_mode(std::uint8_t mode) {
    event("set_video_mode " + std::to_string(mode));
    mode_ = mode;
    columns_ = columns_of_mode(mode);
    // A mode change ends a taller screen set up by the configuration. Size and page must be set
    // before clear_screen, which lays the pages out by them.
    rows_ = 25;
    page_ = 0;
    clear_screen();
}

void SimMachine::select_page(std::uint8_t page) {
    event("select_page " + std::to_string(page));
    page_ = page;
}

void SimMachine::set_cursor_shape(std::uint16_t shape) {
    event("set_cursor_shape " + std::to_string(shape));
    shape_ = shape;
}

// The event is noted before the check, so a position off the screen still shows up in the record.
// It throws instead of being moved to the edge.
void SimMachine::set_cursor_position(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    event("set_cursor_position " + std::to_string(row) + "," + std::to_string(column));
    if (row >= rows_ || column >= columns_) throw std::out_of_range("cursor placed off screen");
    cursors_.at(page) = {row, column};
}

// Changes the same stored position as set_cursor_position but leaves no event, so a test can tell
// the two ways apart.
void SimMachine::set_cursor_variable(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    if (row >= rows_ || column >= columns_) throw std::out_of_range("cursor variable off screen");
    cursors_.at(page) = {row, column};
}

// Scrolling rows 5 to 10 by 2 moves rows 7 to 10 up to 5 to 8 and fills 9 and 10 with blanks in
// the given attribute. Only the displayed page changes.
void SimMachine::scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    event("scroll_up " + std::to_string(lines) + " " + std::to_string(top) + "-" +
          std::to_string(bottom));
    if (bottom >= rows_ || right >= columns_ || top > bottom || left > right)
        throw std::out_of_range("scroll area off screen");
    auto& cells = page_cells(page_);
    int height = bottom - top + 1;
    // Zero lines, or more than the area has, clears it: with the shift equal to the height, every
    // source row lies below the bottom.
    int shift = (lines == 0 || lines > height) ? height : lines;
    // Rows go from the top down because the copy is made in place; from the bottom up, a row would
    // be overwritten before it was read.
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
            int from = row + shift;
            cells[static_cast<std::size_t>(row) * columns_ + column] =
                from <= bottom ? cells[static_cast<std::size_t>(from) * columns_ + column]
                               : Cell{' ', attribute};
        }
}

void SimMachine::set_border(std::uint8_t colour) {
    event("set_border " + std::to_string(colour));
    border_ = colour;
    ++border_sets_;
}

void SimMachine::store_cells(std::uint8_t page, std::uint8_t row, std::uint8_t column,
                             std::span<const Cell> run) {
    // The run must end within its row: at column 78 of 80 two cells fit and three throw. No cursor
    // moves and no event is noted.
    if (row >= rows_ || column + run.size() > columns_)
        throw std::out_of_range("cells stored beyond the row");
    auto& cells = page_cells(page);
    for (std::size_t i = 0; i < run.size(); ++i)
        cells[static_cast<std::size_t>(row) * columns_ + column + i] = run[i];
}

void SimMachine::teletype(std::uint8_t byte) {
    // The BIOS teletype of the console device: it writes at the page's cursor and scrolls
    // the whole screen, last row included.
    auto& [row, column] = cursors_[page_];
    auto& cells = page_cells(page_);
    auto new_line = [&] {
        if (row + 1 < rows_) {
            ++row;
            return;
        }
        // On the last row the top row is dropped and a blank one added, so the page keeps its size
        // and the cursor its row. The column is untouched, as a line feed alone does not return to
        // the left edge.
        cells.erase(cells.begin(), cells.begin() + columns_);
        cells.insert(cells.end(), columns_, blank);
    };
    switch (byte) {
    case 7: ++bells; return;
    case 13: column = 0; return;
    case 10: new_line(); return;
    default:
        // Only the character changes; the cell keeps the colours it already had.
        cells[static_cast<std::size_t>(row) * columns_ + column] =
            Cell{byte, cells[static_cast<std::size_t>(row) * columns_ + column].attribute};
        // Wraps as soon as the last column is filled, so the cursor is never left past the edge.
        if (++column == columns_) {
            column = 0;
            new_line();
        }
    }
}

// ---- Files ------------------------------------------------------------------------------------

Outcome<std::uint8_t> SimMachine::current_drive() {
    if (auto failure = fault(Service::current_drive)) return *failure;
    return files.current_drive();
}

Outcome<std::uint16_t> SimMachine::disk_free_space(std::uint8_t drive) {
    if (auto failure = fault(Service::disk_free_space)) return *failure;
    return files.disk_free_space(drive);
}

Status SimMachine::current_directory(std::uint8_t drive, std::span<char, 64> buffer) {
    if (auto failure = fault(Service::current_directory)) return *failure;
    return files.current_directory(drive, buffer);
}

// Only the address is kept, so the record must live as long as searches use it.
void SimMachine::set_disk_transfer_address(FindRecord& record) {
    files.set_disk_transfer_address(record);
}

Status SimMachine::long_current_directory(std::uint8_t drive, std::span<char, 260> buffer) {
    // Counted as the same service as the 64-byte form, so one plan of failures and one numbering
    // cover both.
    if (auto failure = fault(Service::current_directory)) return *failure;
    return files.current_directory(drive, buffer);
}

Status SimMachine::find_first(const char* specification, std::uint16_t attributes) {
    // Noted ahead of the fault check, so an attempt that is made to fail appears among the events
    // too. find_next is counted but leaves no event.
    event(std::string("find_first ") + specification);
    if (auto failure = fault(Service::find_first)) return *failure;
    return files.find_first(specification, attributes);
}

Status SimMachine::find_next() {
    if (auto failure = fault(Service::find_next)) return *failure;
    return files.find_next();
}

Status SimMachine::delete_file(const char* path) {
    event(std::string("delete_file ") + path);
    if (auto failure = fault(Service::delete_file)) return *failure;
    return files.delete_file(path);
}

Outcome<std::uint16_t> SimMachine::open_file(const char* path, std::uint8_t access_mode) {
    event(std::string("open_file ") + path);
    if (auto failure = fault(Service::open_file)) return *failure;
    // Only read access here.
    if (access_mode != 0) return Outcome<std::uint16_t>::dos_error(dos_error::invalid_access_code);
    return files.open_file(path);
}

Outcome<std::uint16_t> SimMachine::read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    if (auto failure = fault(Service::read_file)) return *failure;
    // The standard handles are not read through here; files gives out its own from 5 upwards.
    if (handle < 5) return Outcome<std::uint16_t>::dos_error(dos_error::invalid_handle);
    return files.read_file(handle, buffer);
}

Status SimMachine::close_file(std::uint16_t handle) {
    event("close_file " + std::to_string(handle));
    // The result of the real close is dropped, because the planned failure is what the program
    // must see. Closing the same handle again then finds it invalid.
    if (auto failure = fault(Service::close_file)) {
        (void)files.close_file(handle); // DOS has given the handle up all the same
        return *failure;
    }
    return files.close_file(handle);
}

} // namespace tidyrun::sim
