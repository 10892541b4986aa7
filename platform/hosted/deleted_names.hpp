// The host names the run deleted (or a dry run judged deleted) in one directory, kept by
// the directory for the whole run, whatever becomes of its view: a view read late or read
// again is given them (DosView::update), so that it names the rest as if they were there;
// and a name that is one of them but for case reaches no case twin (see exact_names). Adding
// costs an append; the question is asked only where a name was reached by its case, and
// indexes the names then.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hosted/name_case.hpp"

namespace tidyrun::hosted {

class DeletedNames {
  public:
    void add(std::string_view host_name) { names_.append(host_name).push_back('\0'); }
    /// Every name, each followed by a zero byte.
    std::string_view all() const { return names_; }
    bool empty() const { return names_.empty(); }
    /// The names deleted that are the name without regard to case, as name_case compares
    /// them (the very spelling among them).
    std::vector<std::string> case_twins_of(std::string_view name, const NameCase& name_case) const;

  private:
    std::string names_;
    /// By their folded form (folded_name), for the case the last question asked by.
    mutable std::unordered_multimap<std::string, std::string> by_folded_;
    mutable std::size_t folded_ = 0;
    mutable const NameCase* folded_by_ = nullptr;
};

} // namespace tidyrun::hosted
