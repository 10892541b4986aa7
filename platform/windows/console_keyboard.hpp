// The keyboard of a Windows console, as DOS's keyboard services see it: only for a console
// input handle (a HANDLE whose GetConsoleMode succeeds); the machine decides when to call.
#pragma once

#include <cstdint>
#include <optional>

namespace tidyrun::windows {

/// What a console key event says (KEY_EVENT_RECORD), as far as DOS cares.
struct KeyEvent {
    bool pressed = true;           ///< bKeyDown
    std::uint16_t virtual_key = 0; ///< wVirtualKeyCode
    char16_t character = 0;        ///< uChar.UnicodeChar
    bool alt = false;              ///< LEFT_ALT_PRESSED or RIGHT_ALT_PRESSED
};

/// The byte DOS's key wait gives for the event: its character as a code page 437 byte ('?'
/// where it has none), or 0 for a pressed key without a character that DOS gives a scan
/// code for (a function, cursor or editing key, or Alt with a letter or digit). None for a
/// release or a key alone (Shift, Ctrl, Alt, the locks, the Windows keys).
std::optional<std::uint8_t> dos_key(const KeyEvent& key);

/// INT 21h AX=0C07h: discards the input events waiting (FlushConsoleInputBuffer), then waits
/// for the first key event that dos_key gives a byte for, without echo, and gives that byte.
/// Other events are passed over. Gives 0 at once should the input not be read.
std::uint8_t flush_and_wait_for_key(void* input_handle);

/// INT 21h AX=0C00h: discards the input events waiting.
void flush_keyboard(void* input_handle);

} // namespace tidyrun::windows
