/*
 * Manages one storage area where string bytes lie in back-to-back blocks, each headed by its owner
 * slot and size. Callers hold slot numbers, and descriptors_ maps a slot to its block and length,
 * so compact() can move bytes while Strings stay valid. Slots 0 to 19 are a stack of temporaries;
 * the later ones belong to variables. Growth goes through allocate() or reserve(), which may
 * compact, so a pointer into storage has to be fetched after that call. Room is secured before
 * bytes change, which leaves the operands intact on failure.
 */
#include "support/strings.hpp"

#include "base/assert.hpp"
#include "base/byte_words.hpp"
#include "support/conditions.hpp"

namespace tidyrun {

// Variables take the slots after the temporaries and are not given back: the third one gets 20 + 2
// = 22.
StringVariable StringSpace::variable() {
    TIDYRUN_ASSERT(variables_ < most_variables);
    return StringVariable{static_cast<std::uint8_t>(most_temporaries + variables_++)};
}

bool StringSpace::equal(String text, std::string_view other) const {
    auto mine = bytes(text);
    if (mine.size() != other.size()) return false;
    // char may be signed, so the cast makes a byte such as E9h compare as 233 on both sides.
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != static_cast<std::uint8_t>(other[i])) return false;
    return true;
}

// Newest first, so that blocks stacked at the top are each given back at once instead of waiting
// for compact().
void StringSpace::release_temporaries() {
    while (temporaries_ > 0) free_slot(--temporaries_);
}

// ---- storage -------------------------------------------------------------------------------

std::uint16_t StringSpace::block_size(std::size_t block) const {
    // The low byte comes first: 2Ch, 01h is 44 + 256 = 300. This is the block's room, which can
    // exceed the string's length.
    return static_cast<std::uint16_t>(storage_[block + 1] | (storage_[block + 2] << 8));
}

// Only for a slot that has a block, since no_block is no offset into storage. The pointer holds
// until blocks next move.
std::uint8_t* StringSpace::data(std::uint8_t slot) {
    return storage_.data() + descriptors_[slot].block + header_size;
}

void StringSpace::free_slot(std::uint8_t slot) {
    Descriptor& d = descriptors_[slot];
    if (d.block != no_block) {
        storage_[d.block] = free_block;
        // A released block at the top is given back at once, so that a temporary made and
        // released again and again never forces a compaction.
        if (d.block + header_size + block_size(d.block) == top_) top_ = d.block;
    }
    d = Descriptor{};
}

// Steps from block to block by size, which works only because blocks fill storage up to top_
// without a gap. If a released block of 13 bytes, header included, precedes a live one of 8, the
// live one moves to 0 and top_ becomes 8.
void StringSpace::compact() {
    std::size_t read = 0;
    std::size_t write = 0;
    while (read < top_) {
        std::size_t size = header_size + block_size(read);
        std::uint8_t owner = storage_[read];
        if (owner != free_block) {
            if (write != read)
                __builtin_memmove(storage_.data() + write, storage_.data() + read, size);
            descriptors_[owner].block = static_cast<std::uint32_t>(write);
            write += size;
        }
        read += size;
    }
    top_ = write;
}

bool StringSpace::make_room(std::uint16_t size) {
    std::size_t needed = header_size + size;
    if (storage_.size() - top_ < needed) compact();
    return storage_.size() - top_ >= needed;
}

void StringSpace::set_block_size(std::size_t block, std::uint16_t size) {
    storage_[block + 1] = static_cast<std::uint8_t>(size & 0xFF);
    storage_[block + 2] = static_cast<std::uint8_t>(size >> 8);
}

void StringSpace::place_block(std::uint8_t slot, std::uint16_t size) {
    storage_[top_] = slot;
    set_block_size(top_, size);
    descriptors_[slot].block = static_cast<std::uint32_t>(top_);
    top_ += header_size + size;
}

bool StringSpace::allocate(std::uint8_t slot, std::uint16_t size) {
    if (!make_room(size)) return false;
    place_block(slot, size);
    return true;
}

// A block is never shrunk: one that is already large enough stays as it is, even after keep_part()
// has shortened the string.
bool StringSpace::reserve(std::uint8_t slot, std::uint16_t size) {
    Descriptor& d = descriptors_[slot];
    if (d.block == no_block) return allocate(slot, size);
    if (block_size(d.block) >= size) return true;
    if (d.block + header_size + block_size(d.block) == top_ &&
        d.block + header_size + size <= storage_.size()) {
        // The last block grows where it stands.
        set_block_size(d.block, size);
        top_ = d.block + header_size + size;
        return true;
    }
    // Otherwise the bytes move to a new block at the top. The old block keeps its owner
    // while room is made, so a compaction moves its bytes with it.
    if (!make_room(size)) return false;
    // Read after make_room(), which may have moved the old block, and before place_block(), which
    // overwrites d.block.
    std::uint32_t from = d.block;
    place_block(slot, size);
    __builtin_memcpy(data(slot), storage_.data() + from + header_size, d.length);
    storage_[from] = free_block;
    return true;
}

// ---- temporaries and the operations ---------------------------------------------------------

Result<String> StringSpace::new_temporary(std::uint16_t length) {
    if (temporaries_ >= most_temporaries) return raise_error(condition::string_formula_too_complex);
    std::uint8_t slot = temporaries_;
    descriptors_[slot] = Descriptor{};
    // An empty temporary gets no block, so callers rule out zero length before they use data().
    if (length > 0 && !allocate(slot, length)) return raise_error(condition::out_of_string_space);
    descriptors_[slot].length = length;
    // Counted only now, so that a failed allocation leaves the stack of temporaries as it was.
    ++temporaries_;
    return String{slot};
}

Result<String> StringSpace::make(std::span<const std::uint8_t> source) {
    TIDYRUN_ASSERT(source.size() <= longest_string);
    String made = TRY(new_temporary(static_cast<std::uint16_t>(source.size())));
    if (!source.empty()) byte_words::copy(data(made.slot_), source.data(), source.size());
    return made;
}

Result<String> StringSpace::append(String temporary, std::span<const std::uint8_t> more) {
    TIDYRUN_ASSERT(is_latest_temporary(temporary));
    std::uint16_t had = length(temporary);
    if (had + more.size() > longest_string) return raise_error(condition::illegal_function_call);
    auto total = static_cast<std::uint16_t>(had + more.size());
    // more is read after this call, so it must not point at storage bytes that reserve() could
    // move.
    if (!reserve(temporary.slot_, total)) return raise_error(condition::out_of_string_space);
    if (!more.empty()) __builtin_memcpy(data(temporary.slot_) + had, more.data(), more.size());
    descriptors_[temporary.slot_].length = total;
    return temporary;
}

String StringSpace::keep_part(String temporary, std::uint16_t start, std::uint16_t count) {
    TIDYRUN_ASSERT(is_latest_temporary(temporary));
    TIDYRUN_ASSERT(start + count <= length(temporary));
    // Keeping 3 bytes from 1 turns "hello" into "ell". With count 0 there may be no block to move
    // bytes in.
    if (count > 0 && start > 0) {
        std::uint8_t* bytes = data(temporary.slot_);
        __builtin_memmove(bytes, bytes + start, count);
    }
    descriptors_[temporary.slot_].length = count;
    return temporary;
}

Result<String> StringSpace::integer_text(std::int32_t value) {
    // Formed at 64-bit width, so the most negative value needs no special case.
    std::int64_t wide = value;
    std::uint64_t magnitude =
        wide < 0 ? static_cast<std::uint64_t>(-wide) : static_cast<std::uint64_t>(wide);
    // Filled from the end: -42 puts 2, 4 and the minus at indexes 11, 10 and 9, and the last 3
    // bytes are used. The longest value takes 10 digits and a sign, 11 bytes.
    std::uint8_t text[12];
    std::size_t at = sizeof text;
    // The test comes after the first digit, so 0 still yields one.
    do {
        text[--at] = static_cast<std::uint8_t>('0' + static_cast<std::uint32_t>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    text[--at] = value < 0 ? '-' : ' ';
    return make(std::span<const std::uint8_t>(text + at, sizeof text - at));
}

Result<String> StringSpace::join_both(String first, String second) {
    std::uint16_t first_length = length(first);
    std::uint16_t second_length = length(second);
    if (second_length == 0) return first;
    if (first_length == 0) return second;
    if (first_length + second_length > longest_string)
        return raise_error(condition::illegal_function_call);
    auto total = static_cast<std::uint16_t>(first_length + second_length);

    if (is_latest_temporary(first)) {
        // first grows in place; second's bytes go after its own.
        if (!reserve(first.slot_, total)) return raise_error(condition::out_of_string_space);
        // If both operands are the same temporary, its length is still the old one here, so its
        // original bytes are doubled correctly.
        auto from = bytes(second);
        __builtin_memmove(data(first.slot_) + first_length, from.data(), second_length);
        descriptors_[first.slot_].length = total;
        return first;
    }
    // The sum is formed as an int, so a literal's slot FFh gives 256 and cannot match slot 0.
    // Releasing second makes first the most recent temporary again.
    if (is_latest_temporary(second) && first.slot_ + 1 == second.slot_) {
        // first is the temporary made just before second: first grows, second goes.
        if (!reserve(first.slot_, total)) return raise_error(condition::out_of_string_space);
        __builtin_memcpy(data(first.slot_) + first_length, bytes(second).data(), second_length);
        descriptors_[first.slot_].length = total;
        release(second);
        return first;
    }
    if (is_latest_temporary(second)) {
        // second grows, its bytes move up, and first's bytes are put in front.
        if (!reserve(second.slot_, total)) return raise_error(condition::out_of_string_space);
        std::uint8_t* target = data(second.slot_);
        // For "ab" before "cde", cde moves up to offset 2 and ab then fills 0 and 1. In the other
        // order ab would overwrite c and d.
        __builtin_memmove(target + first_length, target, second_length);
        __builtin_memcpy(target, bytes(first).data(), first_length);
        descriptors_[second.slot_].length = total;
        return second;
    }
    // Neither operand is the most recent temporary, so both keep their bytes and the result gets a
    // slot of its own.
    String joined = TRY(new_temporary(total));
    __builtin_memcpy(data(joined.slot_), bytes(first).data(), first_length);
    __builtin_memcpy(data(joined.slot_) + first_length, bytes(second).data(), second_length);
    return joined;
}

Result<void> StringSpace::assign_text(StringVariable target, String value) {
    std::uint8_t slot = target.slot_;
    if (value.slot_ == slot) return {};
    std::uint16_t value_length = length(value);
    if (value_length == 0) {
        free_slot(slot);
        release(value);
        return {};
    }
    if (is_latest_temporary(value)) {
        // The temporary hands its storage over to the variable.
        free_slot(slot);
        Descriptor& from = descriptors_[value.slot_];
        // The owner byte must change along with the descriptor, as compact() uses it to find the
        // descriptor to update. The temporary's descriptor is then cleared directly, because
        // free_slot() would mark the handed-over block as released.
        storage_[from.block] = slot;
        descriptors_[slot] = from;
        from = Descriptor{};
        --temporaries_;
        return {};
    }
    // A copy: the target keeps its old bytes until the new ones have room.
    if (!reserve(slot, value_length)) return raise_error(condition::out_of_string_space);
    // The value here is a literal, another variable or an older temporary, and it keeps its own
    // bytes.
    __builtin_memmove(data(slot), bytes(value).data(), value_length);
    descriptors_[slot].length = value_length;
    return {};
}

} // namespace tidyrun
