#include "support/normalise.hpp"

#include "base/byte_words.hpp"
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
    /// Goes on from the prefix that result's text already holds: length bytes, of which
    /// ".." never climbs into the first lower_bound, the last component starting at
    /// component_start.
    Normaliser(NormalisedSpecification& result, std::uint8_t length, std::uint8_t lower_bound,
               std::uint8_t component_start)
        : text_(result.text), result_(result), length_(length), lower_bound_(lower_bound),
          component_start_(component_start) {}

    [[gnu::always_inline]] Completion add(std::uint8_t byte) {
        // The text has room past the longest result, so the byte is stored first.
        text_[length_++] = static_cast<char>(byte);
        if (length_ > longest_dos_specification) return raise_error(condition::bad_file_name);
        return {};
    }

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
    std::uint8_t length_;
    std::uint8_t lower_bound_;
    /// Where the component being taken starts, after the last separator.
    std::uint8_t component_start_;
    State state_ = State::start;
    std::uint8_t count_ = 0;
};

/// What a byte is to a path under the host's long names.
enum class LongKind : std::uint8_t { plain, separator, wildcard, refused };

struct LongKinds {
    LongKind of[256];
};

constexpr LongKinds long_kinds() {
    LongKinds kinds{};
    for (int byte = 0; byte < 0x20; ++byte) kinds.of[byte] = LongKind::refused;
    kinds.of[0x7F] = LongKind::refused;
    for (char c : {'"', '<', '>', '|', ':'})
        kinds.of[static_cast<std::uint8_t>(c)] = LongKind::refused;
    kinds.of[static_cast<std::uint8_t>('*')] = kinds.of[static_cast<std::uint8_t>('?')] =
        LongKind::wildcard;
    kinds.of[static_cast<std::uint8_t>('\\')] = kinds.of[static_cast<std::uint8_t>('/')] =
        LongKind::separator;
    return kinds;
}

/// One load a byte: the components are scanned for every entry.
constexpr LongKinds kinds_under_long_names = long_kinds();

/// The components of rest after the prefix that result's text holds (length bytes, ".."
/// never climbing into the first lower_bound), kept as typed, "." and ".." resolved.
Completion take_long_names(std::span<const std::uint8_t> rest, NormalisedSpecification& result,
                           std::size_t length, std::size_t lower_bound,
                           std::size_t component_start) {
    constexpr std::size_t longest_component = 255;
    char* text = result.text;
    bool last_wildcards = false;
    for (std::size_t at = 0;;) {
        std::size_t end = at;
        bool wildcard = false;
        // The plain bytes (plain is 0) at once, then what ends them a byte at a time.
        for (end = byte_words::zero_kinds_end(kinds_under_long_names.of, rest.data(), end,
                                              rest.size());
             end < rest.size(); ++end) {
            LongKind kind = kinds_under_long_names.of[rest[end]];
            if (kind == LongKind::plain) continue;
            if (kind == LongKind::separator) break;
            if (kind == LongKind::refused) return raise_error(condition::bad_file_name);
            wildcard = true;
        }
        std::size_t size = end - at;
        bool last = end == rest.size();
        bool dot = size == 1 && rest[at] == '.';
        bool dots = size == 2 && rest[at] == '.' && rest[at + 1] == '.';
        if (dots) {
            // The component before the separator that ends the text goes, that separator
            // staying; there must be one after the lower bound.
            if (length <= lower_bound) return raise_error(condition::bad_file_name);
            std::size_t separator = length - 1;
            std::size_t begin = separator;
            while (begin > lower_bound && !is_separator(static_cast<std::uint8_t>(text[begin - 1])))
                --begin;
            if (begin == separator) return raise_error(condition::bad_file_name);
            length = begin;
            component_start = length;
        } else if (!dot) {
            if (size > longest_component || (wildcard && !last) ||
                length + size > longest_long_specification)
                return raise_error(condition::bad_file_name);
            byte_words::copy(reinterpret_cast<std::uint8_t*>(text + length), rest.data() + at,
                             size);
            component_start = length;
            length += size;
        }
        if (last) {
            if (dot || dots) component_start = length;
            last_wildcards = wildcard;
            break;
        }
        // "." and ".." go with the separator after them; so does an empty component after
        // another separator, since a run of separators counts as one (but the two that
        // begin a network path, which stays one).
        bool repeated =
            size == 0 && length >= 2 && is_separator(static_cast<std::uint8_t>(text[length - 1]));
        if (!dot && !dots && !repeated) {
            if (length + 1 > longest_long_specification)
                return raise_error(condition::bad_file_name);
            text[length++] = static_cast<char>(rest[end]);
            component_start = length;
        }
        at = end + 1;
    }
    // A current directory near the limit leaves no room even for an empty last component.
    if (length > longest_long_specification) return raise_error(condition::bad_file_name);
    text[length] = 0;
    result.length = static_cast<SpecificationIndex>(length);
    result.last_component = static_cast<SpecificationIndex>(component_start);
    result.wildcards = last_wildcards;
    return {};
}

} // namespace

std::size_t known_name(Machine& machine, const char* path, char* known) {
    char* end = known;
    if (machine.canonical_name(path, std::span<char, 128>(known, 128))) {
        // DOSBox's canonical name keeps a folder's trailing dot, which its searches drop:
        // the dots and blanks go from it too, written over itself, never ahead.
        path = known;
    } else if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        // Without the call, a path of two leading separators reaches the current drive.
        *end++ = static_cast<char>('A' + machine.current_drive().value());
        *end++ = ':';
        ++path;
    }
    // Either separator is a backslash in the name it is known by, and a run of them is
    // one, as DOS's searches take them.
    std::size_t last_component = 0;
    for (;;) {
        char byte = *path++;
        if (byte == '/') byte = '\\';
        if (byte == 0 || byte == '\\')
            while (end != known && (end[-1] == '.' || end[-1] == ' ')) --end;
        if (byte == '\\' && end != known && end[-1] == '\\') continue;
        *end++ = byte;
        if (byte == 0) return last_component;
        if (byte == '\\') last_component = static_cast<std::size_t>(end - known);
    }
}

Completion normalise_specification(Machine& machine, const Host& host,
                                   std::span<const std::uint8_t> specification,
                                   NormalisedSpecification& result) {
    // Only the text up to its zero counts; the rest of the buffer is left as it is.
    result.text[0] = 0;
    result.length = 0;
    result.last_component = 0;
    if constexpr (host_conventions_built) result.wildcards = true;
    bool long_names = false;
    if constexpr (host_conventions_built) long_names = host.conventions().long_names;
    char* text = result.text;
    std::size_t length = 0;
    std::size_t lower_bound = 0;
    std::size_t component_start = 0;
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
        text[length++] = static_cast<char>(letter);
        text[length++] = ':';
        lower_bound = length;

        if (at == end || !is_separator(specification[at])) {
            constexpr std::size_t room = host_conventions_built ? 260 : 64;
            // Asked straight into the text after the drive, colon and backslash: it has room
            // for the whole buffer. Only the last byte of the part DOS fills is cleared first:
            // a DOS that fills it all without its zero (DOSBox keeps deeper directories) has
            // cut the directory, and a cut one would name another folder, so it counts as
            // unreadable.
            static_assert(sizeof result.text >= 3 + room);
            text[length++] = '\\';
            char* directory = text + length;
            std::size_t filled = long_names ? room : 64;
            directory[filled - 1] = 0;
            Status asked =
                long_names
                    ? host.actions()->long_current_directory(drive_number,
                                                             std::span<char, 260>(directory, 260))
                    : machine.current_directory(drive_number, std::span<char, 64>(directory, 64));
            if (!asked.ok()) return raise_for(machine, asked, condition::device_unavailable);
            if (directory[filled - 1] != 0) return raise_error(condition::device_unavailable);
            length += __builtin_strlen(directory);
            if (!is_separator(static_cast<std::uint8_t>(text[length - 1]))) text[length++] = '\\';
            component_start = length;
        }
    }
    // A list read by lines was trimmed once, line by line: a blank or zero left at the end
    // is part of the name (a zero a bad one).
    bool trimmed = false;
    if constexpr (host_conventions_built) trimmed = host.conventions().list_read_by_lines;
    if (!trimmed)
        while (end > at && (specification[end - 1] == ' ' || specification[end - 1] == 0)) --end;
    std::span<const std::uint8_t> rest = specification.subspan(at, end - at);
    if constexpr (host_conventions_built)
        if (long_names) return take_long_names(rest, result, length, lower_bound, component_start);
    Normaliser normaliser(result, static_cast<std::uint8_t>(length),
                          static_cast<std::uint8_t>(lower_bound),
                          static_cast<std::uint8_t>(component_start));
    for (std::uint8_t byte : rest) TRY(normaliser.take(upper(byte)));
    return normaliser.finish();
}

} // namespace tidyrun
