// Host facts as DOS facts: errno values, stat modes, user.DOSATTRIB values, times.
#include "platform/posix/dos_translation.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tidyrun::posix {
namespace {

// Each row goes through failure_from_errno and is checked twice: the status as the caller of a DOS
// function would get it, and the extended error beside it. The two can differ: EBUSY gives error 5
// but extended error 0x20.
TEST(DosTranslation, ErrnoBecomesADosErrorOrACriticalError) {
    using Kind = Status::Kind;
    // The kind decides how code is read: 2 in a dos_error row is a DOS error number, while 0x02 in
    // a critical_error row is a critical-error code, which has a numbering of its own.
    struct Row {
        const char* name;
        int error;
        Kind kind;
        std::uint16_t code; ///< the DOS error, or the critical-error code
        std::uint16_t extended;
    };
    const Row rows[] = {
        {"ENOENT", ENOENT, Kind::dos_error, 2, 2},
        {"ENOTDIR", ENOTDIR, Kind::dos_error, 3, 3},
        {"ENAMETOOLONG", ENAMETOOLONG, Kind::dos_error, 3, 3},
        {"ELOOP", ELOOP, Kind::dos_error, 3, 3},
        {"EMFILE, out of descriptors, general failure", EMFILE, Kind::critical_error, 0x0C, 0x1F},
        {"ENFILE, out of descriptors, general failure", ENFILE, Kind::critical_error, 0x0C, 0x1F},
        {"EACCES", EACCES, Kind::dos_error, 5, 5},
        {"EPERM", EPERM, Kind::dos_error, 5, 5},
        {"EISDIR", EISDIR, Kind::dos_error, 5, 5},
        {"EBUSY is a sharing violation", EBUSY, Kind::dos_error, 5, 0x20},
        {"ETXTBSY is a sharing violation", ETXTBSY, Kind::dos_error, 5, 0x20},
        {"EBADF", EBADF, Kind::dos_error, 6, 6},
        {"EROFS write-protected", EROFS, Kind::critical_error, 0x00, 0x13},
        {"ENXIO not ready", ENXIO, Kind::critical_error, 0x02, 0x15},
        {"ENODEV not ready", ENODEV, Kind::critical_error, 0x02, 0x15},
        {"ENOMEDIUM not ready", ENOMEDIUM, Kind::critical_error, 0x02, 0x15},
        {"EIO general failure", EIO, Kind::critical_error, 0x0C, 0x1F},
        {"an unforeseen errno is a general failure", ENOMEM, Kind::critical_error, 0x0C, 0x1F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostFailure failure = failure_from_errno(row.error, true);
        // This has to be an ASSERT: the branches below read the accessor that belongs to the
        // expected kind, so a wrong kind must end the test first.
        ASSERT_EQ(failure.status.kind(), row.kind);
        if (row.kind == Kind::dos_error) {
            EXPECT_EQ(failure.status.dos_error_code(), row.code);
        } else {
            EXPECT_EQ(failure.status.critical_error().code, row.code);
            // The true passed to failure_from_errno above comes back here as the device kind.
            EXPECT_TRUE(failure.status.critical_error().character_device);
            EXPECT_EQ(failure.status.critical_error().extended_error, row.extended);
        }
        // Checked for both kinds, since a plain DOS error status is asked only for its code here,
        // and 5 alone would not tell EBUSY from EACCES.
        EXPECT_EQ(failure.extended_error, row.extended);
    }
}

TEST(DosTranslation, AttributesComeFromTheModeAndTheName) {
    struct Row {
        const char* name;
        mode_t mode;
        const char* host_name;
        std::uint8_t expected;
    };
    // Only the owner's write bit, octal 0200, counts: 0466 and 0477 both lack it and so are
    // read-only, though group and others may write. Directories and special files don't get the
    // read-only bit from their modes.
    const Row rows[] = {
        {"a writable file is ordinary", S_IFREG | 0644, "a.txt", 0},
        {"a file without owner write is read-only", S_IFREG | 0466, "a.txt", attribute::read_only},
        {"group and other write do not count", S_IFREG | 0477, "a.txt", attribute::read_only},
        {"a dot name is hidden", S_IFREG | 0644, ".a", attribute::hidden},
        {"a read-only dot name is both", S_IFREG | 0444, ".a",
         attribute::read_only | attribute::hidden},
        {"a directory", S_IFDIR | 0755, "d", attribute::directory},
        {"a directory without write is not read-only", S_IFDIR | 0555, "d", attribute::directory},
        {"a hidden directory", S_IFDIR | 0755, ".git", attribute::directory | attribute::hidden},
        {"a FIFO is system", S_IFIFO | 0644, "p", attribute::system},
        {"a socket is system", S_IFSOCK | 0755, "s", attribute::system},
        {"a character device is system", S_IFCHR | 0666, "null", attribute::system},
        {"a block device is system", S_IFBLK | 0660, "sda", attribute::system},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The word struct is needed because the function stat hides the type's name. All fields
        // but st_mode stay zero, so a result can rest only on the mode and the name.
        struct stat status {};
        status.st_mode = row.mode;
        EXPECT_EQ(attributes_from_stat(status, row.host_name), row.expected);
    }
}

// Copies by the string's length, so a zero inside it survives only if the caller passes a
// std::string made with the s suffix; a plain literal would end at its first zero.
std::vector<std::uint8_t> bytes(std::string text) {
    return {text.begin(), text.end()};
}

TEST(DosTranslation, DosattribValuesGiveTheirAttributeBits) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::vector<std::uint8_t> value;
        std::optional<std::uint8_t> expected;
    };
    // In the binary rows the text and its zero come first, then the version twice as little-endian
    // words, with zeros padding the 32-bit fields to multiples of four. With "0x22" the text takes
    // 5 bytes, the versions stand at 6 and 8, the valid flags at 12 and the attributes, 0x22, at
    // 16.
    const Row rows[] = {
        {"hex text with its zero", bytes("0x20\0"s), attribute::archive},
        {"hex text without a zero", bytes("0x2"), attribute::hidden},
        {"upper-case X and digits", bytes("0X27"), 0x27},
        {"the kind bits are the host's to say", bytes("0x10"), 0},
        {"version 3 after the text",
         {'0', 'x', '2', '2', 0, 0, 3, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0},
         attribute::hidden | attribute::archive},
        {"version 4 with an empty text",
         {0, 0, 4, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0},
         attribute::read_only},
        {"version 1: the attributes first",
         {'0', 'x', '0', 0, 1, 0, 1, 0, 0x04, 0, 0, 0},
         attribute::system},
        {"version 2: flags, then the attributes",
         {'0', 'x', '0', 0, 2, 0, 2, 0, 0xFF, 0, 0, 0, 0x02, 0, 0, 0},
         attribute::hidden},
        {"the binary part wins over the text",
         {'0', 'x', '1', 0, 3, 0, 3, 0, 1, 0, 0, 0, 0x20, 0, 0, 0},
         attribute::archive},
        {"attributes not marked valid: the text decides",
         {'0', 'x', '2', 0, 5, 0, 5, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
         attribute::hidden},
        {"versions that differ: the text decides",
         {'0', 'x', '2', 0, 3, 0, 4, 0, 1, 0, 0, 0, 0x01, 0, 0, 0},
         attribute::hidden},
        {"a binary part cut short: the text decides", {'0', 'x', '1', 0, 3, 0, 3}, 0x01},
        {"an unknown version and no text", {0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {}},
        {"not hex", bytes("hello"), {}},
        {"no digits", bytes("0x"), {}},
        {"a bad digit", bytes("0x2g"), {}},
        {"too many digits", bytes("0x123456789"), {}},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty optional means the value was not understood, which differs from 0: "0x10" is
        // understood, but its directory bit is dropped and nothing is left.
        EXPECT_EQ(attributes_from_dosattrib(row.value), row.expected);
    }
}

TEST(DosTranslation, TimesBecomeDosTimeAndDate) {
    struct Row {
        const char* name;
        int year, month, day, hour, minute, second;
        std::uint16_t time, date;
    };
    // Time packs hour, minute and half the seconds as 5, 6 and 5 bits: 13:45:31 is 0x6800 + 0x05A0
    // + 15 = 0x6DAF. Date packs years since 1980, month and day as 7, 4 and 5 bits: 44, 2 and 29
    // give 0x5800 + 0x40 + 0x1D = 0x585D. Second 60 must be cut to 59 before halving, or the low
    // bits would be 30, not 29.
    const Row rows[] = {
        {"a leap day, odd seconds halved", 2024, 2, 29, 13, 45, 31, 0x6DAF, 0x585D},
        {"the first DOS day", 1980, 1, 1, 0, 0, 0, 0x0000, 0x0021},
        {"the last DOS day", 2107, 12, 31, 23, 59, 59, 0xBF7D, 0xFF9F},
        {"the end of a century", 1999, 12, 31, 12, 0, 1, 0x6000, 0x279F},
        {"before 1980: the first DOS day", 1970, 6, 1, 10, 0, 0, 0x0000, 0x0021},
        {"after 2107: the last DOS time", 2200, 1, 1, 0, 0, 0, 0xBF7D, 0xFF9F},
        {"a leap second counts as 59", 2016, 12, 31, 23, 59, 60, 0xBF7D, 0x499F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, while the rows hold calendar values.
        local.tm_year = row.year - 1900;
        local.tm_mon = row.month - 1;
        local.tm_mday = row.day;
        local.tm_hour = row.hour;
        local.tm_min = row.minute;
        local.tm_sec = row.second;
        DosTimestamp stamp = dos_timestamp(local);
        EXPECT_EQ(stamp.time, row.time);
        EXPECT_EQ(stamp.date, row.date);
    }
}

} // namespace
} // namespace tidyrun::posix
