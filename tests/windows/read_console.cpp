// Reads the console window of a Windows program, for tests of what it shows:
//   read_console.exe NAME.exe
// finds a running process by its executable's name (without regard to case; the last
// listed when several run), attaches to its console and prints the window on standard
// output;
//   read_console.exe --after FILE PROGRAM [ARG...]
// runs PROGRAM on this program's console with its standard handles, waits for its end and
// writes the window as the program left it to FILE: a console lives only while a process
// is attached to it, and a program that never waits (the usage screen) gives no moment to
// attach from outside. It exits with PROGRAM's exit code. The window, LF-ended:
//   window COLUMNSxROWS at LEFT,TOP of buffer WIDTHxHEIGHT
//   cursor COLUMN,ROW visible 0|1 size PERCENT      (relative to the window)
//   text                                            then one line per window row, in UTF-8
//   attributes                                      then one line per row, 2 hex digits a cell
// Exits 1 with a line on standard error when there is no such process or the console
// cannot be read (with --after: 1 also when PROGRAM cannot be started), 2 on a wrong
// command line.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++ defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/hosted/utf8.hpp"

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

/// The window of a console output handle as the lines the top of this file gives; false
/// (with a line on standard error) when the console cannot be read.
bool window_of(HANDLE console, std::string& text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
    if (!GetConsoleScreenBufferInfo(console, &info) || !GetConsoleCursorInfo(console, &cursor)) {
        failed("cannot read the console's state");
        return false;
    }

    const SMALL_RECT& window = info.srWindow;
    int columns = window.Right - window.Left + 1;
    int rows = window.Bottom - window.Top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns) * rows);
    // Row by row: a single call for a large window can exceed what the console hands over.
    for (int row = 0; row < rows; ++row) {
        SMALL_RECT region{window.Left, static_cast<SHORT>(window.Top + row), window.Right,
                          static_cast<SHORT>(window.Top + row)};
        if (!ReadConsoleOutputW(console, cells.data() + static_cast<std::size_t>(row) * columns,
                                COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region)) {
            failed("cannot read the console's cells");
            return false;
        }
    }

    char line[160];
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
            tidyrun::hosted::append_utf8(
                text, cells[static_cast<std::size_t>(row) * columns + column].Char.UnicodeChar);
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
    return true;
}

HANDLE console_output() {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

bool write_all(HANDLE out, const std::string& text) {
    DWORD written = 0;
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::wstring wide(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring converted(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, converted.data(), size);
    converted.pop_back(); // the terminating zero
    return converted;
}

/// Appends one argument to a command line so that the C runtime's split gives it back:
/// quoted when it is empty or holds a blank or a quote, backslashes before a quote doubled.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

/// The name mode: attaches to a running process's console and prints its window.
int read_named(const char* exe_name) {
    std::wstring name = wide(exe_name);
    DWORD process = process_named(name.c_str());
    if (process == 0) {
        std::fprintf(stderr, "read_console: no process %s is running\n", exe_name);
        return 1;
    }
    // Standard output stays what it was: a console's own handles go with FreeConsole.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AttachConsole(process)) return failed("cannot attach to the program's console");
    HANDLE console = console_output();
    if (console == INVALID_HANDLE_VALUE) return failed("cannot open CONOUT$");
    std::string text;
    if (!window_of(console, text)) return 1;
    if (!write_all(out, text)) return failed("cannot write standard output");
    return 0;
}

/// The after mode: runs a program on this console, then writes the window it left.
int read_after(const char* file, int argc, char** argv) {
    std::wstring program = wide(argv[0]);
    std::wstring command_line;
    for (int at = 0; at < argc; ++at) append_argument(command_line, wide(argv[at]));

    // The program gets this program's standard handles, whatever each is (the console, a
    // file), as from a command interpreter.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &started))
        return failed("cannot start the program");
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);

    HANDLE console = console_output();
    if (console == INVALID_HANDLE_VALUE) return failed("cannot open CONOUT$");
    std::string text;
    if (!window_of(console, text)) return 1;
    HANDLE out = CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return failed("cannot create the file");
    bool written = write_all(out, text);
    CloseHandle(out);
    if (!written) return failed("cannot write the file");
    return static_cast<int>(exit_code);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2) return read_named(argv[1]);
    if (argc >= 4 && std::strcmp(argv[1], "--after") == 0)
        return read_after(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: read_console.exe NAME.exe\n"
                         "       read_console.exe --after FILE PROGRAM [ARG...]\n");
    return 2;
}
