#include "platform/hosted/pattern_walk.hpp"

namespace tidyrun::hosted {

void PatternWalk::start(std::string_view component, const NameRules& rules) {
    reset();
    pattern_.emplace(component, rules);
    // DOS names hold no blanks, so the name field's characters before its first wildcard
    // or blank begin the text of every name that matches: an 8.3 pattern reaches a name
    // only where its DOS reading does.
    if (pattern_->is_short()) {
        const dos_names::Fields& fields = pattern_->fields();
        for (std::size_t i = 0; i < 8 && fields[i] != '?' && fields[i] != ' '; ++i)
            prefix_.push_back(fields[i]);
    }
}

std::optional<std::string_view> PatternWalk::next(const DosView& view) {
    if (!pattern_) return std::nullopt;
    std::optional<std::string_view> name = started_ ? view.next_dos_name_after(last_, place_)
                                                    : view.first_dos_name_from(prefix_, place_);
    while (name && name->starts_with(prefix_)) {
        started_ = true;
        last_.assign(*name);
        std::string_view host_name = view.host_name_at(place_);
        if (pattern_->matches(host_name, last_)) return host_name;
        name = view.next_dos_name_after(last_, place_);
    }
    return std::nullopt;
}

} // namespace tidyrun::hosted
