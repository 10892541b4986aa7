// The command tail the POSIX machine makes of its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosted/command_line.hpp"

namespace tidyrun::hosted {
namespace {

TEST(PosixCommandTail, ArgumentsAreTheLineTypedAfterTheProgramName) {
    const std::string long_argument(200, 'x');
    struct Row {
        const char* name;
        std::vector<const char*> arguments;
        std::string tail; ///< without the CR
    } rows[] = {
        {"no arguments", {}, ""},
        {"usage request", {"/?"}, " /?"},
        {"blanks kept inside an argument", {"  /?"}, "   /?"},
        {"trailing blank kept", {"/? "}, " /? "},
        {"several arguments joined by one blank", {"a", "b", "c"}, " a b c"},
        {"empty argument", {""}, " "},
        {"long help option", {"--help"}, " /?"},
        {"short help option", {"-h"}, " /?"},
        {"help option with more arguments is passed as it is", {"--help", "x"}, " --help x"},
        {"help option second is passed as it is", {"x", "-h"}, " x -h"},
        {"help option in upper case is no help option", {"--HELP"}, " --HELP"},
        {"help option with a blank is no help option", {"-h "}, " -h "},
        {"cut at 126 bytes", {long_argument.c_str()}, " " + std::string(125, 'x')},
        {"bytes from 80h up pass unchanged", {"caf\xc3\xa9"}, " caf\xc3\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> tail = command_tail_for(row.arguments);
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(tail.back(), 0x0D) << "the tail ends with CR";
        EXPECT_EQ(std::string(tail.begin(), tail.end() - 1), row.tail);
        EXPECT_LE(tail.size(), 127u);
    }
}

} // namespace
} // namespace tidyrun::hosted
