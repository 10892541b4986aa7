// The Windows machine's pure pieces: Windows errors as DOS sees them, a list's bytes as
// the names they mean, case as the file system compares it, paths as Win32 reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/windows/errors.hpp"
#include "platform/windows/name_case.hpp"
#include "platform/windows/paths.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {
namespace {

// The rows fall into two groups: an ordinary failure carries a DOS error code, a critical one a
// critical-error code. One number means different things in each: 2 is a missing file as a DOS
// error, but 0x02 is a drive that is not ready as a critical error, so every row states its kind.
TEST(WindowsErrors, EachErrorIsTheDosErrorOrCriticalErrorOfItsMeaning) {
    struct Row {
        std::uint32_t error;
        bool critical;
        std::uint16_t code;     ///< DOS error or critical-error code
        // In the critical rows this is the code plus 0x13: 0x0C gives 0x1F and 0x0F gives 0x22. In
        // the others it repeats the code, except that sharing and lock violations both report 5
        // and only 0x20 and 0x21 here tell them apart.
        std::uint16_t extended; ///< what AH=59h answers after it
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, false, 2, 2},
        {ERROR_PATH_NOT_FOUND, false, 3, 3},
        {ERROR_INVALID_NAME, false, 3, 3},
        {ERROR_ACCESS_DENIED, false, 5, 5},
        {ERROR_SHARING_VIOLATION, false, 5, 0x20},
        {ERROR_LOCK_VIOLATION, false, 5, 0x21},
        {ERROR_INVALID_HANDLE, false, 6, 6},
        {ERROR_NO_MORE_FILES, false, 18, 18},
        {ERROR_WRITE_PROTECT, true, 0x00, 0x13},
        {ERROR_NOT_READY, true, 0x02, 0x15},
        {ERROR_GEN_FAILURE, true, 0x0C, 0x1F},
        {ERROR_WRONG_DISK, true, 0x0F, 0x22},
        {ERROR_TOO_MANY_OPEN_FILES, true, 0x0C, 0x1F},
        {ERROR_DEV_NOT_EXIST, true, 0x02, 0x15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        hosted::HostFailure failure = failure_from_windows_error(row.error);
        EXPECT_EQ(failure.status.is_critical(), row.critical);
        // The status is asked for its code through a different accessor for each kind, so the
        // row's kind picks which one is compared.
        if (row.critical)
            EXPECT_EQ(failure.status.critical_error().code, row.code);
        else
            EXPECT_EQ(failure.status.dos_error_code(), row.code);
        EXPECT_EQ(failure.extended_error, row.extended);
    }
    // An error the table does not know is no missing file: a general failure.
    EXPECT_FALSE(listed_windows_failure(ERROR_INVALID_FUNCTION, false));
    EXPECT_EQ(failure_from_windows_error(ERROR_INVALID_FUNCTION).status.critical_error().code,
              0x0C);
    // A full disk and a pipe being closed count as losing bytes of a write; a refused access does
    // not.
    EXPECT_TRUE(write_loses_bytes(ERROR_DISK_FULL));
    EXPECT_TRUE(write_loses_bytes(ERROR_NO_DATA));
    EXPECT_FALSE(write_loses_bytes(ERROR_ACCESS_DENIED));
}

TEST(ListText, ValidUtf8StaysAndOtherBytesAreReadInTheOemThenTheAnsiCodePage) {
    // The code pages of a western Windows, and of Wine's default prefix: OEM 437 (or 850),
    // ANSI 1252. é is 82h in the OEM ones and E9h in 1252; E9h is Θ in 437, Ú in 850.
    UINT oem = GetConsoleCP() != 0 && GetConsoleCP() != CP_UTF8 ? GetConsoleCP() : GetOEMCP();
    // The expected texts hold for these code pages alone, so other systems skip the test. The OEM
    // page is taken from the console unless there is none (GetConsoleCP gives 0) or it is set to
    // UTF-8.
    if ((oem != 437 && oem != 850) || GetACP() != 1252)
        GTEST_SKIP() << "the rows are for OEM 437 or 850 and ANSI 1252, not " << oem << " and "
                     << GetACP();
    // Only byte E9h needs this choice, since 82h is é in both OEM pages. Followed by a dot, E9h is
    // an incomplete UTF-8 sequence, so it goes to the code pages.
    std::string e9_in_oem = oem == 437 ? "caf\xce\x98.txt" : "caf\xc3\x9a.txt";
    struct Row {
        const char* name;
        std::string bytes;
        std::string first;
        // 0 where the bytes are valid UTF-8, ASCII included, and no code page was used.
        unsigned first_code_page;
        // Empty, with code page 0, where the first reading is the only one.
        std::string second;
        unsigned second_code_page;
    } rows[] = {
        {"ascii", "OLD\\A.TXT", "OLD\\A.TXT", 0, "", 0},
        {"utf8", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt", 0, "", 0},
        {"oem_e_acute", "CAF\x82.TXT", "CAF\xc3\xa9.TXT", oem, "CAF\xe2\x80\x9a.TXT", 1252},
        {"ansi_e_acute", "caf\xe9.txt", e9_in_oem, oem, "caf\xc3\xa9.txt", 1252},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListReadings readings = list_readings(row.bytes);
        EXPECT_EQ(readings.first, row.first);
        EXPECT_EQ(readings.first_code_page, row.first_code_page);
        EXPECT_EQ(readings.second, row.second);
        EXPECT_EQ(readings.second_code_page, row.second_code_page);
    }
    // The euro sign takes one UTF-16 unit, the emoji a surrogate pair; both must come back byte
    // for byte.
    EXPECT_EQ(utf8_from_wide(wide_from_utf8("\xe2\x82\xac \xf0\x9f\x98\x80")),
              "\xe2\x82\xac \xf0\x9f\x98\x80");
}

// The mapping is one character to one character: ß stays, as its upper case would be two letters,
// and ÿ leaves Latin-1 for U+0178, so a table of 256 entries would not do. The dz digraph goes to
// its full upper case U+01F1, not to the title case U+01F2 between them.
TEST(WindowsCase, EachCharacterIsComparedAsItsUpperCaseInTheSystemsTable) {
    struct Row {
        const char* name;
        char32_t c;
        char32_t upper;
    } rows[] = {
        {"ascii_letter", U'a', U'A'},
        {"ascii_upper", U'Z', U'Z'},
        {"digit", U'1', U'1'},
        {"a_diaeresis", U'\u00e4', U'\u00c4'},
        {"e_acute", U'\u00e9', U'\u00c9'},
        {"y_diaeresis_leaves_latin1", U'\u00ff', U'\u0178'},
        {"sharp_s_has_no_one_character_upper", U'\u00df', U'\u00df'},
        {"greek_alpha", U'\u03b1', U'\u0391'},
        {"cyrillic_a", U'\u0430', U'\u0410'},
        {"dz_digraph", U'\u01f3', U'\u01f1'},
        {"fullwidth_a", U'\uff41', U'\uff21'},
        {"beyond_the_bmp", U'\U0001f600', U'\U0001f600'},
    };
    WindowsCase name_case;
    const hosted::NameCase& rule = name_case;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::uint32_t>(rule.upper(row.c)),
                  static_cast<std::uint32_t>(row.upper));
    }
}

// Trailing dots and blanks come off each component, not just the last: "A.\old.log. ." becomes
// "A\old.log". A component made of nothing else stays whole, which keeps "." and ".." working, and
// so does the pattern "*.", whose dot has a meaning in matching. Both slashes end a component and
// neither is converted.
TEST(Win32Paths, ComponentsAreReadAsWin32ReadsThem) {
    struct Row {
        const char* name;
        const char* path;
        const char* read;
    } rows[] = {
        {"plain", "Z:\\A\\B.TXT", "Z:\\A\\B.TXT"},
        {"trailing_dot", "Z:\\A\\notes.", "Z:\\A\\notes"},
        {"trailing_dots_and_blanks", "Z:\\A.\\old.log. .", "Z:\\A\\old.log"},
        {"dot_and_dot_dot_stay", "Z:\\A\\.\\..\\B", "Z:\\A\\.\\..\\B"},
        {"only_dots_and_blanks_stay", "Z:\\A\\...\\ .", "Z:\\A\\...\\ ."},
        {"pattern_keeps_its_dot", "Z:\\A.\\*.", "Z:\\A\\*."},
        {"separators_as_they_stand", "Z:\\A./B\\C.TXT", "Z:\\A/B\\C.TXT"},
        {"trailing_separator", "Z:\\A.\\", "Z:\\A\\"},
        {"network_path_stays", "\\\\SERVER\\SHARE\\A", "\\\\SERVER\\SHARE\\A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(win32_path_text(row.path), row.read);
    }
}

// What counts is the part before the first dot, less its trailing blanks: "COM9.a.b" gives COM9
// and "PRN .log" gives PRN. A leading blank is kept, so " NUL" is an ordinary name, and the port
// number is a single digit other than 0, so COM10 is one too.
TEST(Win32Paths, ReservedDeviceNamesInAnyCaseWithAnyExtension) {
    struct Row {
        const char* name;
        const char* component;
        bool device;
    } rows[] = {
        {"con", "CON", true},
        {"nul_lower", "nul", true},
        {"aux_with_extension", "aux.txt", true},
        {"prn_blank_before_dot", "PRN .log", true},
        {"com1", "Com1", true},
        {"com9_with_extensions", "COM9.a.b", true},
        {"lpt1", "lpt1.txt", true},
        {"com0_is_a_file", "COM0", false},
        {"com10_is_a_file", "COM10", false},
        {"longer_base", "CONSOLE.TXT", false},
        {"device_in_extension", "a.CON", false},
        {"leading_blank", " NUL", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_device_name(row.component), row.device);
    }
}

} // namespace
} // namespace tidyrun::windows
