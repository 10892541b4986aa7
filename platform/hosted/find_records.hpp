// The find record as the hosted machines keep it: its search state names a slot of the
// machine's table of searches and the generation of the search in that slot, so a record
// copied, reused or made up never resumes another search; and a match's fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_words.hpp"
#include "platform/hosted/pattern_walk.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

/// Whether an entry of these attributes is found under the search mask: hidden, system
/// and directory entries only where the mask has their bits.
constexpr bool accepted(std::uint8_t attributes, std::uint16_t mask) {
    constexpr std::uint8_t kinds = attribute::hidden | attribute::system | attribute::directory;
    return (attributes & kinds & ~mask) == 0;
}

/// What a find record tells of a match beside its name, as a host's look at the entry
/// gives it, and what kind of entry it is.
/// What a host entry is beside a file or a directory, for the reason a name that is there
/// was passed over; DOS has no such entries, so the attributes alone cannot tell.
enum class EntryKind : std::uint8_t { plain, fifo, socket, device };

struct FindFields {
    std::uint8_t attributes = 0;
    EntryKind kind = EntryKind::plain;
    std::uint32_t size = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

/// The record's fields of a match, and a name: its first 12 bytes in upper case, as DOS
/// gives names, two words at a time.
inline void fill_find_record(FindRecord& record, std::string_view name, const FindFields& fields) {
    record.attribute = fields.attributes;
    record.time = fields.time;
    record.date = fields.date;
    record.size = fields.size;
    byte_words::copy_upper_case(reinterpret_cast<std::uint8_t*>(record.name), sizeof record.name,
                                reinterpret_cast<const std::uint8_t*>(name.data()),
                                std::min(name.size(), sizeof record.name - 1));
}

/// A pattern search in a directory of the machine's (an exact name needs no state).
template <class Directory>
struct PatternSearch {
    Directory* directory = nullptr;
    PatternWalk walk;
    std::uint16_t attributes = 0;
    bool done = true;
    std::string path_prefix; ///< the path's text before its last component, as given
    std::uint32_t generation = 0;

    /// As a new search of that generation, the texts' room kept.
    void restart(std::uint32_t new_generation) {
        directory = nullptr;
        walk.reset();
        attributes = 0;
        done = true;
        path_prefix.clear();
        generation = new_generation;
    }
};

/// The searches of a machine, one slot per find record used. Search has a generation
/// field, and restart(generation), which makes it a new search of that generation.
template <class Search>
class FindSlots {
  public:
    /// AH=1Ah.
    void set_transfer_address(FindRecord& record) { transfer_address_ = &record; }
    FindRecord& record() { return *transfer_address_; }

    /// AH=4Eh: the slot of the transfer address's record, its search ended (end is called
    /// with it) and restarted; the record's state names it, on drive (1 for A:).
    template <class End>
    Search& start(std::uint8_t drive, End&& end) {
        // The record of the last search is nearly always the next one's too.
        if (transfer_address_ != last_record_) {
            auto [slot_of_record, inserted] = slot_of_record_.try_emplace(
                transfer_address_, static_cast<std::uint32_t>(searches_.size()));
            if (inserted) searches_.emplace_back();
            last_record_ = transfer_address_;
            last_slot_ = slot_of_record->second;
        }
        Search& search = searches_[last_slot_];
        end(search);
        search.restart(++generation_);
        std::uint8_t* state = transfer_address_->search_state;
        std::memset(state, 0, sizeof transfer_address_->search_state);
        state[0] = drive;
        std::memcpy(state + 1, mark, sizeof mark);
        std::memcpy(state + 5, &last_slot_, sizeof last_slot_);
        std::memcpy(state + 9, &search.generation, sizeof search.generation);
        return search;
    }
    /// Where the search found its directory: the record's drive.
    void set_drive(std::uint8_t drive) { transfer_address_->search_state[0] = drive; }

    /// AH=4Fh: the search the record's state names, or none when it names none of these.
    Search* resumed() {
        const std::uint8_t* state = transfer_address_->search_state;
        std::uint32_t slot = 0;
        std::uint32_t generation = 0;
        std::memcpy(&slot, state + 5, sizeof slot);
        std::memcpy(&generation, state + 9, sizeof generation);
        if (std::memcmp(state + 1, mark, sizeof mark) != 0 || slot >= searches_.size() ||
            searches_[slot].generation != generation)
            return nullptr;
        return &searches_[slot];
    }

  private:
    static constexpr char mark[4] = {'H', 'F', 'S', 'T'};

    FindRecord default_record_{}; ///< where DOS's default transfer address would be
    FindRecord* transfer_address_ = &default_record_;
    std::vector<Search> searches_;
    std::map<const FindRecord*, std::uint32_t> slot_of_record_;
    const FindRecord* last_record_ = nullptr;
    std::uint32_t last_slot_ = 0;
    std::uint32_t generation_ = 0;
};

} // namespace tidyrun::hosted
