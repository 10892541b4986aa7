// The bytes DOS's key wait gives for console key events, one row per kind of key.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/windows/console.hpp"

namespace {

using tidyrun::windows::dos_key;
using tidyrun::windows::KeyEvent;

// One key event and the byte expected for it; the rows fill these fields by position, so their
// order matters.
struct KeyRow {
    const char* name;
    KeyEvent key;
    // Empty means the event gives no byte at all, which differs from 0x00, a byte the wait does
    // give.
    std::optional<std::uint8_t> byte;
};

// A character is expected as its code page 437 byte, so U+00E9 gives 82h, and one without a place
// there gives '?'. F1 and Shift both carry character 0, yet F1 gives 00h and Shift nothing, so the
// character alone cannot decide the result.
const KeyRow key_rows[] = {
    {"a letter", {true, 'X', u'x', false}, 0x78},
    {"Enter", {true, VK_RETURN, u'\r', false}, 0x0D},
    {"Escape", {true, VK_ESCAPE, u'\x1b', false}, 0x1B},
    {"Ctrl with a letter", {true, 'A', u'\x01', false}, 0x01},
    {"a letter of code page 437", {true, 0, u'\u00E9', false}, 0x82},
    {"a box-drawing character", {true, 0, u'\u2588', false}, 0xDB},
    {"a character code page 437 lacks", {true, 0, u'\u20AC', false}, '?'},
    {"F1", {true, VK_F1, 0, false}, 0x00},
    {"F12", {true, VK_F12, 0, false}, 0x00},
    {"an arrow", {true, VK_UP, 0, false}, 0x00},
    {"Home", {true, VK_HOME, 0, false}, 0x00},
    {"Delete", {true, VK_DELETE, 0, false}, 0x00},
    {"Alt with a letter", {true, 'Q', 0, true}, 0x00},
    {"Alt with a digit", {true, '7', 0, true}, 0x00},
    {"a release", {false, 'X', u'x', false}, std::nullopt},
    {"a released function key", {false, VK_F1, 0, false}, std::nullopt},
    {"Shift alone", {true, VK_SHIFT, 0, false}, std::nullopt},
    {"Ctrl alone", {true, VK_CONTROL, 0, false}, std::nullopt},
    {"Alt alone", {true, VK_MENU, 0, true}, std::nullopt},
    {"Caps Lock", {true, VK_CAPITAL, 0, false}, std::nullopt},
    {"Num Lock", {true, VK_NUMLOCK, 0, false}, std::nullopt},
    {"a Windows key", {true, VK_LWIN, 0, false}, std::nullopt},
    {"a volume key", {true, VK_VOLUME_UP, 0, false}, std::nullopt},
};

TEST(ConsoleKeyboard, DosKeyOfEachKind) {
    for (const KeyRow& row : key_rows) {
        // Names the row in a failure message, since all rows share one check.
        SCOPED_TRACE(row.name);
        // A mismatch does not end the loop, so the later rows are still checked.
        EXPECT_EQ(dos_key(row.key), row.byte);
    }
}

} // namespace
