/*
 * Turns values already read from the host into DOS attributes and DOS date words, keeping no state
 * between calls. A stored attribute value is split at its first zero byte: the text before it is
 * read as hex, the bytes after it as a versioned binary record, and either reader gives nothing
 * for input it does not accept. Offsets are checked against the value's size before the
 * little-endian readers run, because those check nothing themselves.
 */
#include "platform/posix/dos_translation.hpp"

#include <algorithm>

namespace tidyrun::posix {

namespace {

constexpr std::uint8_t dosattrib_bits =
    attribute::read_only | attribute::hidden | attribute::system | attribute::archive;

std::uint16_t little_16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t little_32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::size_t aligned(std::size_t at, std::size_t to) {
    return (at + to - 1) / to * to;
}

/// "0x" and one to eight hex digits, the whole text.
std::optional<std::uint32_t> hex_text(std::span<const std::uint8_t> text) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] | 0x20) != 'x')
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::uint8_t c : text.subspan(2)) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

/// The binary part after the text: NDR little-endian, the version twice (the field and the
/// union's level), aligned to 4, then the attributes of that version.
std::optional<std::uint32_t> binary_attributes(std::span<const std::uint8_t> value,
                                               std::size_t after_text) {
    // With the text "0x20" the zero is byte 4 and after_text is 5, so the versions are read at 6
    // and 8 and the fields begin at 12. Version 3 then has its flags at 12 and its attributes at
    // 16, which takes at least 20 bytes.
    std::size_t at = aligned(after_text, 2);
    if (at + 4 > value.size()) return std::nullopt;
    std::uint16_t version = little_16(value, at);
    if (little_16(value, at + 2) != version) return std::nullopt;
    at = aligned(at + 4, 4);
    constexpr std::uint32_t attributes_valid = 0x1;
    switch (version) {
    case 1: // the attributes first
        if (at + 4 > value.size()) return std::nullopt;
        return little_32(value, at);
    case 2: // flags, then the attributes
        if (at + 8 > value.size()) return std::nullopt;
        return little_32(value, at + 4);
    case 3:
    case 4:
    case 5: // valid-field flags, then the attributes when the flags say they are valid
        if (at + 8 > value.size()) return std::nullopt;
        if ((little_32(value, at) & attributes_valid) == 0) return std::nullopt;
        return little_32(value, at + 4);
    default: return std::nullopt;
    }
}

} // namespace

std::uint8_t attributes_from_stat(const struct stat& status, std::string_view host_name) {
    std::uint8_t attributes = 0;
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        attributes |= attribute::read_only;
    if (!host_name.empty() && host_name.front() == '.') attributes |= attribute::hidden;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
        S_ISSOCK(status.st_mode))
        attributes |= attribute::system;
    if (S_ISDIR(status.st_mode)) attributes |= attribute::directory;
    return attributes;
}

std::optional<std::uint8_t> attributes_from_dosattrib(std::span<const std::uint8_t> value) {
    std::size_t text_end = 0;
    while (text_end < value.size() && value[text_end] != 0) ++text_end;
    std::optional<std::uint32_t> from_text = hex_text(value.first(text_end));
    std::optional<std::uint32_t> from_binary;
    if (text_end < value.size()) from_binary = binary_attributes(value, text_end + 1);
    // The binary record wins when both parts can be read; the text decides when the record is
    // absent, cut short or rejected.
    std::optional<std::uint32_t> bits = from_binary ? from_binary : from_text;
    if (!bits) return std::nullopt;
    return static_cast<std::uint8_t>(*bits & dosattrib_bits);
}

DosTimestamp dos_timestamp(const std::tm& local) {
    int year = local.tm_year + 1900;
    if (year < 1980) return {0, (1 << 5) | 1};
    if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    // Seconds are stored halved, and a leap second of 60 is first cut to 59 to keep the field
    // within 29. 13:45:50 gives 13 << 11 | 45 << 5 | 25 = 0x6DB9.
    auto time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                           std::min(local.tm_sec, 59) / 2);
    auto date =
        static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    return {time, date};
}

} // namespace tidyrun::posix
