// WindowsCalls' drives and directories: the working directories Windows keeps per drive,
// directories by their host paths, listed with FindFirstFileExW, and others' changes
// learnt from one look at a name a view lacks or the directory's last-write time.
#include <windows.h>

#include <utility>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/windows/files.hpp"
#include "platform/windows/wide_text.hpp"

namespace tidyrun::windows {

namespace {

using hosted::is_separator;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

char upper_letter(char c) {
    return dos_names::upper(c);
}

std::uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

/// The short name a volume gives a name, upper case; empty where it gives none.
std::string short_name_of(const WIN32_FIND_DATAW& data) {
    std::string name = utf8_from_wide(data.cAlternateFileName);
    for (char& c : name) c = dos_names::upper(c);
    return name;
}

/// The last-write time of a directory, 0 when it cannot be read.
std::uint64_t write_time(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return ticks_of(data.ftLastWriteTime);
}

/// What a path leads to (a link followed): none where it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> information_of(const std::wstring& path, DWORD& error) {
    HANDLE opened = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(opened, &info);
    error = read ? 0 : GetLastError();
    CloseHandle(opened);
    if (!read) return std::nullopt;
    return info;
}

std::optional<FileIdentity> identity_in(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

/// A directory of that path: its identity where it can be read (else it is its own).
WindowsCalls::Opened directory_of_path(std::wstring path) {
    DWORD error = 0;
    std::optional<BY_HANDLE_FILE_INFORMATION> info = information_of(path, error);
    WindowsCalls::Opened opened{{std::move(path), false, std::nullopt, {}}, std::nullopt};
    if (info) opened.identity = identity_in(*info);
    return opened;
}

/// A host path "X:\A\B" or "X:\": its drive letter and its components.
bool split_host_path(std::string_view path, char& drive, std::vector<std::string>& components) {
    if (path.size() < 3 || path[1] != ':' || !is_separator(path[2])) return false;
    drive = upper_letter(path[0]);
    if (drive < 'A' || drive > 'Z') return false;
    components.clear();
    std::size_t start = 3;
    for (std::size_t at = 3; at <= path.size(); ++at)
        if (at == path.size() || is_separator(path[at])) {
            if (at > start) components.emplace_back(path.substr(start, at - start));
            start = at + 1;
        }
    return true;
}

} // namespace

Answer<char> WindowsCalls::current_drive() {
    // The process's current directory, "X:\..." on a drive, "\\SERVER\..." on a network.
    std::wstring path(GetCurrentDirectoryW(0, nullptr), L'\0');
    DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (size < 2 || size >= path.size() || path[1] != L':')
        return hosted::dos_failure(dos_error::invalid_drive);
    char drive = upper_letter(static_cast<char>(path[0]));
    if (drive < 'A' || drive > 'Z') return hosted::dos_failure(dos_error::invalid_drive);
    return drive;
}

bool WindowsCalls::drive_exists(char drive) {
    if (drive < 'A' || drive > 'Z') return false;
    // Asked for every entry: Wine answers through its mount manager, as costly as a
    // deletion, so a drive once seen is taken to stay (its paths fail where it went).
    std::uint32_t bit = std::uint32_t{1} << (drive - 'A');
    if (drives_seen_ & bit) return true;
    wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return false;
    drives_seen_ |= bit;
    return true;
}

Answer<std::vector<std::string>> WindowsCalls::working_components(char drive) {
    wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'.', 0};
    std::wstring wide(32768, L'\0');
    DWORD size = GetFullPathNameW(relative, static_cast<DWORD>(wide.size()), wide.data(), nullptr);
    char letter = 0;
    std::vector<std::string> components;
    if (size == 0 || size >= wide.size() ||
        !split_host_path(utf8_from_wide(std::wstring_view(wide.data(), size)), letter,
                         components) ||
        letter != drive)
        return hosted::dos_failure(dos_error::invalid_drive);
    return components;
}

void WindowsCalls::read_path(std::string_view given, hosted::PathReadings& readings) {
    ListReadings read = list_readings(given);
    readings.first_text = win32_path_text(read.first);
    readings.second_text = read.second.empty() ? std::string() : win32_path_text(read.second);
    readings.first = readings.first_text;
    readings.second = readings.second_text;
    readings.first_code_page = read.first_code_page;
    readings.second_code_page = read.second_code_page;
}

Answer<WindowsCalls::Opened> WindowsCalls::open_root(char drive) {
    return directory_of_path(std::wstring(L"\\\\?\\") + static_cast<wchar_t>(drive) + L":\\");
}

Answer<hosted::DirectoryAt<FileIdentity>> WindowsCalls::directory_at(Place& parent,
                                                                     std::string_view host_name) {
    std::wstring path = parent.path + wide_from_utf8(host_name);
    DWORD error = 0;
    if (std::optional<BY_HANDLE_FILE_INFORMATION> info = information_of(path, error)) {
        if (!(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return hosted::DirectoryAt<FileIdentity>{};
        return hosted::DirectoryAt<FileIdentity>{true, identity_in(*info)};
    }
    // A name Windows cannot open by (a control character in a name on a Unix folder under
    // Wine) is as unreachable as a name that has gone.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME)
        return hosted::DirectoryAt<FileIdentity>{};
    // One that cannot be opened may still be seen: a directory of its own.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return failed(error);
    return hosted::DirectoryAt<FileIdentity>{
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, std::nullopt};
}

Answer<WindowsCalls::Opened> WindowsCalls::open_directory(Place& parent,
                                                          std::string_view host_name) {
    return directory_of_path(parent.path + wide_from_utf8(host_name) + L"\\");
}

Checked WindowsCalls::list(Place& place, Changes& changes, std::uint32_t, std::string& names,
                           std::string& short_names, bool&) {
    // The time first: a change made while the names are read is then seen next time.
    std::uint64_t time = write_time(place.path);
    WIN32_FIND_DATAW data;
    std::wstring all = place.path + L"*";
    HANDLE found =
        FindFirstFileExW(all.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return failed(error);
    } else {
        do {
            std::wstring_view wide = data.cFileName;
            if (wide == L"." || wide == L"..") continue;
            std::string name = utf8_from_wide(wide);
            if (name.empty()) continue;
            names.append(name).push_back('\0');
            short_names.append(short_name_of(data)).push_back('\0');
        } while (FindNextFileW(found, &data));
        DWORD error = GetLastError();
        FindClose(found);
        if (error != ERROR_NO_MORE_FILES) return failed(error);
    }
    changes.noted_write_time = time;
    changes.own_changes = false;
    return hosted::done;
}

Checked WindowsCalls::learn(Place& place, Changes& changes, std::uint32_t token,
                            std::string_view spelt, hosted::Learnt& learnt) {
    if (spelt.empty()) {
        // A search: the directory listed again when others moved its time.
        std::uint64_t time = write_time(place.path);
        if (changes.own_changes) {
            // Our own deletions moved it.
            changes.noted_write_time = time;
            changes.own_changes = false;
        } else if (time != changes.noted_write_time) {
            learnt.stale.push_back(token);
        }
        return hosted::done;
    }
    // A name the view lacks: one look for a name another process made since it was listed.
    if (spelt.ends_with('.') && hosted::is_short_component(spelt)) spelt.remove_suffix(1);
    if (spelt.empty() || dos_names::has_wildcards(spelt)) return hosted::done;
    std::wstring path = place.path + wide_from_utf8(spelt);
    WIN32_FIND_DATAW data;
    HANDLE one = FindFirstFileExW(path.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                                  nullptr, 0);
    if (one == INVALID_HANDLE_VALUE) return hosted::done;
    FindClose(one);
    std::string name = utf8_from_wide(data.cFileName);
    if (name.empty()) return hosted::done;
    hosted::Learnt::Arrivals& arrived = learnt.arrivals_of(token);
    arrived.names.append(name).push_back('\0');
    arrived.short_names.append(short_name_of(data)).push_back('\0');
    return hosted::done;
}

} // namespace tidyrun::windows
