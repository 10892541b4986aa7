// A disk file read as DOS reads it, served from blocks read ahead: a list read 512 bytes at
// a time costs one host read a block. A file that begins FF FE is UTF-16LE text (as
// Windows PowerShell 5 writes it) and is served as its UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/hosted/utf16_list.hpp"

namespace tidyrun::hosted {

class ReadAhead {
  public:
    static constexpr std::size_t block_bytes = 64 * 1024;

    /// What serve gave.
    struct Served {
        std::size_t count = 0; ///< bytes given; 0 at the end of the file
        /// A block failed or the file ended for the blocks: the caller reads the bytes asked
        /// for alone, so that a failure is reported only where those bytes are.
        bool read_alone = false;
        /// A UTF-16LE file's block failed: that is the failure of the read.
        bool failed = false;
    };

    /// Fills buffer from the blocks; block(into) reads the next block into the span and
    /// gives the host's count, 0 at the end or -1 after a failure (whose error the caller
    /// keeps).
    template <class Block>
    Served serve(std::span<std::uint8_t> buffer, Block&& block) {
        long count = 1;
        // A UTF-16LE block may give no UTF-8 of its own (half a code unit or a pair).
        while (served_ == ahead_.size() && count > 0) count = next_block(block);
        if (served_ < ahead_.size()) {
            std::size_t taken = std::min(buffer.size(), ahead_.size() - served_);
            std::copy_n(ahead_.data() + served_, taken, buffer.data());
            served_ += taken;
            return {taken, false, false};
        }
        if (utf16_) return {0, false, count != 0};
        return {0, true, false};
    }

  private:
    template <class Block>
    long next_block(Block&& block) {
        served_ = 0;
        ahead_.resize(block_bytes);
        long count = block(std::span<std::uint8_t>(ahead_));
        ahead_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count < 0) return count;
        if (first_block_) {
            first_block_ = false;
            if (starts_as_utf16le(ahead_)) utf16_.emplace();
        }
        if (utf16_) {
            std::vector<std::uint8_t> text;
            text.swap(ahead_);
            if (count == 0)
                utf16_->finish(ahead_);
            else
                utf16_->add(text, ahead_);
        }
        return count;
    }

    std::vector<std::uint8_t> ahead_; ///< bytes read ahead, not yet served
    std::size_t served_ = 0;          ///< how many of them were
    bool first_block_ = true;
    std::optional<Utf16leToUtf8> utf16_; ///< a UTF-16LE file's transcoder
};

} // namespace tidyrun::hosted
