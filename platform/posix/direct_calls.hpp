// The system calls of an entry's look and deletion (fstatat, getxattrat, unlinkat), made
// in place on x86-64 Linux instead of through the C library's wrappers. The kernel leaves
// nothing of ours in the return predictor, so every return from a frame that was open
// across a system call is mispredicted, the wrapper's own included; these calls add no
// frame. Elsewhere they are the C library's. Each keeps the C library's contract: -1 and
// errno on a failure.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tidyrun::posix::direct {

#if defined(__linux__) && defined(__x86_64__)
/// A raw result as the C library gives it: -4095 to -1 are an errno.
[[gnu::always_inline]] inline long result_of(long raw) {
    if (raw < 0 && raw > -4096) {
        errno = static_cast<int>(-raw);
        return -1;
    }
    return raw;
}

/// The kernel's calling convention: number in rax, arguments in rdi, rsi, rdx, r10, r8 and
/// r9; rcx and r11 are lost, and the kernel may read or write any memory the arguments name.
[[gnu::always_inline]] inline long system_call(long number, long a, long b, long c, long d = 0,
                                               long e = 0, long f = 0) {
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    long raw;
    asm volatile("syscall"
                 : "=a"(raw)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result_of(raw);
}

template <typename Pointer>
[[gnu::always_inline]] inline long word(Pointer* pointer) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}
#endif

[[gnu::always_inline]] inline int fstatat(int directory_fd, const char* name, struct stat* status,
                                          int flags) {
#if defined(__linux__) && defined(__x86_64__)
    // x86-64's struct stat is the kernel's, as the C library's own fstatat relies on.
    return static_cast<int>(
        system_call(SYS_newfstatat, directory_fd, word(name), word(status), flags));
#else
    return ::fstatat(directory_fd, name, status, flags);
#endif
}

[[gnu::always_inline]] inline int unlinkat(int directory_fd, const char* name, int flags) {
#if defined(__linux__) && defined(__x86_64__)
    return static_cast<int>(system_call(SYS_unlinkat, directory_fd, word(name), flags));
#else
    return ::unlinkat(directory_fd, name, flags);
#endif
}

/// getxattrat(2) (Linux 6.13 on): an extended attribute of a name relative to a directory
/// descriptor, links followed. -1 with ENOSYS where the host lacks it.
[[gnu::always_inline]] inline ssize_t getxattrat(int directory_fd, const char* name,
                                                 const char* attribute, void* value,
                                                 std::size_t size) {
#if defined(__NR_getxattrat)
    constexpr long number = __NR_getxattrat;
#elif defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    constexpr long number = 464; // the same on every architecture with it
#else
    constexpr long number = -1;
#endif
    if constexpr (number < 0) {
        errno = ENOSYS;
        return -1;
    } else {
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
#if defined(__linux__) && defined(__x86_64__)
        return system_call(number, directory_fd, word(name), 0, word(attribute), word(&arguments),
                           sizeof arguments);
#else
        return ::syscall(number, directory_fd, name, 0, attribute, &arguments, sizeof arguments);
#endif
    }
}

} // namespace tidyrun::posix::direct
