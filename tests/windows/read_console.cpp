// Reads the console window of a running Windows program, for tests of what it shows:
//   read_console.exe NAME.exe
// finds the process by its executable's name (without regard to case; the last listed when
// several run), attaches to its console and prints on standard output, LF-ended:
//   window COLUMNSxROWS at LEFT,TOP of buffer WIDTHxHEIGHT
//   cursor COLUMN,ROW visible 0|1 size PERCENT      (relative to the window)
//   text                                            then one line per window row, in UTF-8
//   attributes                                      then one line per row, 2 hex digits a cell
// Exits 1 with a line on standard error when there is no such process or its console
// cannot be read, 2 on a wrong command line.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int failed(const char* what) {
    std::fprintf(stderr, "read_console: %s (error %lu)\n", what, GetLastError());
    return 1;
}

/// The id of the last listed process whose executable is name; 0 when none is.
DWORD process_named(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    DWORD found = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0 && entry.th32ProcessID != GetCurrentProcessId())
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

void append_utf8(std::string& out, wchar_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_console.exe NAME.exe\n");
        return 2;
    }
    std::wstring name;
    for (const char* at = argv[1]; *at != '\0'; ++at) name += static_cast<wchar_t>(*at);
    DWORD process = process_named(name.c_str());
    if (process == 0) {
        std::fprintf(stderr, "read_console: no process %s is running\n", argv[1]);
        return 1;
    }

    // Standard output stays what it was: a console's own handles go with FreeConsole.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AttachConsole(process)) return failed("cannot attach to the program's console");
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return failed("cannot open CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
    if (!GetConsoleScreenBufferInfo(console, &info) || !GetConsoleCursorInfo(console, &cursor))
        return failed("cannot read the console's state");

    const SMALL_RECT& window = info.srWindow;
    int columns = window.Right - window.Left + 1;
    int rows = window.Bottom - window.Top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns) * rows);
    // Row by row: a single call for a large window can exceed what the console hands over.
    for (int row = 0; row < rows; ++row) {
        SMALL_RECT region{window.Left, static_cast<SHORT>(window.Top + row), window.Right,
                          static_cast<SHORT>(window.Top + row)};
        if (!ReadConsoleOutputW(console, cells.data() + static_cast<std::size_t>(row) * columns,
                                COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region))
            return failed("cannot read the console's cells");
    }

    char line[160];
    std::string text;
    std::snprintf(line, sizeof line, "window %dx%d at %d,%d of buffer %dx%d\n", columns, rows,
                  window.Left, window.Top, info.dwSize.X, info.dwSize.Y);
    text += line;
    std::snprintf(line, sizeof line, "cursor %d,%d visible %d size %lu\n",
                  info.dwCursorPosition.X - window.Left, info.dwCursorPosition.Y - window.Top,
                  cursor.bVisible ? 1 : 0, cursor.dwSize);
    text += line;
    text += "text\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            append_utf8(text,
                        cells[static_cast<std::size_t>(row) * columns + column].Char.UnicodeChar);
        text += '\n';
    }
    text += "attributes\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::snprintf(line, sizeof line, "%02X",
                          cells[static_cast<std::size_t>(row) * columns + column].Attributes &
                              0xFF);
            text += line;
        }
        text += '\n';
    }
    DWORD written = 0;
    if (!WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        return failed("cannot write standard output");
    return 0;
}
