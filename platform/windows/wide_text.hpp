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
/// A list's bytes as the names they mean: themselves where they are valid UTF-8, else their
/// characters in the console's OEM code page (as a DOS program's lists were written),
/// as UTF-8.
std::string list_text_as_utf8(std::string_view bytes);

} // namespace tidyrun::windows
