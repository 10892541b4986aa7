// Text between the program's bytes and the Win32 W calls: host names are held as UTF-8 and
// given to Windows as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tidyrun::windows {

/// UTF-16 of UTF-8 text; an invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
/// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);
/// The names a list's bytes may mean, as UTF-8: the bytes themselves where they are valid
/// UTF-8; else their characters in the console's OEM code page (what cmd's echo and dir /b
/// write, as a DOS program's lists were written) and, where that reads otherwise, in the
/// ANSI code page (Notepad's "ANSI", PowerShell 5's Set-Content).
struct ListReadings {
    std::string first;             ///< the bytes, or the OEM reading
    std::string second;            ///< the ANSI reading where it differs, else empty
    unsigned first_code_page = 0;  ///< 0 for UTF-8
    unsigned second_code_page = 0; ///< 0 where there is no second reading
};
ListReadings list_readings(std::string_view bytes);

} // namespace tidyrun::windows
