// The directories of the last few paths used, by the exact text before their last
// component, so that a path's directory is found without walking again from '/'.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_words.hpp"

namespace tidyrun::hosted {

template <class Directory>
class PathCache {
  public:
    Directory* find(std::string_view directory_text) const {
        for (const Slot& slot : slots_)
            if (slot.directory != nullptr && holds(slot, directory_text)) return slot.directory;
        return nullptr;
    }
    void remember(std::string_view directory_text, Directory* directory) {
        for (Slot& slot : slots_)
            if (slot.directory != nullptr && holds(slot, directory_text)) {
                slot.directory = directory;
                return;
            }
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % slots_.size();
        slot.text.assign(directory_text);
        slot.directory = directory;
    }
    void clear() {
        for (Slot& slot : slots_) slot.directory = nullptr;
    }

  private:
    struct Slot {
        std::string text;
        Directory* directory = nullptr;
    };
    static bool holds(const Slot& slot, std::string_view text) {
        return byte_words::same(slot.text, text);
    }
    std::array<Slot, 8> slots_{};
    std::size_t next_ = 0; ///< the slot the next new text takes
};

} // namespace tidyrun::hosted
