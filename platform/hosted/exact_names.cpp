#include "platform/hosted/exact_names.hpp"

#include <algorithm>
#include <vector>

namespace tidyrun::hosted {

std::optional<std::string_view> reach_exact(const DosView& view, const DeletedNames& deleted,
                                            std::string_view component,
                                            std::string& not_found_reason) {
    DosView::Reached reached = view.reach(component);
    if (reached.by == DosView::Reached::By::case_twins) {
        not_found_reason = case_twins_reason(view.case_twins(component));
        return std::nullopt;
    }
    if (reached.by != DosView::Reached::By::name_case) return reached.host;
    std::vector<std::string> gone = deleted.case_twins_of(component, view.name_case());
    if (gone.empty()) return reached.host;
    auto is_gone = [&](const std::string& name) {
        return std::find(gone.begin(), gone.end(), name) != gone.end();
    };
    std::vector<std::string> left = view.case_twins(component);
    // A dry run's view still holds the twins it judged deleted: where they are all the
    // twins there were, none is left, as the run finds none.
    std::erase_if(left, is_gone);
    if (left.empty()) return std::nullopt;
    // The one twin left had another at the run's start: it is reached no more than then.
    if (!is_gone(std::string(component))) {
        std::vector<std::string> twins = std::move(left);
        twins.insert(twins.end(), gone.begin(), gone.end());
        std::sort(twins.begin(), twins.end());
        not_found_reason = case_twins_reason(twins) +
                           " (deleted by this run: " + std::to_string(gone.size()) + ")";
    }
    return view.reach(component, false).host;
}

} // namespace tidyrun::hosted
