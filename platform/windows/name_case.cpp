/*
 * Upper-cases one character at a time for name comparison: ASCII by arithmetic, the rest of the
 * BMP by the system's table, anything above it unchanged.
 */
#include "platform/windows/name_case.hpp"

#include <windows.h>

extern "C" NTSYSAPI WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR source);

namespace tidyrun::windows {

char32_t WindowsCase::upper(char32_t c) const {
    if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 32 : c;
    if (c > 0xFFFF) return c;
    return RtlUpcaseUnicodeChar(static_cast<WCHAR>(c));
}

const hosted::NameCase& windows_name_case() {
    static const WindowsCase name_case;
    return name_case;
}

} // namespace tidyrun::windows
