#include "support/list_input.hpp"

#include "base/byte_words.hpp"
#include "support/conditions.hpp"
#include "support/critical_errors.hpp"
#include "support/normalise.hpp"

namespace tidyrun {

namespace {

constexpr std::uint8_t read_only_access = 0x00;
constexpr std::uint8_t space = ' ';
constexpr std::uint8_t tab = '\t';
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t quote = '"';
constexpr std::uint8_t comma = ',';
constexpr std::size_t piece_size = 255;
constexpr std::uint16_t byte_order_mark_size = 3;

/// Whether a disk file's buffer begins with the UTF-8 byte-order mark.
bool starts_with_byte_order_mark(const Channel& channel) {
    return !channel.device && channel.fill_count >= byte_order_mark_size &&
           channel.buffer[0] == 0xEF && channel.buffer[1] == 0xBB && channel.buffer[2] == 0xBF;
}

/// Every byte an unquoted item takes as it is: all but CR, LF, comma, zero and 1Ah. Nearly
/// every byte of a name is above the comma, the highest of those.
[[gnu::always_inline]] constexpr bool is_plain(std::uint8_t byte) {
    return byte > comma || (byte != 0 && byte != line_feed && byte != carriage_return &&
                            byte != ListInput::end_of_file_mark && byte != comma);
}

/// Where the first byte from start on that is not plain is, or bound. Every byte above the
/// comma is plain.
[[gnu::always_inline]] inline std::size_t plain_run_end(const std::uint8_t* bytes,
                                                        std::size_t start, std::size_t bound) {
    return byte_words::run_end(bytes, start, bound, comma + 1,
                               [](std::uint8_t byte) { return is_plain(byte); });
}

/// By lines: where the first CR or LF from start on is, or bound. Every byte above the CR
/// goes on the line as it is; so do the lower ones but those two.
[[gnu::always_inline]] inline std::size_t line_run_end(const std::uint8_t* bytes, std::size_t start,
                                                       std::size_t bound) {
    return byte_words::run_end(bytes, start, bound, carriage_return + 1, [](std::uint8_t byte) {
        return byte != carriage_return && byte != line_feed;
    });
}

std::uint8_t open_failure(Machine& machine, std::uint16_t code) {
    switch (code) {
    case dos_error::path_not_found: return condition::path_not_found;
    case dos_error::too_many_open_files: return condition::too_many_files;
    case dos_error::access_denied:
        return is_sharing_violation(machine, Status::dos_error(code))
                   ? condition::permission_denied
                   : condition::path_file_access_error;
    default: return condition::file_not_found;
    }
}

} // namespace

/// Gathers the raw text of an item in pieces of 255 bytes, joined as it grows. Once the
/// text would pass the limit (5) or finds no string room (14), it takes no more bytes but
/// keeps that condition: the reader goes on to the item's end and then fails with it.
///
/// A text that begins with a run of the channel's buffer keeps that run where it is until
/// another byte joins it or the buffer is to be refilled: most items are one run, and are
/// made straight from the buffer.
class ListInput::RawText {
  public:
    explicit RawText(StringSpace& strings) : strings_(strings) {}

    void add(std::uint8_t byte) {
        if (failed_ != 0) return;
        if (left_ == 0) {
            failed_ = condition::illegal_function_call;
            return;
        }
        take_out_of_buffer();
        piece_[count_++] = byte;
        --left_;
        if (count_ == piece_size) flush();
    }
    /// add() for each of the bytes, a run of the channel's buffer no longer than
    /// run_room(). A run that would pass the limit fails at once, as its bytes one by one
    /// would: none of the text is kept then.
    void add_run(const std::uint8_t* bytes, std::size_t count) {
        if (failed_ != 0) return;
        if (count > left_) {
            failed_ = condition::illegal_function_call;
            return;
        }
        if (runs_made_in_place && left_ == longest_raw_item) {
            in_buffer_ = bytes;
        } else {
            take_out_of_buffer();
            byte_words::copy(piece_ + count_, bytes, count);
        }
        count_ += count;
        left_ -= count;
        if (count_ == piece_size) flush();
    }
    /// Copies a run still kept in the buffer into the piece: before a refill, or another byte.
    void take_out_of_buffer() {
        if (!runs_made_in_place || in_buffer_ == nullptr) return;
        byte_words::copy(piece_, in_buffer_, count_);
        in_buffer_ = nullptr;
    }
    /// How many bytes add_run() can take: the room left in the piece, at least one; once
    /// failed, any run of a buffer.
    std::size_t run_room() const { return failed_ != 0 ? longest_raw_item : piece_size - count_; }
    void flush() {
        if (failed_ != 0 || (started_ && count_ == 0)) return;
        Result<String> made = started_ ? strings_.append(text_, piece()) : strings_.make(piece());
        if (!made) {
            failed_ = made.failure().condition;
            return;
        }
        text_ = made.value();
        started_ = true;
        if (runs_made_in_place) in_buffer_ = nullptr;
        count_ = 0;
    }
    /// Whether the whole raw text is the one piece not made yet, which piece() gives.
    bool one_piece() const { return failed_ == 0 && !started_; }
    std::span<const std::uint8_t> piece() const {
        return {runs_made_in_place && in_buffer_ != nullptr ? in_buffer_ : piece_, count_};
    }
    /// The condition the text met, 0 for none.
    std::uint8_t failed() const { return failed_; }
    /// The raw text as a temporary, or nothing made yet.
    bool started() const { return started_; }
    String text() const { return text_; }

  private:
    StringSpace& strings_;
    std::uint8_t piece_[piece_size];
    const std::uint8_t* in_buffer_ = nullptr; ///< the text's first count_ bytes, when there
    std::size_t count_ = 0;
    std::size_t left_ = longest_raw_item; ///< bytes the text may still take
    bool started_ = false;
    std::uint8_t failed_ = 0;
    String text_;
};

Completion ListInput::open_input(String name, std::uint8_t number) {
    NormalisedSpecification normalised;
    Completion done = normalise_specification(machine_, host_, strings_.bytes(name), normalised);
    strings_.release(name);
    TRY(done);
    if (channels_.find(number) != nullptr) return raise_error(condition::file_already_open);

    Outcome<std::uint16_t> opened = machine_.open_file(normalised.text, read_only_access);
    if (!opened.ok())
        return raise_for(machine_, opened,
                         [this](std::uint16_t code) { return open_failure(machine_, code); });
    std::uint16_t handle = opened.value();

    Channel* channel = channels_.free_entry();
    if (channel == nullptr) {
        (void)machine_.close_file(handle);
        return raise_error(condition::out_of_memory);
    }
    *channel = Channel{};
    channel->handle = handle;
    channel->more_data = true;
    if (host_conventions_built && host_.conventions().long_names) {
        __builtin_memcpy(channel->specification, normalised.text, normalised.length + 1u);
        channel->last_component = normalised.last_component;
    } else {
        // DOS's names: the file is kept by the name DOS knows it by, which the open-file check
        // compares a match with, so that no other spelling of its path (a folder's trailing
        // dot, a second mount) names another file.
        channel->last_component = static_cast<SpecificationIndex>(
            known_name(machine_, normalised.text, channel->specification));
    }

    Outcome<std::uint16_t> information = machine_.device_information(handle);
    Status raw = success;
    if (information.ok() && (information.value() & device_info::character_device)) {
        channel->device = true;
        channel->buffer_size = 1;
        raw = machine_.set_device_information(
            handle,
            static_cast<std::uint16_t>((information.value() | device_info::raw_mode) & 0x00FF));
    }
    if (!information.ok() || !raw.ok()) {
        // The channel is released and the handle given back, so nothing stays half open.
        (void)machine_.close_file(handle);
        Status failed = information.ok() ? raw : Status(information);
        return raise_for(machine_, failed, condition::device_io_error);
    }
    channel->number = number;
    return {};
}

template <bool mark_ends_data>
Result<int> ListInput::next_byte_slowly(Channel& channel) {
    if (!channel.more_data) return end_of_data;
    while (channel.read_position == channel.fill_count) {
        // Only the first successful refill leaves fill_count at 0 before it.
        bool first_refill = channel.fill_count == 0;
        if (RawText* raw = gathering_; raw != nullptr) raw->take_out_of_buffer();
        Outcome<std::uint16_t> read = machine_.read_file(
            channel.handle, std::span<std::uint8_t>(channel.buffer, channel.buffer_size));
        if (!read.ok()) return channels_.raise_for_transfer(channel.device, Status(read));
        if (read.value() == 0) {
            channel.more_data = false;
            return end_of_data;
        }
        channel.fill_count = read.value();
        channel.read_position = 0;
        if (host_conventions_built && byte_order_mark_skipped_ && first_refill &&
            starts_with_byte_order_mark(channel))
            channel.read_position = byte_order_mark_size; // a list of just the mark refills
    }
    std::uint8_t byte = channel.buffer[channel.read_position++];
    if (mark_ends_data && byte == end_of_file_mark && !channel.device) {
        // Nothing from a disk file's first 1Ah on is ever delivered.
        --channel.read_position;
        channel.more_data = false;
        return end_of_data;
    }
    ++delivered_;
    return byte;
}

// On the hosts an item is read by one function, every step inlined into it: most items take
// a few dozen instructions. TIDYRUN.COM keeps the calls, its smaller code.
#ifdef TIDYRUN_DOS_PROGRAM
#define TIDYRUN_ITEM_READER
#else
#define TIDYRUN_ITEM_READER [[gnu::flatten]]
#endif

TIDYRUN_ITEM_READER Result<String> ListInput::read_item(std::uint8_t number) {
    Channel* channel = channels_.find(number);
    if (channel == nullptr) return raise_error(condition::bad_file_name_or_number);
    RawText raw(strings_);
    gathering_ = &raw;
    Completion collected = (host_conventions_built && by_lines_) ? collect_line(*channel, raw)
                                                                 : collect(*channel, raw);
    gathering_ = nullptr;
    if (runs_made_in_place && collected && raw.one_piece()) {
        // Most items: the item cut out of its one piece and made at once, from the buffer
        // where the run is still there.
        std::span<const std::uint8_t> bytes = raw.piece();
        Part part = item_part(bytes);
        return strings_.make(bytes.subspan(part.start, part.count));
    }
    if (collected) raw.flush();
    if (collected && raw.failed() != 0) collected = raise_error(raw.failed());
    if (!collected) {
        // The bytes read so far stay consumed; the partial text goes.
        if (raw.started()) strings_.release(raw.text());
        return collected.failure();
    }
    return trim(raw.text());
}

// A condition inside an item (5 or 14) stops the text from growing but not the reading: the
// item is read to its end as ever, so that none of it is taken for the next item.
Completion ListInput::collect(Channel& channel, RawText& raw) {
    int byte = TRY(next_byte(channel));
    while (byte == space) byte = TRY(next_byte(channel));
    if (byte == end_of_data) return raise_error(condition::input_past_end_of_file);

    bool after_carriage_return = false;
    if (byte == quote) {
        raw.add(quote);
        for (;;) {
            byte = TRY(next_byte(channel));
            if (byte == end_of_data) return {};
            if (byte == quote) break;
            if (byte != 0) raw.add(static_cast<std::uint8_t>(byte));
        }
        do byte = TRY(next_byte(channel));
        while (byte == space);
        if (byte == end_of_data || byte == comma) return {};
        if (byte != carriage_return) {
            unread_byte(channel); // it starts the next item
            return {};
        }
        after_carriage_return = true;
    } else {
        while (byte != end_of_data) {
            if (byte == carriage_return) {
                after_carriage_return = true;
                break;
            }
            if (byte == comma) return {};
            if (byte == line_feed) {
                // An LF never ends an unquoted item: it goes, with the LFs right after it and
                // one CR after those.
                do byte = TRY(next_byte(channel));
                while (byte == line_feed);
                if (byte == carriage_return) byte = TRY(next_byte(channel));
                continue;
            }
            if (byte != 0) {
                unread_byte(channel);
                take_plain_run(channel, raw);
            }
            byte = TRY(next_byte(channel));
        }
    }
    if (after_carriage_return) {
        // A CR LF pair is one line end, also across a refill.
        byte = TRY(next_byte(channel));
        if (byte != end_of_data && byte != line_feed) unread_byte(channel);
    }
    return {};
}

Completion ListInput::collect_line(Channel& channel, RawText& raw) {
    int byte = TRY(next_byte(channel)); // a 1Ah here ends the data
    if (byte == end_of_data) return raise_error(condition::input_past_end_of_file);
    while (byte == space || byte == tab) byte = TRY(next_line_byte(channel));
    for (;;) {
        if (byte == end_of_data || byte == line_feed) return {};
        if (byte == carriage_return) {
            // CR LF ends the line, also across a refill; any other CR stays in it.
            byte = TRY(next_line_byte(channel));
            if (byte == line_feed) return {};
            raw.add(carriage_return);
            continue;
        }
        unread_byte(channel);
        take_plain_run(channel, raw);
        byte = TRY(next_line_byte(channel));
    }
}

void ListInput::take_plain_run(Channel& channel, RawText& raw) {
    std::size_t start = channel.read_position;
    std::size_t bound = start + raw.run_room();
    if (bound > channel.fill_count) bound = channel.fill_count;
    // The first byte goes in any case: a device's 1Ah, say, goes on its own.
    std::size_t end = host_conventions_built && by_lines_
                          ? line_run_end(channel.buffer, start + 1, bound)
                          : plain_run_end(channel.buffer, start + 1, bound);
    raw.add_run(channel.buffer + start, end - start);
    channel.read_position = static_cast<std::uint16_t>(end);
    delivered_ += static_cast<std::uint32_t>(end - start);
}

[[gnu::always_inline]] inline ListInput::Part
ListInput::item_part(std::span<const std::uint8_t> bytes) {
    std::size_t start = 0;
    std::size_t end = bytes.size();
    if (host_conventions_built && by_lines_) {
        while (start < end && (bytes[start] == space || bytes[start] == tab)) ++start;
        while (end > start && (bytes[end - 1] == space || bytes[end - 1] == tab)) --end;
        last_line_blank_ = start == end;
        if (end - start >= 2 && bytes[start] == quote && bytes[end - 1] == quote) {
            ++start;
            --end;
        }
    } else {
        while (start < end &&
               (bytes[start] == space || bytes[start] == tab || bytes[start] == line_feed))
            ++start;
        if (start < end && bytes[start] == quote) {
            ++start;
            end = start;
            while (end < bytes.size() && bytes[end] != quote) ++end;
        } else {
            while (end > start && bytes[end - 1] == space) --end;
        }
    }
    return {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end - start)};
}

String ListInput::trim(String raw) {
    auto bytes = strings_.bytes(raw);
    Part part = item_part(bytes);
    if (part.start == 0 && part.count == bytes.size()) return raw; // most items: nothing to cut
    return strings_.keep_part(raw, part.start, part.count);
}

Result<std::int16_t> ListInput::at_end(std::uint8_t number) {
    Channel* channel = channels_.find(number);
    if (channel == nullptr) return raise_error(condition::bad_file_name_or_number);
    if (!channel->more_data) return std::int16_t{-1};
    int byte = TRY(next_byte(*channel));
    if (byte == end_of_data) return std::int16_t{-1};
    unread_byte(*channel);
    return std::int16_t{0};
}

} // namespace tidyrun
