/*
 * Hands out stored paths in order; add or forget may invalidate a view that take gave earlier.
 */
#include "platform/hosted/judged_paths.hpp"

namespace tidyrun::hosted {

void JudgedPaths::add(std::string_view host_path) {
    paths_.emplace_back(host_path);
}

void JudgedPaths::forget() {
    paths_.clear();
    taken_ = 0;
}

std::string_view JudgedPaths::take() {
    if (taken_ == paths_.size()) return {};
    return paths_[taken_++];
}

} // namespace tidyrun::hosted
