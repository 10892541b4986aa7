/*
 * Finds deleted names equal but for case through an index that each question extends only by the
 * names added since the last.
 */
#include "platform/hosted/deleted_names.hpp"

#include "platform/hosted/long_names.hpp"

namespace tidyrun::hosted {

std::vector<std::string> DeletedNames::case_twins_of(std::string_view name,
                                                     const NameCase& name_case) const {
    std::vector<std::string> twins;
    if (names_.empty()) return twins;
    // Keys folded under another case object would not match, so indexing restarts at offset 0.
    if (folded_by_ != &name_case) {
        by_folded_.clear();
        folded_ = 0;
        folded_by_ = &name_case;
    }
    while (folded_ < names_.size()) {
        // Always found, as add() ends each name with a zero: "AB\0C\0" moves folded_ 0, 3, 5.
        std::size_t end = names_.find('\0', folded_);
        std::string_view deleted(names_.data() + folded_, end - folded_);
        by_folded_.emplace(folded_name(deleted, name_case), std::string(deleted));
        folded_ = end + 1;
    }
    auto [first, last] = by_folded_.equal_range(folded_name(name, name_case));
    for (auto at = first; at != last; ++at) twins.push_back(at->second);
    return twins;
}

} // namespace tidyrun::hosted
