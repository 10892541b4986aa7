// A list file on the simulated PC, opened on channel 1 and read item by item through
// at_end and read_item as the deletion run reads it, with where the reading stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "fuzz/recording_machine.hpp"
#include "support/list_input.hpp"

namespace tidyrun::fuzz {

class ListReader {
  public:
    static constexpr std::uint8_t channel = 1;

    struct Item {
        std::uint8_t condition = 0; ///< 0 when an item was read
        std::string text;
    };

    /// Room for the longest item and what reading it needs; the machine's own string storage
    /// goes unused.
    static constexpr std::size_t string_room = 80 * 1024;

    /// by_lines: the machine reads the list by lines, as a host does.
    explicit ListReader(std::string_view contents, bool by_lines = false)
        : machine(unused_storage(by_lines)), recorder(machine), host(recorder),
          storage(string_room), strings(storage), channels(recorder),
          input(recorder, host, strings, channels) {
        machine.files.add_file("C:\\FILELIST", std::string(contents));
        Completion opened = input.open_input("FILELIST", channel);
        FUZZ_CHECK(opened, "the list file did not open: condition " +
                               std::to_string(opened.failure().condition));
    }

    /// The end test; a failure of it breaks an invariant, since no read can fail here.
    bool at_end() {
        Result<std::int16_t> end = input.at_end(channel);
        FUZZ_CHECK(end, "at_end failed with " + std::to_string(end.failure().condition));
        FUZZ_CHECK(end.value() == 0 || end.value() == -1,
                   "at_end gave " + std::to_string(end.value()));
        return end.value() != 0;
    }

    Item read_item() {
        Result<String> item = input.read_item(channel);
        Item read;
        if (!item) {
            read.condition = item.failure().condition;
        } else {
            auto bytes = strings.bytes(item.value());
            read.text.assign(bytes.begin(), bytes.end());
            strings.release(item.value());
        }
        FUZZ_CHECK(strings.temporary_count() == 0, "read_item left a temporary behind");
        return read;
    }

    /// How many bytes of the file the channel has consumed: what DOS handed over less what
    /// still waits in the channel's buffer.
    std::uint64_t position() {
        Channel* open = channels.find(channel);
        FUZZ_CHECK(open != nullptr, "the channel closed itself");
        FUZZ_CHECK(open->read_position <= open->fill_count,
                   "read position beyond the buffer's fill");
        return recorder.bytes_read - (open->fill_count - open->read_position);
    }

    static sim::SimMachine::Config unused_storage(bool by_lines) {
        sim::SimMachine::Config config;
        config.string_storage = 0;
        config.list_read_by_lines = by_lines;
        return config;
    }

    sim::SimMachine machine;
    RecordingMachine recorder;
    Host host;
    std::vector<std::uint8_t> storage;
    StringSpace strings;
    Channels channels;
    ListInput input;
};

/// The prefix and the entries that the deletion run would take from a list file: the first
/// item (empty when its read fails), then every item read at a false end test, failed reads
/// left out, in order.
struct ListItems {
    std::string prefix;
    std::vector<std::string> entries;
};

inline ListItems list_items(ListReader& reader, std::string_view contents) {
    ListItems items;
    ListReader::Item prefix = reader.read_item();
    if (prefix.condition == 0) items.prefix = prefix.text;
    for (std::size_t guard = 0; !reader.at_end(); ++guard) {
        FUZZ_CHECK(guard <= contents.size(), "the list is still not at its end");
        ListReader::Item entry = reader.read_item();
        if (entry.condition == 0) items.entries.push_back(entry.text);
    }
    return items;
}

} // namespace tidyrun::fuzz
