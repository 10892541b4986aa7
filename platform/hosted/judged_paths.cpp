#include "platform/hosted/judged_paths.hpp"

#include <cstdint>

namespace tidyrun::hosted {

void JudgedPaths::add(std::string_view host_path) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : host_path) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    paths_.push_back(std::move(shown));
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
