// The command line the POSIX machine makes of its arguments: its tail and its request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosted/command_line.hpp"

namespace tidyrun::hosted {
namespace {

// One blank goes before each argument, so an empty argument leaves a lone blank. A sole argument
// that is exactly --help or -h is turned into /?; other case, an added blank or a second argument
// leaves it as typed.
TEST(PosixCommandTail, ArgumentsAreTheLineTypedAfterTheProgramName) {
    // With its blank the argument makes 201 bytes. Of these 126 stay: the blank and 125 of the 200
    // letters.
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
        // Asserted, because back() and end() - 1 below need at least one byte.
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(tail.back(), 0x0D) << "the tail ends with CR";
        EXPECT_EQ(std::string(tail.begin(), tail.end() - 1), row.tail);
        // At most 126 bytes of text, and the CR.
        EXPECT_LE(tail.size(), 127u);
    }
}

// An option is a request when it is the sole argument and matches exactly, case included. /? is no
// request: it goes on as tail text. The first argument is kept beside the tail, because the joined
// tail no longer shows where it ended: "a b" and "c" become " a b c".
TEST(PosixCommandLine, HostedOptionsAloneAreRequestsAndEveryOtherTailIsRefused) {
    struct Row {
        const char* name;
        std::vector<const char*> arguments;
        HostRequest request;
        // Empty both for no arguments and for an empty first one, so it cannot tell the two apart.
        std::string first_argument;
    } rows[] = {
        {"no arguments", {}, HostRequest::command_tail, ""},
        {"long help option", {"--help"}, HostRequest::help, "--help"},
        {"short help option", {"-h"}, HostRequest::help, "-h"},
        {"version option", {"--version"}, HostRequest::version, "--version"},
        {"short dry-run option", {"-n"}, HostRequest::dry_run, "-n"},
        {"long dry-run option", {"--dry-run"}, HostRequest::dry_run, "--dry-run"},
        {"usage request", {"/?"}, HostRequest::command_tail, "/?"},
        {"version option with an argument",
         {"--version", "x"},
         HostRequest::command_tail,
         "--version"},
        {"dry-run option with an argument", {"-n", "x"}, HostRequest::command_tail, "-n"},
        {"dry-run option second", {"x", "--dry-run"}, HostRequest::command_tail, "x"},
        {"version option in upper case", {"--VERSION"}, HostRequest::command_tail, "--VERSION"},
        {"short version option is none", {"-V"}, HostRequest::command_tail, "-V"},
        {"long dry-run option cut short is none", {"--dry"}, HostRequest::command_tail, "--dry"},
        {"first argument with a blank kept whole", {"a b", "c"}, HostRequest::command_tail, "a b"},
        {"empty first argument", {"", "x"}, HostRequest::command_tail, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CommandLine line = hosted_command_line(row.arguments);
        EXPECT_EQ(line.request, row.request);
        EXPECT_TRUE(line.refuses_other_tails);
        EXPECT_EQ(line.first_argument, row.first_argument);
        // Ties the two functions together, so the tail's own rules need checking in one test. For
        // --help the line carries both the help request and the tail " /?".
        EXPECT_EQ(line.tail, command_tail_for(row.arguments)) << "the tail is the same";
    }
}

// The bytes come without a CR, which is added: three bytes in, four out. -n stays plain tail text
// here, though the hosted command lines make a dry-run request of it.
TEST(DosCommandLine, TheTailAloneDecidesAndNothingIsRefused) {
    const std::uint8_t text[] = {' ', '-', 'n'};
    CommandLine line = dos_command_line(text);
    EXPECT_EQ(std::string(line.tail.begin(), line.tail.end()), " -n\r");
    EXPECT_EQ(line.request, HostRequest::command_tail);
    EXPECT_FALSE(line.refuses_other_tails);
}

// The tail starts where the program name ends: at a blank or tab, after the closing quote, or
// before a /? that touches the name. It mostly stays as typed, while first_argument has its quotes
// and backslashes worked out: "a b"c d keeps its quotes in the tail and gives a bc, and three
// backslashes before a quote give one backslash and a quote.
TEST(WindowsCommandLine, TheRawLineAfterTheProgramNameIsTheTail) {
    const std::string long_rest(200, 'x');
    // Some tails are rewritten. A lone /h, --help or -h becomes /?, and so does "/HELP" in quotes.
    // Arguments that are all blank become as many blanks as they had bytes, quotes counted, so a
    // blank and "" give three.
    struct Row {
        const char* name;
        std::string raw;
        std::string tail; ///< without the CR
        // /h and /HELP give the tail /? with no help request, while --help and -h set the request
        // as well. /n and /N do ask for a dry run and keep their tail; "-n" in quotes asks for
        // nothing.
        HostRequest request;
        std::string first_argument;
    } rows[] = {
        {"program name alone", "tidyrun.exe", "", HostRequest::command_tail, ""},
        {"trailing blank of the program name", "tidyrun ", " ", HostRequest::command_tail, ""},
        {"usage request", "tidyrun /?", " /?", HostRequest::command_tail, "/?"},
        {"usage request right after the name", "tidyrun/?", "/?", HostRequest::command_tail, "/?"},
        {"usage request right after a path's name", "C:\\bin\\TIDYRUN.EXE/?", "/?",
         HostRequest::command_tail, "/?"},
        {"a slash inside a path is no switch", "C:/bin/tidyrun.exe", "", HostRequest::command_tail,
         ""},
        {"quoted usage request", "tidyrun \"/?\"", " /?", HostRequest::command_tail, "/?"},
        {"Windows help spelling", "tidyrun /h", " /?", HostRequest::command_tail, "/h"},
        {"Windows long help spelling in capitals, quoted", "tidyrun \"/HELP\"", " /?",
         HostRequest::command_tail, "/HELP"},
        {"Windows dry-run spelling", "tidyrun /n", " /n", HostRequest::dry_run, "/n"},
        {"Windows dry-run spelling in capitals", "tidyrun /N ", " /N ", HostRequest::dry_run, "/N"},
        {"Windows spelling with more is no request", "tidyrun /n x", " /n x",
         HostRequest::command_tail, "/n"},
        {"other slash words are refused as tails", "tidyrun /dry", " /dry",
         HostRequest::command_tail, "/dry"},
        {"empty argument is blanks", "tidyrun \"\"", "   ", HostRequest::command_tail, ""},
        {"blank arguments are blanks", "tidyrun \" \" \"\"", "       ", HostRequest::command_tail,
         " "},
        {"quoted program name with a blank", "\"C:\\Program Files\\tidyrun.exe\" /?", " /?",
         HostRequest::command_tail, "/?"},
        {"blanks kept as typed", "tidyrun   /?  ", "   /?  ", HostRequest::command_tail, "/?"},
        {"tab ends the program name", "tidyrun\t-n", "\t-n", HostRequest::dry_run, "-n"},
        {"help option alone", "tidyrun  --help ", " /?", HostRequest::help, "--help"},
        {"short help option", "tidyrun -h", " /?", HostRequest::help, "-h"},
        {"version option", "tidyrun --version", " --version", HostRequest::version, "--version"},
        {"dry-run option", "tidyrun --dry-run", " --dry-run", HostRequest::dry_run, "--dry-run"},
        {"quoted option is not alone", "tidyrun \"-n\"", " \"-n\"", HostRequest::command_tail,
         "-n"},
        {"option with more", "tidyrun -n x", " -n x", HostRequest::command_tail, "-n"},
        {"first argument unquoted as the C runtime does", "tidyrun \"a b\"c d", " \"a b\"c d",
         HostRequest::command_tail, "a bc"},
        {"backslashes before a quote halved", "tidyrun a\\\\\\\"b x", " a\\\\\\\"b x",
         HostRequest::command_tail, "a\\\"b"},
        {"backslashes elsewhere kept", "tidyrun C:\\dir\\ x", " C:\\dir\\ x",
         HostRequest::command_tail, "C:\\dir\\"},
        {"cut at 126 bytes", "tidyrun " + long_rest, " " + std::string(125, 'x'),
         HostRequest::command_tail, long_rest},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CommandLine line = windows_command_line(row.raw);
        ASSERT_FALSE(line.tail.empty());
        EXPECT_EQ(line.tail.back(), 0x0D) << "the tail ends with CR";
        EXPECT_EQ(std::string(line.tail.begin(), line.tail.end() - 1), row.tail);
        EXPECT_EQ(line.request, row.request);
        EXPECT_TRUE(line.refuses_other_tails);
        // The last row shows that this keeps all 200 letters where the tail was cut to 126 bytes.
        EXPECT_EQ(line.first_argument, row.first_argument);
    }
}

} // namespace
} // namespace tidyrun::hosted
