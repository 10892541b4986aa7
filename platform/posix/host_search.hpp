// Find first and next on drive C:: matches in DOS-name order, undisturbed by deletions made
// meanwhile, with the search state in the find record (a slot of this table and the
// generation of the search in it). Components are judged under long names
// (platform/hosted/long_names). An 8.3 pattern walks only the names that begin with its
// literal leading characters, a long one every name. Each match gets one look, which the
// open-file check and the deletion of that entry then use: no second look. The core names
// a match by its host name (found_name); the record's name field holds the DOS name of a
// pattern's match, and an exact name as given, in upper case, cut to 12 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/hosted/find_records.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/machine.hpp"
#include "platform/posix/host_directories.hpp"
#include "platform/posix/host_entries.hpp"
#include "platform/posix/host_failures.hpp"
#include "platform/posix/host_look.hpp"
#include "platform/posix/kept_text.hpp"

namespace tidyrun::posix {

/// Room for the longest directory part of a path, 259 bytes, a host name and the zero.
using FoundPath = KeptText<260 + sizeof(dirent::d_name)>;

/// An entry and the look it got, with the path by which the core names it next.
struct FoundEntry {
    Directory* directory = nullptr;
    HostName host_name;
    Look look;
    /// The file specification's text before its last component, then the host name. A
    /// path longer than that is not kept: its entry is then not valid, and looked at again.
    FoundPath path;
    bool valid = false;
};

class HostSearches {
  public:
    HostSearches(HostDirectories& directories, HostLooks& looks, HostFailures& failures)
        : directories_(directories), looks_(looks), failures_(failures) {}

    /// AH=1Ah.
    void set_transfer_address(FindRecord& record) { slots_.set_transfer_address(record); }
    /// AH=4Eh in a directory already found: last is the last component (wildcards: whether
    /// it holds one), path_prefix the path's text before it. No match: 18. Inline, with the
    /// exact name's look (see HostLooks::look); a pattern's search is out of line.
    [[gnu::always_inline]] Status first(Directory& directory, std::string_view last, bool wildcards,
                                        std::string_view path_prefix, std::uint16_t attributes) {
        Search& search = start();
        if (last.empty() || attributes == attribute::volume_label)
            return failures_.dos(dos_error::no_more_files);
        search.attributes = attributes;
        if (wildcards) return first_match(search, directory, last, path_prefix);
        // An exact name: one look at its entry, found through the view where it must be.
        bool found = false;
        TRY(look_up_entry(directories_, looks_, directory, last, found_.host_name, found_.look,
                          found));
        if (!found || !hosted::accepted(found_.look.attributes, attributes))
            return failures_.dos(dos_error::no_more_files);
        fill_record(last, found_.look);
        note_found(directory, path_prefix, last);
        return success;
    }
    /// A find first that failed before its search began: the record holds no search now.
    void abandon() { start(); }
    /// AH=4Fh: 18 at the end, or for a record that holds no search of this table.
    Status next();

    /// The entry last found or checked, when path names it as the core does; else none.
    const FoundEntry* found(const char* path) const {
        return found_.valid && std::strcmp(found_.path.c_str(), path) == 0 ? &found_ : nullptr;
    }
    /// The host name of the last match.
    std::string_view found_name() const { return found_.host_name.view(); }
    /// Keeps an entry looked at outside a search, for the deletion that follows.
    void keep(FoundEntry entry) { found_ = std::move(entry); }
    void forget_found() { found_.valid = false; }

  private:
    using Search = hosted::PatternSearch<Directory>;

    /// Takes the transfer address's slot for a new search, ending the one it held.
    Search& start();
    /// The first match of a pattern, its search started in search.
    Status first_match(Search& search, Directory& directory, std::string_view pattern,
                       std::string_view path_prefix);
    Status advance(Search& search);
    void end(Search& search);
    /// The record's fields from the look, and a name: its first 12 bytes in upper case.
    void fill_record(std::string_view name, const Look& look);
    /// Makes the entry whose host name and look found_ holds the one found, named
    /// path_prefix and its host name; last is the component the core gave, which is that
    /// host name where the search found the name as given.
    void note_found(Directory& directory, std::string_view path_prefix, std::string_view last);

    HostDirectories& directories_;
    HostLooks& looks_;
    HostFailures& failures_;
    /// Linux's: ASCII case, and "*" and "?" read as the shell reads them.
    const hosted::NameRules rules_{};
    hosted::FindSlots<Search> slots_;
    FoundEntry found_;
};

} // namespace tidyrun::posix
