/*
 * Reduces Windows console key events to the single bytes a DOS key wait gives. The wait loop reads
 * one record at a time and packs each key event into a KeyEvent. dos_key then decides without
 * touching the console, and a refused event sends the loop round again.
 */
#include "platform/windows/console_keyboard.hpp"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/hosted/cp437.hpp"

namespace tidyrun::windows {

namespace {

/// The code page 437 byte whose glyph the character is; '?' when none is.
std::uint8_t byte_of(char16_t character) {
    if (character < 0x80) return static_cast<std::uint8_t>(character);
    // Only the upper half needs a search: é (U+00E9) is found at 0x82, while ASCII and control
    // characters have already returned unchanged.
    for (int byte = 0x80; byte < 0x100; ++byte)
        if (hosted::cp437_character(static_cast<std::uint8_t>(byte)) == character)
            return static_cast<std::uint8_t>(byte);
    return '?';
}

} // namespace

std::optional<std::uint8_t> dos_key(const KeyEvent& key) {
    if (!key.pressed) return std::nullopt;
    // Tested before the key code, so Alt with a letter gives 0 only when the event carries no
    // character.
    if (key.character != 0) return byte_of(key.character);
    std::uint16_t code = key.virtual_key;
    bool extended = (code >= VK_F1 && code <= VK_F12) ||
                    (code >= VK_PRIOR && code <= VK_DOWN) || // PgUp, PgDn, End, Home, arrows
                    code == VK_INSERT || code == VK_DELETE;
    // Virtual key codes of letters are their capitals, whatever Shift says.
    bool letter_or_digit = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
    if (extended || (key.alt && letter_or_digit)) return std::uint8_t{0};
    return std::nullopt;
}

std::uint8_t flush_and_wait_for_key(void* input_handle) {
    HANDLE console = static_cast<HANDLE>(input_handle);
    FlushConsoleInputBuffer(console);
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        // Callers cannot tell this 0 from an extended key's.
        if (!ReadConsoleInputW(console, &record, 1, &read)) return 0;
        if (read == 0 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        KeyEvent key{event.bKeyDown != FALSE, event.wVirtualKeyCode,
                     static_cast<char16_t>(event.uChar.UnicodeChar),
                     (event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
        if (std::optional<std::uint8_t> byte = dos_key(key)) return *byte;
    }
}

void flush_keyboard(void* input_handle) {
    FlushConsoleInputBuffer(static_cast<HANDLE>(input_handle));
}

} // namespace tidyrun::windows
