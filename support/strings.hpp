// Strings of 0 to 32767 bytes, their storage, and the string operations of the program:
// join_text, assign_text and integer_text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "platform/machine.hpp"

namespace tidyrun {

inline constexpr std::uint16_t longest_string = 32767;
inline constexpr std::uint8_t most_temporaries = 20;

/// Names the bytes of a String without owning them: a literal of the program's own, the
/// value of a string variable, or a temporary that an operation made. Its bytes are read
/// through the StringSpace, since storage may move when a String is made or lengthened.
class String {
  public:
    constexpr String() = default;
    constexpr String(std::string_view literal)
        : literal_(literal.data()), literal_length_(static_cast<std::uint16_t>(literal.size())) {}
    template <std::size_t N>
    constexpr String(const char (&literal)[N]) : String(std::string_view(literal, N - 1)) {}

  private:
    friend class StringSpace;
    static constexpr std::uint8_t no_slot = 0xFF;
    constexpr explicit String(std::uint8_t slot) : slot_(slot) {}

    const char* literal_ = nullptr;
    std::uint16_t literal_length_ = 0;
    std::uint8_t slot_ = no_slot;
};

/// A string that the program's logic owns by name; empty until first assigned.
class StringVariable {
  private:
    friend class StringSpace;
    constexpr explicit StringVariable(std::uint8_t slot) : slot_(slot) {}
    std::uint8_t slot_;
};

/// Whether join_text answers an empty operand inline, without a call; TIDYRUN.COM keeps the
/// one call, its smaller code.
#ifdef TIDYRUN_DOS_PROGRAM
inline constexpr bool empty_joins_inline = false;
#else
inline constexpr bool empty_joins_inline = true;
#endif

/// The one area from which the bytes of all Strings are taken. Blocks are laid out one
/// after the other; released blocks are reclaimed by sliding the live ones down when room
/// runs out. Temporaries form a stack of at most 20, released last-made-first.
class StringSpace {
  public:
    explicit StringSpace(std::span<std::uint8_t> storage) : storage_(storage) {}
    StringSpace(const StringSpace&) = delete;
    StringSpace& operator=(const StringSpace&) = delete;

    /// A new string variable, empty. The program has a fixed few; asking for more is a bug.
    StringVariable variable();
    /// The String a variable holds now.
    String value(StringVariable variable) const { return String{variable.slot_}; }

    /// The sign position (blank, or minus for a negative value) and the decimal digits of
    /// value, as a new temporary. Fails with 16 when 20 temporaries exist, 14 without room.
    Result<String> integer_text(std::int32_t value);
    /// The bytes of first followed by those of second. An empty operand gives the other one
    /// itself; otherwise a temporary, reusing the most recent temporary operand where it can.
    /// Fails with 5 beyond 32767 bytes, 16 when a new temporary is needed and 20 exist, and
    /// 14 without room; on failure both operands stay as they were.
    Result<String> join_text(String first, String second) {
        if constexpr (empty_joins_inline) {
            if (length(second) == 0) return first;
            if (length(first) == 0) return second;
        }
        return join_both(first, second);
    }
    /// The target holds the bytes of value from now on; a temporary value is released (the
    /// most recent one hands its storage over). Fails with 14 without room, target unchanged.
    Result<void> assign_text(StringVariable target, String value);

    /// A new temporary holding bytes (at most 32767). Fails with 16 or 14.
    Result<String> make(std::span<const std::uint8_t> bytes);
    /// Lengthens the most recent temporary by bytes. Fails with 5 beyond 32767 bytes and
    /// with 14 without room; the temporary stays as it was.
    Result<String> append(String temporary, std::span<const std::uint8_t> bytes);
    /// Makes the most recent temporary hold only its bytes from start, count of them.
    String keep_part(String temporary, std::uint16_t start, std::uint16_t count);

    std::uint16_t length(String text) const {
        if (text.slot_ == String::no_slot) return text.literal_length_;
        return descriptors_[text.slot_].length;
    }
    /// The bytes of text; valid until the next String is made or lengthened.
    std::span<const std::uint8_t> bytes(String text) const {
        if (text.slot_ == String::no_slot)
            return {reinterpret_cast<const std::uint8_t*>(text.literal_), text.literal_length_};
        const Descriptor& d = descriptors_[text.slot_];
        if (d.length == 0) return {};
        return {storage_.data() + d.block + header_size, d.length};
    }
    bool equal(String text, std::string_view other) const;

    bool is_latest_temporary(String text) const {
        return temporaries_ > 0 && text.slot_ == temporaries_ - 1;
    }
    /// Releases text if it is the most recent temporary; anything else stays.
    void release(String text) {
        if (!is_latest_temporary(text)) return;
        free_slot(text.slot_);
        --temporaries_;
    }
    /// Releases every temporary (a statement abandoned, the trap left).
    void release_temporaries();
    std::uint8_t temporary_count() const { return temporaries_; }

  private:
    static constexpr std::uint8_t most_variables = 12;
    static constexpr std::uint8_t slots = most_temporaries + most_variables;
    static constexpr std::uint8_t free_block = 0xFF;
    static constexpr std::uint32_t no_block = 0xFFFFFFFF;
    static constexpr std::size_t header_size = 3; // owner slot, block size (2 bytes)

    struct Descriptor {
        std::uint16_t length = 0;
        std::uint32_t block = no_block; ///< offset of the block's header in storage
    };

    Result<String> new_temporary(std::uint16_t length);
    /// join_text, out of line.
    Result<String> join_both(String first, String second);
    /// Room for a block of size bytes at the top, reclaiming released blocks if needed.
    bool make_room(std::uint16_t size);
    /// A block of size bytes at the top for the slot; make_room came first.
    void place_block(std::uint8_t slot, std::uint16_t size);
    void set_block_size(std::size_t block, std::uint16_t size);
    /// A block with room for size bytes for the slot, reclaiming space if needed.
    bool allocate(std::uint8_t slot, std::uint16_t size);
    /// Gives the slot a block of at least size bytes, its first bytes kept.
    bool reserve(std::uint8_t slot, std::uint16_t size);
    void free_slot(std::uint8_t slot);
    /// Slides the live blocks down over the released ones: rare, and kept out of the
    /// paths that make a block.
    [[gnu::noinline, gnu::cold]] void compact();
    std::uint16_t block_size(std::size_t block) const;
    std::uint8_t* data(std::uint8_t slot);

    std::span<std::uint8_t> storage_;
    std::size_t top_ = 0;
    Descriptor descriptors_[slots];
    std::uint8_t temporaries_ = 0;
    std::uint8_t variables_ = 0;
};

} // namespace tidyrun
