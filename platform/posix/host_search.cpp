#include "platform/posix/host_search.hpp"

#include <algorithm>
#include <cstring>

#include "platform/hosted/byte_words.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/posix/host_drive.hpp"
#include "platform/posix/host_entries.hpp"

namespace tidyrun::posix {

namespace {

constexpr std::uint8_t kinds = attribute::hidden | attribute::system | attribute::directory;
constexpr char search_mark[4] = {'H', 'F', 'S', 'T'};

/// Whether an entry of these attributes is found under the search mask: hidden, system
/// and directory entries only where the mask has their bits.
bool accepted(std::uint8_t attributes, std::uint16_t mask) {
    return (attributes & kinds & ~mask) == 0;
}

} // namespace

void HostSearches::write_search_state(std::uint32_t slot, std::uint32_t generation) {
    std::uint8_t* state = transfer_address_->search_state;
    std::memset(state, 0, sizeof transfer_address_->search_state);
    state[0] = drive_c + 1;
    std::memcpy(state + 1, search_mark, sizeof search_mark);
    std::memcpy(state + 5, &slot, sizeof slot);
    std::memcpy(state + 9, &generation, sizeof generation);
}

void HostSearches::fill_record(std::string_view name, const Look& look) {
    FindRecord& record = *transfer_address_;
    record.attribute = look.attributes;
    record.time = look.time;
    record.date = look.date;
    record.size = look.size;
    // In upper case, as DOS gives names, two words at a time.
    std::uint64_t words[2] = {};
    std::memcpy(words, name.data(), std::min(name.size(), sizeof record.name - 1));
    for (std::uint64_t& word : words) word = hosted::byte_words::upper_case(word);
    std::memcpy(record.name, words, sizeof record.name);
}

void HostSearches::note_found(Directory& directory, std::string_view path_prefix,
                              std::string_view last) {
    found_.directory = &directory;
    std::string_view host_name = found_.host_name.view();
    if (host_name == last && last.data() == path_prefix.data() + path_prefix.size()) {
        // The name as the core gave it, right after the prefix: one copy.
        found_.valid = found_.path.assign(
            std::string_view(path_prefix.data(), path_prefix.size() + last.size()));
        return;
    }
    found_.valid = found_.path.assign(path_prefix, host_name);
}

void HostSearches::end(Search& search) {
    if (!search.done && search.directory != nullptr) directories_.search_ends(*search.directory);
    search.done = true;
}

HostSearches::Search& HostSearches::start() {
    found_.valid = false;
    // The record of the last search is nearly always the next one's too.
    if (transfer_address_ != last_record_) {
        auto [slot_of_record, inserted] = search_of_record_.try_emplace(
            transfer_address_, static_cast<std::uint32_t>(searches_.size()));
        if (inserted) searches_.emplace_back();
        last_record_ = transfer_address_;
        last_slot_ = slot_of_record->second;
    }
    std::uint32_t slot = last_slot_;
    Search& search = searches_[slot];
    end(search);
    search.restart(++generation_);
    write_search_state(slot, search.generation);
    return search;
}

Status HostSearches::first(Directory& directory, std::string_view last, bool wildcards,
                           std::string_view path_prefix, std::uint16_t attributes) {
    Search& search = start();
    if (last.empty() || attributes == attribute::volume_label)
        return failures_.dos(dos_error::no_more_files);
    search.attributes = attributes;

    if (!wildcards) {
        // An exact name: one look at its entry, found through the view where it must be.
        bool found = false;
        TRY(look_up_entry(directories_, looks_, directory, last, found_.host_name, found_.look,
                          found));
        if (!found || !accepted(found_.look.attributes, attributes))
            return failures_.dos(dos_error::no_more_files);
        fill_record(last, found_.look);
        note_found(directory, path_prefix, last);
        return success;
    }

    search.pattern.emplace(last);
    const hosted::DosView* view = nullptr;
    TRY(directories_.view_for_search(directory, view));
    search.directory = &directory;
    search.path_prefix.assign(path_prefix);
    search.done = false;
    directories_.search_starts(directory);
    // DOS names hold no blanks, so the name field's characters before its first wildcard
    // or blank begin the text of every name that matches.
    if (search.pattern->is_short()) {
        const dos_names::Fields& fields = search.pattern->fields();
        for (std::size_t i = 0; i < 8 && fields[i] != '?' && fields[i] != ' '; ++i)
            search.prefix.push_back(fields[i]);
    }
    return advance(search);
}

Status HostSearches::next() {
    found_.valid = false;
    const std::uint8_t* state = transfer_address_->search_state;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::memcpy(&slot, state + 5, sizeof slot);
    std::memcpy(&generation, state + 9, sizeof generation);
    if (std::memcmp(state + 1, search_mark, sizeof search_mark) != 0 || slot >= searches_.size() ||
        searches_[slot].generation != generation || searches_[slot].done)
        return failures_.dos(dos_error::no_more_files);
    return advance(searches_[slot]);
}

Status HostSearches::advance(Search& search) {
    Directory& directory = *search.directory;
    const hosted::DosView& view = directory.view;
    // The position is the last DOS name visited, so entries deleted meanwhile (ours or
    // anyone's) are simply not there to be visited.
    std::optional<std::string_view> next =
        search.started ? view.next_dos_name_after(search.last, search.place)
                       : view.first_dos_name_from(search.prefix, search.place);
    while (next && next->starts_with(search.prefix)) {
        search.started = true;
        search.last.assign(*next);
        // A host name too long to keep is passed over; readdir gives none.
        std::string_view host_name = view.host_name_at(search.place);
        if (search.pattern->matches(host_name, search.last) && found_.host_name.assign(host_name)) {
            Outcome<int> fd = directories_.descriptor(directory);
            if (!fd) {
                end(search);
                return fd.failure();
            }
            bool gone = false;
            Status looked = looks_.look(fd.value(), found_.host_name.c_str(),
                                        directory.xattrs_unavailable, found_.look, gone);
            if (!looked) {
                end(search);
                return looked;
            }
            if (gone || is_judged_deleted(directory, found_.host_name.view())) {
                directories_.forget(directory, found_.host_name);
            } else if (accepted(found_.look.attributes, search.attributes)) {
                fill_record(search.last, found_.look);
                note_found(directory, search.path_prefix, {});
                return success;
            }
        }
        next = view.next_dos_name_after(search.last, search.place);
    }
    end(search);
    return failures_.dos(dos_error::no_more_files);
}

} // namespace tidyrun::posix
