// The Windows machine's pure pieces: Windows errors as DOS sees them, and a list's bytes
// as the names they mean.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_errors.hpp"

namespace tidyrun::windows {
namespace {

TEST(WindowsErrors, EachErrorIsTheDosErrorOrCriticalErrorOfItsMeaning) {
    struct Row {
        std::uint32_t error;
        bool critical;
        std::uint16_t code;     ///< DOS error or critical-error code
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
    EXPECT_TRUE(write_loses_bytes(ERROR_DISK_FULL));
    EXPECT_TRUE(write_loses_bytes(ERROR_NO_DATA));
    EXPECT_FALSE(write_loses_bytes(ERROR_ACCESS_DENIED));
}

TEST(ListText, ValidUtf8StaysAndOtherBytesAreTheConsolesCodePage) {
    EXPECT_EQ(list_text_as_utf8("OLD\\A.TXT"), "OLD\\A.TXT");
    EXPECT_EQ(list_text_as_utf8("caf\xc3\xa9.txt"), "caf\xc3\xa9.txt");
    // é is 82h in code page 437 and 850, the OEM code pages of the western consoles.
    UINT code_page = GetConsoleCP() != 0 ? GetConsoleCP() : GetOEMCP();
    if (code_page == 437 || code_page == 850) {
        EXPECT_EQ(list_text_as_utf8("CAF\x82.TXT"), "CAF\xc3\xa9.TXT");
    } else {
        ADD_FAILURE() << "the test knows no OEM code page " << code_page;
    }
    EXPECT_EQ(utf8_from_wide(wide_from_utf8("\xe2\x82\xac \xf0\x9f\x98\x80")),
              "\xe2\x82\xac \xf0\x9f\x98\x80");
}

} // namespace
} // namespace tidyrun::windows
