// The host names the run deleted (or a dry run judged deleted) in one directory, kept by
// the directory for the whole run, whatever becomes of its view: a view read late or read
// again is given them (DosView::update), so that it names the rest as if they were there;
// and a spelling once deleted reaches no case twin of it. Adding costs an append; the
// question is asked only where a name was reached by its case, and indexes the names then.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tidyrun::hosted {

class DeletedNames {
  public:
    void add(std::string_view host_name) { names_.append(host_name).push_back('\0'); }
    /// Every name, each followed by a zero byte.
    std::string_view all() const { return names_; }
    bool empty() const { return names_.empty(); }
    /// Whether a name of this very spelling was deleted.
    bool contains(std::string_view spelling) const {
        if (names_.empty()) return false;
        while (indexed_ < names_.size()) {
            std::size_t end = names_.find('\0', indexed_);
            index_.emplace(names_, indexed_, end - indexed_);
            indexed_ = end + 1;
        }
        return index_.contains(std::string(spelling));
    }

  private:
    std::string names_;
    mutable std::unordered_set<std::string> index_;
    mutable std::size_t indexed_ = 0;
};

} // namespace tidyrun::hosted
