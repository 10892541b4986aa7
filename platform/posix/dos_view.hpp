// The DOS names of the host names of one directory, as drive C: shows them.
//
// A host name whose upper-case form is a valid 8.3 name is seen under that form; every
// other name, and every name that loses a collision, gets an alias BASIS~N.EXT. The names
// given depend only on the set of host names, so an unchanged directory looks the same on
// every run; once given, a DOS name stays with its host name for the life of the view, and
// names that appear later take free names around the ones already given.
// Pure bookkeeping: nothing here touches the file system.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidyrun::posix {

/// The name a host name would have on its own: its upper-case form when that is a valid
/// 8.3 name, else empty (the name needs an alias).
std::string plain_dos_name(std::string_view host_name);

/// The parts an alias is made of: the basis (up to six characters before the last dot,
/// dots and blanks removed, characters DOS forbids turned into '_', upper case) and up to
/// three characters of the last extension. Leading dots never start an extension.
struct AliasParts {
    std::string basis;
    std::string extension;
};
AliasParts alias_parts(std::string_view host_name);

/// BASIS~N.EXT, with the basis cut so that the name part stays within eight characters.
std::string alias_name(const AliasParts& parts, unsigned n);

class DosView {
  public:
    /// Takes a listing of the directory (every host name but "." and ".."). Names known
    /// before keep their DOS names, names missing from the listing are forgotten, new names
    /// are given DOS names that no other name of the view has.
    void update(std::span<const std::string> host_names);

    /// The host name seen under a DOS name (upper case NAME.EXT), or null. One hash probe.
    const std::string* host_name(std::string_view dos_name) const;
    /// The DOS name of a host name, or null. One hash probe.
    const std::string* dos_name(std::string_view host_name) const;

    /// Forgets a host name (the file was deleted). Other names keep theirs.
    void remove(std::string_view host_name);

    /// The first DOS name in byte order after the given one (from the start when after is
    /// null), or null at the end. Names added or removed meanwhile are taken into account.
    const std::string* next_dos_name(const std::string* after) const;
    /// The same from a name given by value, which need no longer be in the view.
    const std::string* next_dos_name_after(std::string_view after) const;

    std::size_t size() const { return dos_of_host_.size(); }

  private:
    void name_new(std::vector<std::string> new_names);
    void add(const std::string& host_name, const std::string& dos_name);

    std::unordered_map<std::string, std::string> host_of_dos_;
    std::unordered_map<std::string, std::string> dos_of_host_;
    std::set<std::string, std::less<>> dos_order_;
    /// Per basis, the N from which the next alias of that basis is tried.
    std::map<std::string, unsigned, std::less<>> next_n_;
};

} // namespace tidyrun::posix
