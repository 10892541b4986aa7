// The invariant test of the fuzz targets: a violation prints what broke and aborts, so
// that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tidyrun::fuzz {

[[noreturn]] inline void violated(const char* invariant, const std::string& detail,
                                  const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant violated: %s\n%s\n", file, line, invariant,
                 detail.c_str());
    std::abort();
}

/// Printable form of bytes for a report: C escapes for everything outside 20h..7Eh.
inline std::string escaped(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(static_cast<char>(byte));
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            text += code;
        }
    }
    return text;
}

} // namespace tidyrun::fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition)) ::tidyrun::fuzz::violated(#condition, (detail), __FILE__, __LINE__);     \
    } while (0)
