#include "platform/windows/output.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/windows/errors.hpp"

namespace tidyrun::windows {

std::chrono::milliseconds tick_count() {
    return std::chrono::milliseconds(GetTickCount64());
}

RedirectedOutput::RedirectedOutput(void* handle, bool character_device, Clock clock)
    : GatheredOutput(clock), handle_(handle), character_device_(character_device) {}

Outcome<std::size_t> RedirectedOutput::send(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        DWORD written = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - sent, 1u << 30));
        if (WriteFile(handle_, bytes.data() + sent, size, &written, nullptr)) {
            sent += written;
            if (written != 0) continue;
            // A write that took nothing and said no more: the bytes are lost as on a full
            // disk.
            lose(ERROR_HANDLE_DISK_FULL);
            return sent;
        }
        DWORD error = GetLastError();
        if (!write_loses_bytes(error)) {
            std::optional<hosted::HostFailure> failure =
                listed_windows_failure(error, character_device_);
            if (failure && failure->status.is_critical()) {
                extended_error_ = failure->extended_error;
                return Outcome<std::size_t>::critical(failure->status.critical_error());
            }
        }
        // A full disk, a closed pipe or handle, and whatever else is no device failure:
        // DOS's output would only lose the bytes.
        lose(error);
        return sent;
    }
    return sent;
}

void RedirectedOutput::write_complete_lines() {
    if (sending_ || lost()) return;
    sending_ = 1;
    std::uint8_t* begin = waiting();
    std::uint8_t* end = *waiting_end();
    std::uint8_t* last_line_feed = end;
    while (last_line_feed != begin && last_line_feed[-1] != '\n') --last_line_feed;
    DWORD written = 0;
    if (last_line_feed != begin)
        WriteFile(handle_, begin, static_cast<DWORD>(last_line_feed - begin), &written, nullptr);
}

} // namespace tidyrun::windows
