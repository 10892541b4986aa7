#include "support/normalise.hpp"

#include "support/conditions.hpp"
#include "support/critical_errors.hpp"

namespace tidyrun {

namespace {

constexpr std::uint16_t no_such_drive = 0xFFFF;

bool is_invalid(std::uint8_t byte) {
    if (byte < 0x20) return true;
    switch (byte) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
    }
}

std::uint8_t upper(std::uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 0x20) : byte;
}

/// The state of the component that the next character belongs to.
enum class State : std::uint8_t { start, dot1, dot2, name, extension };

/// Builds the result in its own members, so that the byte stores into the text (which may
/// alias anything) do not force the state back to memory: every step is inlined into the
/// one loop and the state stays in registers. The result's length is written at the end.
class Normaliser {
  public:
    explicit Normaliser(NormalisedSpecification& result) : text_(result.text), result_(result) {}

    [[gnu::always_inline]] Completion add(std::uint8_t byte) {
        // The text has room past the longest result, so the byte is stored first.
        text_[length_++] = static_cast<char>(byte);
        if (length_ > longest_specification) return raise_error(condition::bad_file_name);
        return {};
    }
    [[gnu::always_inline]] void add_unchecked(std::uint8_t byte) {
        text_[length_++] = static_cast<char>(byte);
    }
    [[gnu::always_inline]] void add_unchecked(std::span<const char> bytes) {
        __builtin_memcpy(text_ + length_, bytes.data(), bytes.size());
        length_ = static_cast<std::uint8_t>(length_ + bytes.size());
    }
    [[gnu::always_inline]] bool ends_in_separator() const {
        return length_ > 0 && is_separator(static_cast<std::uint8_t>(text_[length_ - 1]));
    }

    [[gnu::always_inline]] void set_lower_bound() { lower_bound_ = length_; }
    /// The text so far ends with a separator: a component starts after it.
    [[gnu::always_inline]] void start_component() { component_start_ = length_; }

    [[gnu::always_inline]] Completion take(std::uint8_t byte) {
        // Most bytes: a letter or a digit is never invalid, a separator or a dot.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return other(byte);
        if (is_invalid(byte)) return raise_error(condition::bad_file_name);
        if (is_separator(byte)) return separator(byte);
        if (byte == '.') return dot();
        return other(byte);
    }

    /// The end of the text: a last "." or ".." is resolved as if a separator followed.
    [[gnu::always_inline]] Completion finish() {
        std::uint8_t last = component_start_;
        if (state_ == State::dot1) --length_;
        if (state_ == State::dot2) {
            TRY(climb());
            last = length_;
        }
        text_[length_] = 0;
        result_.length = length_;
        result_.last_component = last;
        return {};
    }

  private:
    [[gnu::always_inline]] Completion separator(std::uint8_t byte) {
        TRY(add(byte));
        if (state_ == State::dot1) {
            // The "." and this separator go.
            length_ = static_cast<std::uint8_t>(length_ - 2);
        } else if (state_ == State::dot2) {
            --length_;
            TRY(climb());
        }
        state_ = State::start;
        count_ = 0;
        component_start_ = length_;
        return {};
    }

    /// Removes the ".." at the end and the component before it with its separator; there
    /// must be one after the lower bound.
    [[gnu::always_inline]] Completion climb() {
        std::uint8_t dots = static_cast<std::uint8_t>(length_ - 2);
        if (dots <= lower_bound_) return raise_error(condition::bad_file_name);
        std::uint8_t end = static_cast<std::uint8_t>(dots - 1); // the separator before ".."
        std::uint8_t begin = end;
        while (begin > lower_bound_ && !is_separator(static_cast<std::uint8_t>(text_[begin - 1])))
            --begin;
        if (begin == end) return raise_error(condition::bad_file_name);
        length_ = begin;
        return {};
    }

    [[gnu::always_inline]] Completion dot() {
        switch (state_) {
        case State::start: state_ = State::dot1; return add('.');
        case State::dot1: state_ = State::dot2; return add('.');
        case State::name:
            state_ = State::extension;
            count_ = 0;
            return add('.');
        case State::dot2:
        case State::extension: break;
        }
        return raise_error(condition::bad_file_name);
    }

    [[gnu::always_inline]] Completion other(std::uint8_t byte) {
        switch (state_) {
        case State::start:
            if (byte == ' ') return raise_error(condition::bad_file_name);
            state_ = State::name;
            count_ = 1;
            return add(byte);
        case State::dot1:
        case State::dot2: return raise_error(condition::bad_file_name);
        case State::name:
            if (count_ < 8) {
                ++count_;
                return add(byte);
            }
            // A ninth name character starts the extension behind a dot of its own.
            state_ = State::extension;
            count_ = 1;
            TRY(add('.'));
            return add(byte);
        case State::extension:
            TRY(add(byte));
            if (count_ < 3)
                ++count_;
            else
                --length_;
            return {};
        }
        return raise_error(condition::bad_file_name);
    }

    char* text_;
    NormalisedSpecification& result_;
    std::uint8_t length_ = 0;
    std::uint8_t lower_bound_ = 0;
    /// Where the component being taken starts, after the last separator.
    std::uint8_t component_start_ = 0;
    State state_ = State::start;
    std::uint8_t count_ = 0;
};

} // namespace

Completion normalise_specification(Machine& machine, std::span<const std::uint8_t> specification,
                                   NormalisedSpecification& result) {
    // Only the text up to its zero counts; the rest of the buffer is left as it is.
    result.text[0] = 0;
    result.length = 0;
    result.last_component = 0;
    Normaliser normaliser(result);
    std::size_t at = 0;
    std::size_t end = specification.size();

    bool network = end >= 2 && ((specification[0] == '\\' && specification[1] == '\\') ||
                                (specification[0] == '/' && specification[1] == '/'));
    if (!network) {
        std::uint8_t letter;
        if (end >= 2 && specification[1] == ':') {
            letter = upper(specification[0]);
            at = 2;
            if (letter < 'A' || letter > 'Z') return raise_error(condition::device_unavailable);
        } else {
            Outcome<std::uint8_t> drive = machine.current_drive();
            if (!drive.ok()) return raise_for(machine, drive, condition::device_unavailable);
            letter = static_cast<std::uint8_t>('A' + drive.value());
        }
        auto drive_number = static_cast<std::uint8_t>(letter - 0x40);
        if (drive_number == 0) return raise_error(condition::device_unavailable);
        Outcome<std::uint16_t> free_space = machine.disk_free_space(drive_number);
        if (!free_space.ok()) return raise_for(machine, free_space, condition::device_unavailable);
        if (free_space.value() == no_such_drive) return raise_error(condition::device_unavailable);
        normaliser.add_unchecked(letter);
        normaliser.add_unchecked(':');
        normaliser.set_lower_bound();

        if (at == end || !is_separator(specification[at])) {
            char directory[64] = {};
            Status asked =
                machine.current_directory(drive_number, std::span<char, 64>(directory, 64));
            if (!asked.ok()) return raise_for(machine, asked, condition::device_unavailable);
            normaliser.add_unchecked('\\');
            // Zero-ended within the buffer, or the whole of it.
            std::size_t length = 0;
            if (directory[sizeof directory - 1] == 0)
                length = __builtin_strlen(directory);
            else
                while (length < sizeof directory && directory[length] != 0) ++length;
            normaliser.add_unchecked(std::span<const char>(directory, length));
            if (!normaliser.ends_in_separator()) normaliser.add_unchecked('\\');
            normaliser.start_component();
        }
    }
    while (end > at && (specification[end - 1] == ' ' || specification[end - 1] == 0)) --end;
    for (; at < end; ++at) TRY(normaliser.take(upper(specification[at])));
    return normaliser.finish();
}

} // namespace tidyrun
