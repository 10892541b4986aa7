// normalise_specification over arbitrary strings. The first byte chooses the current drive
// and its current directory on the simulated PC, and whether it has the host's long names;
// the rest is the file specification.
//
// Invariants of a result: at most 129 characters, zero-ended, with no zero byte inside;
// a drive letter, a colon and a separator, or two separators of a network path when the
// specification began so; the last component begins after the last separator; no letter
// a to z, no character below 20h and none of the invalid ones but the drive's colon;
// every component an 8.3 name, never "." or "..". And normalising a result again succeeds
// and gives the result itself, but for the blanks that a cut extension can leave at its end.
// With long names: at most 259 characters, components kept as typed (at most 255 bytes,
// none "." or ".."), none of the bytes no component may hold, wildcards only in the last
// component; and a result is its own normalisation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "platform/sim/sim_machine.hpp"
#include "support/normalise.hpp"

namespace {

using tidyrun::NormalisedSpecification;
using tidyrun::fuzz::escaped;

// Current directories as DOS answers them: without drive and leading backslash; the last
// is the longest that fits DOS's 64-byte answer.
const char* const current_directories[] = {
    "",
    "WORK",
    "OLD\\SUB.DIR\\X",
    "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG",
};

bool is_invalid(unsigned char byte) {
    return byte < 0x20 || std::strchr("\"+,:;<=>[]|", byte) != nullptr;
}

std::string text_of(const NormalisedSpecification& result) {
    return std::string(result.text, result.length);
}

/// Checks that one component (the text between two separators) is an 8.3 name: one to
/// eight name characters not starting with a blank, then at most a dot and three more.
void check_component(std::string_view component, const std::string& result) {
    std::string where = "component '" + escaped(component) + "' of " + escaped(result);
    FUZZ_CHECK(component != "." && component != "..", where);
    if (component.empty()) return;
    FUZZ_CHECK(component[0] != ' ' && component[0] != '.', where);
    std::size_t dot = component.find('.');
    std::size_t name = dot == std::string_view::npos ? component.size() : dot;
    FUZZ_CHECK(name >= 1 && name <= 8, where);
    if (dot != std::string_view::npos) {
        std::string_view extension = component.substr(dot + 1);
        FUZZ_CHECK(extension.size() <= 3 && extension.find('.') == std::string_view::npos, where);
    }
}

void check_result(std::string_view specification, const NormalisedSpecification& result) {
    std::string text = text_of(result);
    std::string where = "from '" + escaped(specification) + "': '" + escaped(text) + "'";
    FUZZ_CHECK(result.length <= 129, where);
    FUZZ_CHECK(result.text[result.length] == 0, where);
    FUZZ_CHECK(std::strlen(result.text) == result.length, where);

    bool network = specification.size() >= 2 &&
                   (specification.substr(0, 2) == "\\\\" || specification.substr(0, 2) == "//");
    std::size_t path_start;
    if (network) {
        FUZZ_CHECK(text.size() >= 2 && text.substr(0, 2) == specification.substr(0, 2), where);
        path_start = 0;
    } else {
        FUZZ_CHECK(text.size() >= 3 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':' &&
                       tidyrun::is_separator(static_cast<std::uint8_t>(text[2])),
                   where);
        path_start = 2;
    }
    for (std::size_t i = path_start; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        FUZZ_CHECK(!is_invalid(byte) && !(byte >= 'a' && byte <= 'z'), where);
    }
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (tidyrun::is_separator(static_cast<std::uint8_t>(text[i]))) last = i + 1;
    FUZZ_CHECK(result.last_component == last,
               where + ": last component at " + std::to_string(result.last_component));

    std::size_t begin = path_start;
    for (std::size_t i = path_start; i <= text.size(); ++i) {
        if (i == text.size() || tidyrun::is_separator(static_cast<std::uint8_t>(text[i]))) {
            check_component(std::string_view(text).substr(begin, i - begin), text);
            begin = i + 1;
        }
    }
}

/// The invariants of a result under long names, and that it is its own normalisation.
void check_long_result(tidyrun::sim::SimMachine& machine, std::string_view specification,
                       const NormalisedSpecification& result) {
    std::string text = text_of(result);
    std::string where = "from '" + escaped(specification) + "': '" + escaped(text) + "'";
    FUZZ_CHECK(result.length <= 259, where);
    FUZZ_CHECK(result.text[result.length] == 0 && std::strlen(result.text) == result.length, where);
    bool network = specification.size() >= 2 &&
                   (specification.substr(0, 2) == "\\\\" || specification.substr(0, 2) == "//");
    std::size_t begin = network ? 0 : 2;
    if (!network)
        FUZZ_CHECK(text.size() >= 3 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':' &&
                       tidyrun::is_separator(static_cast<std::uint8_t>(text[2])),
                   where);
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (tidyrun::is_separator(static_cast<std::uint8_t>(text[i]))) last = i + 1;
    FUZZ_CHECK(result.last_component == last, where);
    for (std::size_t i = begin; i <= text.size(); ++i) {
        if (i < text.size() && !tidyrun::is_separator(static_cast<std::uint8_t>(text[i]))) {
            auto byte = static_cast<unsigned char>(text[i]);
            FUZZ_CHECK(byte >= 0x20 && byte != 0x7F && std::strchr("\"<>|:", byte) == nullptr,
                       where);
            FUZZ_CHECK(i >= last || (byte != '*' && byte != '?'), where + ": a wildcard early");
            continue;
        }
        std::string_view component = std::string_view(text).substr(begin, i - begin);
        FUZZ_CHECK(component != "." && component != ".." && component.size() <= 255, where);
        begin = i + 1;
    }
    NormalisedSpecification again;
    auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size());
    FUZZ_CHECK(tidyrun::normalise_specification(machine, tidyrun::Host(machine), bytes, again) &&
                   text_of(again) == text,
               "'" + escaped(text) + "' is not its own normalisation");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    std::string_view specification(reinterpret_cast<const char*>(data + 1), size - 1);

    tidyrun::sim::SimMachine::Config config;
    config.long_names = (choice & 0x08) != 0;
    tidyrun::sim::SimMachine machine(config);
    char drive = (choice & 0x04) ? 'A' : 'C';
    machine.files.set_current_drive(drive);
    machine.files.set_current_directory(drive, current_directories[choice & 0x03]);

    NormalisedSpecification result;
    auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    };
    tidyrun::Completion done = tidyrun::normalise_specification(machine, tidyrun::Host(machine),
                                                                bytes(specification), result);
    if (!done) {
        std::uint8_t condition = done.failure().condition;
        FUZZ_CHECK(condition == 64 || condition == 68,
                   "'" + escaped(specification) + "' failed with " + std::to_string(condition));
        return 0;
    }
    if (config.long_names) {
        check_long_result(machine, specification, result);
        return 0;
    }
    check_result(specification, result);

    // Normalising a result again gives it back, with one exception: a blank that a dropped
    // fourth extension character leaves at the end ("A.BC D" gives "C:\A.BC ") is a
    // trailing blank of the text the second time, and trailing blanks of the text go.
    std::string once = text_of(result);
    std::string expected = once;
    std::size_t kept = once.find_last_not_of(' ');
    if (kept + 1 < once.size()) {
        std::size_t dot = once.rfind('.');
        FUZZ_CHECK(dot != std::string::npos && dot + 4 == once.size() &&
                       dot >= result.last_component,
                   "'" + escaped(once) + "' (from '" + escaped(specification) +
                       "') ends in a blank not of a cut extension");
        expected = once.substr(0, kept + 1);
    }
    NormalisedSpecification again;
    tidyrun::Completion redone =
        tidyrun::normalise_specification(machine, tidyrun::Host(machine), bytes(once), again);
    FUZZ_CHECK(redone, "normalising '" + escaped(once) + "' (from '" + escaped(specification) +
                           "') again failed with " + std::to_string(redone.failure().condition));
    FUZZ_CHECK(text_of(again) == expected, "normalising '" + escaped(once) + "' (from '" +
                                               escaped(specification) + "') again gave '" +
                                               escaped(text_of(again)) + "'");
    if (expected != once) {
        // The second result has no trailing blank: it is a fixed point.
        NormalisedSpecification third;
        FUZZ_CHECK(tidyrun::normalise_specification(machine, tidyrun::Host(machine),
                                                    bytes(expected), third) &&
                       text_of(third) == expected,
                   "'" + escaped(expected) + "' is not its own normalisation");
    }
    return 0;
}
