/*
 * Converts between UTF-8 and UTF-16 by asking Windows for the length first, then filling a string
 * of that size. list_readings uses both directions to tell UTF-8 from code page text and to turn
 * the latter into UTF-8.
 */
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace tidyrun::windows {

namespace {

// An empty text is valid; the early return matters because Windows refuses a length of 0, which
// would look like invalid text.
std::wstring wide_in(unsigned code_page, DWORD flags, std::string_view text, bool& valid) {
    valid = true;
    if (text.empty()) return {};
    int size = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
    if (size <= 0) {
        valid = false;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
    return wide;
}

} // namespace

std::wstring wide_from_utf8(std::string_view text) {
    bool valid = false;
    return wide_in(CP_UTF8, 0, text, valid);
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
    return narrow;
}

ListReadings list_readings(std::string_view bytes) {
    ListReadings readings;
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    bool valid = ascii;
    // Only the verdict counts here: with MB_ERR_INVALID_CHARS one bad sequence fails the whole
    // text.
    if (!ascii) wide_in(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, valid);
    if (valid) {
        readings.first.assign(bytes);
        return readings;
    }
    // The console's code page, as chcp set it, where it is no UTF-8; else the system's OEM one.
    UINT oem = GetConsoleCP();
    // GetConsoleCP gives 0 when the process has no console.
    if (oem == 0 || oem == CP_UTF8) oem = GetOEMCP();
    UINT ansi = GetACP();
    readings.first = utf8_from_wide(wide_in(oem, 0, bytes, valid));
    readings.first_code_page = oem;
    if (ansi != oem && ansi != CP_UTF8) {
        std::string other = utf8_from_wide(wide_in(ansi, 0, bytes, valid));
        // A lone E4h is a capital sigma in code page 437 and an a with diaeresis in 1252, so both
        // readings are kept; where the two agree, second stays empty.
        if (other != readings.first) {
            readings.second = std::move(other);
            readings.second_code_page = ansi;
        }
    }
    return readings;
}

} // namespace tidyrun::windows
