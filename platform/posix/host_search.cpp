/*
 * Carries a pattern search from match to match: first_match sets the search up and next resumes
 * it, and both hand over to advance, which walks the directory's view until an entry is accepted.
 * Every search builds its entry in the one found_, so start and next clear its valid flag before
 * anything is overwritten, and note_found sets it again on a match.
 */
#include "platform/posix/host_search.hpp"

#include <algorithm>
#include <cstring>

#include "base/byte_words.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/posix/host_drive.hpp"

namespace tidyrun::posix {

void HostSearches::note_found(Directory& directory, std::string_view path_prefix,
                              std::string_view last) {
    found_.directory = &directory;
    std::string_view host_name = found_.host_name.view();
    // Equal pointers show that last follows the prefix in the same buffer, so "C:\A\" and "B.TXT"
    // are taken as one run of 5 + 5 bytes. The empty last from advance, or a host name spelled
    // "b.txt", is joined from its parts below.
    if (last.data() == path_prefix.data() + path_prefix.size() &&
        byte_words::same(host_name, last)) {
        // The name as the core gave it, right after the prefix: one copy.
        found_.valid = found_.path.assign(
            std::string_view(path_prefix.data(), path_prefix.size() + last.size()));
        return;
    }
    found_.valid = found_.path.assign(path_prefix, host_name);
}

void HostSearches::end(Search& search) {
    // The done test keeps a second end from calling search_ends again for the same search.
    if (!search.done && search.directory != nullptr) directories_.search_ends(*search.directory);
    search.done = true;
}

HostSearches::Search& HostSearches::start() {
    found_.valid = false;
    return slots_.start(drive_c + 1, [this](Search& search) { end(search); });
}

void HostSearches::fill_record(std::string_view name, const Look& look) {
    hosted::fill_find_record(slots_.record(), name, look);
}

Status HostSearches::first_match(Search& search, Directory& directory, std::string_view pattern,
                                 std::string_view path_prefix) {
    search.walk.start(pattern, rules_);
    const hosted::DosView* view = nullptr;
    TRY(directories_.view_for_search(directory, view));
    search.directory = &directory;
    search.path_prefix.assign(path_prefix);
    // Marked open only once view_for_search has succeeded, so its early return leaves no
    // search_starts without a matching end.
    search.done = false;
    directories_.search_starts(directory);
    return advance(search);
}

Status HostSearches::next() {
    found_.valid = false;
    Search* search = slots_.resumed();
    if (search == nullptr || search->done) return failures_.dos(dos_error::no_more_files);
    return advance(*search);
}

Status HostSearches::advance(Search& search) {
    Directory& directory = *search.directory;
    while (std::optional<std::string_view> host_name = search.walk.next(directory.view)) {
        // A host name too long to keep is passed over; readdir gives none.
        if (!found_.host_name.assign(*host_name)) continue;
        Outcome<int> fd = directories_.descriptor(directory);
        if (!fd) {
            // Ending here makes a later next on this record answer no_more_files instead of trying
            // the directory again.
            end(search);
            return fd.failure();
        }
        bool gone = false;
        Status looked = looks_.look(fd.value(), found_.host_name, directory.xattrs_unavailable,
                                    found_.look, gone);
        if (!looked) {
            end(search);
            return looked;
        }
        // An entry refused only for its attributes is passed over without being forgotten.
        if (gone || is_judged_deleted(directory, found_.host_name.view())) {
            directories_.forget(directory, found_.host_name);
        } else if (hosted::accepted(found_.look.attributes, search.attributes)) {
            fill_record(search.walk.dos_name(), found_.look);
            note_found(directory, search.path_prefix, {});
            return success;
        }
    }
    end(search);
    return failures_.dos(dos_error::no_more_files);
}

} // namespace tidyrun::posix
