#include "support/report.hpp"

#include "base/byte_words.hpp"
#include "support/conditions.hpp"
#include "support/critical_errors.hpp"
#include "support/shown_bytes.hpp"

namespace tidyrun {

namespace {

constexpr std::uint16_t standard_input = 0;
constexpr std::uint16_t standard_output = 1;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t tab = 9;

bool is_console(const Outcome<std::uint16_t>& information) {
    if (!information.ok()) return false;
    std::uint16_t bits = information.value();
    return (bits & device_info::character_device) &&
           (bits & (device_info::console_input | device_info::console_output));
}

/// Tab to CR (9 to 13): the bytes that do not move the column one on.
constexpr bool moves_column_otherwise(std::uint8_t byte) {
    return static_cast<std::uint8_t>(byte - tab) <= carriage_return - tab;
}

/// How many of the first limit bytes come before the first that moves the column otherwise.
[[gnu::always_inline]] inline std::size_t plain_run(const std::uint8_t* bytes, std::size_t limit) {
    // Bytes from 14 up are plain, and so are the rare bytes below the tab.
    return byte_words::run_end(bytes, 0, limit, carriage_return + 1,
                               [](std::uint8_t byte) { return !moves_column_otherwise(byte); });
}

} // namespace

void Report::start_up() {
    screen_.examine();
    console_mode_ = is_console(machine_.device_information(standard_output));
    console_input_ = is_console(machine_.device_information(standard_input));
    if (HostActions* host = host_.actions()) {
        if (!console_mode_) room_ = host->standard_output_room();
        if constexpr (host_conventions_built) {
            plain_redirected_lines_ = host_.conventions().redirected_lines_plain;
            if (console_mode_ && host_.conventions().cells_by_character)
                screen_.draw_characters_through(host);
            line_feed_alone_ = host_.conventions().report_line_feed_alone;
        }
    }
}

std::uint32_t Report::used_columns() const {
    return console_mode_ ? screen_.cursor_column() - 1u : counted_column_ - 1u;
}

Completion Report::print_text(String text) {
    return print(text, false);
}
Completion Report::print_line(String text) {
    return print(text, true);
}

Completion Report::print(String text, bool with_line_end) {
    // Writing makes no String, so the bytes stay where they are.
    std::span<const std::uint8_t> bytes = strings_.bytes(text);
    Completion written = start_text(console_mode_ ? screen_.cells_of(bytes.data(), bytes.size())
                                                  : static_cast<std::uint32_t>(bytes.size()));
    if (written) written = write_text(bytes);
    if (written && with_line_end) written = line_end();
    if (console_mode_) screen_.flush();
    strings_.release(text);
    return written;
}

Completion Report::print_shown_line(std::string_view bytes) {
    // Placed once by the whole shown length, then written a byte's shown form at a time.
    Completion written = start_text(static_cast<std::uint32_t>(shown_length(bytes)));
    for (std::size_t i = 0; written && i < bytes.size(); ++i) {
        ShownByte shown(static_cast<std::uint8_t>(bytes[i]));
        written = write_text(bytes_of(shown.text()));
    }
    if (written) written = line_end();
    if (console_mode_) screen_.flush();
    return written;
}

[[gnu::always_inline]] inline Completion Report::start_text(std::uint32_t length) {
    if (plain_lines()) return {}; // the fit rule is the console's
    std::uint32_t used = used_columns();
    std::uint32_t width = screen_.width();
    if (used > 0 && (used > width || length > width - used)) return line_end();
    return {};
}

[[gnu::always_inline]] inline Completion Report::write_text(std::span<const std::uint8_t> bytes) {
    if (console_mode_) {
        for (std::uint8_t byte : bytes) screen_.put(byte);
        return {};
    }
    if (plain_lines()) return write_shown(bytes);
    // Most texts go into the room whole; the rest of one that does not, a byte at a time.
    std::size_t stored = store_plain(bytes);
    if (stored == bytes.size()) return {};
    return write_rest(bytes.subspan(stored));
}

Completion Report::write_rest(std::span<const std::uint8_t> bytes) {
    Completion written;
    for (std::size_t i = 0; written && i < bytes.size();) {
        i += store_plain(bytes.subspan(i));
        if (i < bytes.size()) written = write_byte(bytes[i++]);
    }
    return written;
}

Completion Report::write_shown(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t plain = i;
        while (plain < bytes.size() && bytes[plain] >= 0x20 && bytes[plain] != 0x7F) ++plain;
        if (plain > i) TRY(write_rest(bytes.subspan(i, plain - i)));
        if (plain == bytes.size()) return {};
        ShownByte shown(bytes[plain]);
        TRY(write_rest(bytes_of(shown.text())));
        i = plain + 1;
    }
    return {};
}

Completion Report::line_end() {
    if (console_mode_) {
        screen_.line_end();
        return {};
    }
    if (!(host_conventions_built && line_feed_alone_)) TRY(write_raw(carriage_return));
    TRY(write_raw(line_feed));
    counted_column_ = 1;
    return {};
}

std::size_t Report::store_plain(std::span<const std::uint8_t> bytes) {
    if (room_ == nullptr) return 0;
    // What one-byte writes of these would be: each stored, each one column on.
    std::size_t limit = static_cast<std::size_t>(room_->end - room_->next);
    if (bytes.size() < limit) limit = bytes.size();
    std::size_t count = plain_run(bytes.data(), limit);
    byte_words::copy(room_->next, bytes.data(), count);
    room_->next += count;
    counted_column_ += static_cast<std::uint32_t>(count);
    return count;
}

[[gnu::always_inline]] inline Completion Report::write_byte(std::uint8_t byte) {
    if (byte == line_feed || byte == carriage_return) return line_end();
    TRY(write_raw(byte));
    if (byte == tab)
        // On to the console's next tab stop: 9, 17, 25, ...
        counted_column_ = ((counted_column_ - 1) & ~7u) + 9;
    else if (byte >= 11 && byte <= 12)
        counted_column_ = 1;
    else
        ++counted_column_;
    return {};
}

[[gnu::always_inline]] inline Completion Report::write_raw(std::uint8_t byte) {
    // One DOS write per byte, or the store into the machine's room that such a write
    // would be.
    if (room_ != nullptr && byte != line_feed && room_->next != room_->end) {
        *room_->next++ = byte;
        return {};
    }
    return write_out(byte);
}

Completion Report::write_out(std::uint8_t byte) {
    // Only a critical error counts: a byte a full disk cannot take is lost without a
    // condition, and with it every later one (lost()).
    if (lost_) return {};
    Outcome<std::uint16_t> written =
        machine_.write_file(standard_output, std::span<const std::uint8_t>(&byte, 1));
    if (written.is_critical()) return raise_critical(machine_, written.critical_error());
    // A failure that is no critical error has no count, and loses the byte as well.
    if (written.value() == 0) {
        lost_ = true;
        if constexpr (host_conventions_built) room_ = nullptr;
    }
    return {};
}

Completion Report::set_colour(std::int16_t foreground) {
    screen_.first_use();
    if (foreground < 0 || foreground > 31) return raise_error(condition::illegal_function_call);
    auto attribute = static_cast<std::uint8_t>((background_ % 8) * 16 + foreground % 16 +
                                               (foreground >= 16 ? 128 : 0));
    screen_.set_attribute(attribute);
    Adapter adapter = screen_.adapter();
    if (adapter == Adapter::cga || adapter == Adapter::monochrome || adapter == Adapter::hercules)
        machine_.set_border(static_cast<std::uint8_t>(border_ + (background_ >= 8 ? 16 : 0)));
    return {};
}

} // namespace tidyrun
