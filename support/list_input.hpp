// List-file input: a file opened for sequential input on a channel, read item by item.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/result.hpp"
#include "platform/machine.hpp"
#include "support/channels.hpp"
#include "support/host.hpp"
#include "support/strings.hpp"

namespace tidyrun {

inline constexpr std::uint16_t longest_raw_item = longest_string - 1;

class ListInput {
  public:
    ListInput(Machine& machine, const Host& host, StringSpace& strings, Channels& channels)
        : machine_(machine), host_(host), strings_(strings), channels_(channels),
          by_lines_(host_conventions_built && host.conventions().list_read_by_lines),
          byte_order_mark_skipped_(host_conventions_built &&
                                   host.conventions().byte_order_mark_skipped) {}
    ListInput(const ListInput&) = delete;
    ListInput& operator=(const ListInput&) = delete;

    /// Opens the named file for input on the channel: read-only, 512-byte buffer; a
    /// character device is switched to raw mode and read a byte at a time. Fails with 64 or
    /// 68 from the normalisation, 55 when the channel is open, 76, 67, 70, 75 or 53 from
    /// DOS's refusal, 7 without room for the channel, 57 when the device cannot be set up,
    /// or a critical error's condition; the channel stays closed on failure.
    Completion open_input(String name, std::uint8_t channel);
    /// The next item: spaces skipped at its start, ended by a comma, a CR (with the LF after
    /// it) or the end of the data, or quoted by a leading double quote; then leading spaces,
    /// tabs and LFs and trailing spaces trimmed.
    ///
    /// Where the machine reads the list by lines, the item is one line instead: LF or CR LF
    /// ends it, a 1Ah as its first byte ends the data; every other byte is kept, commas,
    /// quotes, NUL, 1Ah and a CR that no LF follows included (a control byte makes it a name
    /// the normalisation refuses, so such a line is never cut); blanks and tabs at its ends
    /// are trimmed, and a line that then begins and ends with a double quote is the text
    /// between them. last_line_blank() tells whether the line was empty or blank.
    ///
    /// A new temporary. Fails with 52 when the channel is not open, 62 when only spaces are
    /// left (by lines: when no byte is), 5 when its raw text grows beyond 32766 bytes, 14
    /// without string room, or as a read fails. After 5 or 14 the rest of the item is read
    /// to its end (its comma or line end, or a quoted item's closing quote and what ends it
    /// after that), so no part of it is taken for the next item.
    Result<String> read_item(std::uint8_t channel);
    /// Whether the machine reads the list by lines; false in the DOS program's build.
    bool reads_by_lines() const { return host_conventions_built && by_lines_; }
    /// By lines: whether the line the last read_item gave was empty or held only blanks and
    /// tabs, so that it names nothing.
    bool last_line_blank() const { return host_conventions_built && last_line_blank_; }
    /// -1 when the channel has no more data, else 0; looks one byte ahead, never reading the
    /// same bytes from DOS twice. Fails with 52 when the channel is not open, or as a read
    /// fails; a failed refill is tried again by the next call.
    Result<std::int16_t> at_end(std::uint8_t channel);
    /// Closes the channel if it is open (see Channels::close_channel).
    Completion close_channel(std::uint8_t channel) { return channels_.close_channel(channel); }

    /// How many bytes of the channels have been consumed so far: grows whenever reading
    /// gets on, and a byte stepped back over and delivered again counts once.
    std::uint32_t bytes_delivered() const { return delivered_; }

    /// A disk file's data ends at its first 1Ah.
    static constexpr std::uint8_t end_of_file_mark = 0x1A;

  private:
    static constexpr int end_of_data = -1;
    /// Whether an item's raw text stays in the channel's buffer while it is one run, and is
    /// made from there: a copy less for most items. TIDYRUN.COM copies every byte to the
    /// piece, its smaller code.
#ifdef TIDYRUN_DOS_PROGRAM
    static constexpr bool runs_made_in_place = false;
#else
    static constexpr bool runs_made_in_place = true;
#endif

    /// The next byte of the channel, or end_of_data. A byte the buffer holds, and that is
    /// no 1Ah, comes without a call: it is most of them.
    Result<int> next_byte(Channel& channel) {
        if (channel.more_data && channel.read_position < channel.fill_count) {
            std::uint8_t byte = channel.buffer[channel.read_position];
            if (byte != end_of_file_mark || channel.device) {
                ++channel.read_position;
                ++delivered_;
                return byte;
            }
        }
        return next_byte_slowly(channel);
    }
    /// next_byte with a refill, at the end of the data or at a 1Ah. Where the machine skips
    /// a byte-order mark, a disk file's first refill passes over one at its start.
    /// mark_ends_data false: a 1Ah is delivered like any other byte.
    template <bool mark_ends_data = true>
    [[gnu::cold]] Result<int> next_byte_slowly(Channel& channel);
    /// By lines, inside a line: the next byte, a 1Ah delivered like any other.
    Result<int> next_line_byte(Channel& channel) {
        if (channel.more_data && channel.read_position < channel.fill_count) {
            ++delivered_;
            return channel.buffer[channel.read_position++];
        }
        return next_byte_slowly<false>(channel);
    }
    /// Steps back over the byte just delivered, which is then delivered again.
    void unread_byte(Channel& channel) {
        --channel.read_position;
        --delivered_;
    }
    class RawText;
    /// Stage 1: the raw text of the item, from the channel into raw.
    Completion collect(Channel& channel, RawText& raw);
    /// Stage 1 by lines: the line without its line end and leading blanks.
    Completion collect_line(Channel& channel, RawText& raw);
    /// Within stage 1: the byte the buffer holds next, which the item takes, and the bytes
    /// after it that the item takes as they are (an unquoted item: no CR, LF, comma, zero or
    /// 1Ah; a line: no CR or LF), all at once, as one next_byte at a time would.
    void take_plain_run(Channel& channel, RawText& raw);
    /// Stage 2: where the item lies in its raw text: leading spaces, tabs and LFs and
    /// trailing spaces trimmed, or the text inside its quotes. By lines: blanks and tabs
    /// trimmed at both ends, then the quotes around it; last_line_blank() is set.
    struct Part {
        std::uint16_t start;
        std::uint16_t count;
    };
    Part item_part(std::span<const std::uint8_t> bytes);
    /// Stage 2 on a text made: the item cut out of it.
    String trim(String raw);

    Machine& machine_;
    const Host& host_;
    StringSpace& strings_;
    Channels& channels_;
    std::uint32_t delivered_ = 0;
    // The raw text being collected, which a refill tells to copy what it keeps of the buffer;
    // TIDYRUN.COM keeps no pointer.
    struct NoRawText {
        operator RawText*() const { return nullptr; }
        NoRawText& operator=(RawText*) { return *this; }
    };
    [[no_unique_address]] std::conditional_t<runs_made_in_place, RawText*, NoRawText> gathering_{};
    // The host's conventions; false in the DOS program's build.
    const bool by_lines_;
    const bool byte_order_mark_skipped_;
    bool last_line_blank_ = false;
};

} // namespace tidyrun
