// File specification normalisation on the simulated PC: current drive C:, whose current
// directory is \DOS; drive A: with its current directory at the root.
#include "support/normalise.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_machine.hpp"
#include "support/conditions.hpp"

namespace tidyrun {
namespace {

using sim::SimMachine;

// A flat copy of the result that rows can compare with plain values. A refused specification gives
// an empty text and position 0, so any row that expects a condition must expect "" as its text.
struct Outcome {
    std::uint8_t condition; // 0: normalised
    std::string text;
    std::size_t last_component;
};

// Runs one normalisation through a new Host on the given machine, so state kept between two calls
// can live in the machine but not in the Host. The text is copied out by its length, not up to a
// zero byte.
Outcome normalise(SimMachine& machine, const std::string& specification) {
    NormalisedSpecification result;
    // The span borrows the string's bytes with their full count, so a zero byte in the middle
    // reaches the normaliser instead of ending the input.
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(specification.data()),
                                        specification.size());
    Completion done = normalise_specification(machine, Host(machine), bytes, result);
    if (!done) return {done.failure().condition, "", 0};
    return {0, std::string(result.text, result.length), result.last_component};
}

// Changes the machine in place and returns the same one. Drive A: is left alone, which is why
// "A:X" can be expected to give A:\X.
SimMachine& drive_c_in_dos(SimMachine& machine) {
    machine.files.add_directory("C:\\DOS");
    machine.files.set_current_directory('C', "DOS");
    return machine;
}

constexpr std::uint8_t ok = 0;
constexpr std::uint8_t bad = condition::bad_file_name;
constexpr std::uint8_t unavailable = condition::device_unavailable;

// One case: the specification as typed, then the condition and text it must give. The text is
// compared on refusals too, where normalise() yields "".
struct Row {
    const char* name;
    std::string specification;
    std::uint8_t condition;
    std::string text;
};

/// Each row on a fresh machine of the configuration, its current directory C:\\DOS.
template <std::size_t N>
void expect_rows(const Row (&rows)[N], const SimMachine::Config& config = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new machine for each row keeps a changed directory or drive from leaking into the next
        // row.
        SimMachine machine(config);
        drive_c_in_dos(machine);
        Outcome got = normalise(machine, row.specification);
        EXPECT_EQ(got.condition, row.condition);
        EXPECT_EQ(got.text, row.text);
    }
}

TEST(Normalise, Table) {
    // The row with the zero byte passes its length because a plain literal would stop at that
    // byte: 7 name characters, 2 blanks, the zero and 1 blank make 11. The cutting rows show the
    // 8.3 rule: the ninth character opens an extension, the next two fill it and the rest is
    // dropped, so LONGFILENAME gives LONGFILE.NAM without its last E. That cut is for components
    // without a dot; LONGFILENAME.TXT is refused.
    const Row rows[] = {
        {"empty: the current directory", "", ok, "C:\\DOS\\"},
        {"blanks only", "   ", ok, "C:\\DOS\\"},
        {"plain name in the current directory", "foo.txt", ok, "C:\\DOS\\FOO.TXT"},
        {"trailing blanks and zero bytes dropped", std::string("FOO.TXT  \0 ", 11), ok,
         "C:\\DOS\\FOO.TXT"},
        {"blank inside a component stays", "MY FILE.TXT", ok, "C:\\DOS\\MY FILE.TXT"},
        {"blank at the start of a component", "\\ FOO", bad, ""},
        {"leading blank", " FOO", bad, ""},
        {"drive without path: its current directory", "c:foo.txt", ok, "C:\\DOS\\FOO.TXT"},
        {"other drive's current directory", "A:X", ok, "A:\\X"},
        {"absolute path", "C:\\TEMP\\OLD.BAK", ok, "C:\\TEMP\\OLD.BAK"},
        {"slash kept as written", "C:/TEMP/X", ok, "C:/TEMP/X"},
        {"parent of the current directory", "..\\X.TXT", ok, "C:\\X.TXT"},
        {"above the root", "C:\\..\\X", bad, ""},
        {"above the root from the current directory", "..\\..\\X", bad, ""},
        {"dot component removed", "C:\\TEMP\\.\\X", ok, "C:\\TEMP\\X"},
        {"trailing dot", "C:\\TEMP\\.", ok, "C:\\TEMP\\"},
        {"trailing dot dot", "C:\\TEMP\\SUB\\..", ok, "C:\\TEMP\\"},
        {"trailing separator kept", "C:\\TEMP\\", ok, "C:\\TEMP\\"},
        {"three dots", "C:\\...", bad, ""},
        {"dot then a name character", "C:\\.X", bad, ""},
        {"long name cut into name and extension", "LONGFILENAME", ok, "C:\\DOS\\LONGFILE.NAM"},
        {"long extension cut", "NOTES.TEXT", ok, "C:\\DOS\\NOTES.TEX"},
        {"long name with a dot of its own", "LONGFILENAME.TXT", bad, ""},
        {"second dot in a component", "A.B.C", bad, ""},
        {"directory components shaped too", "C:\\LONGDIRECTORY\\x", ok, "C:\\LONGDIRE.CTO\\X"},
        {"wildcards are name characters", "*.B?K", ok, "C:\\DOS\\*.B?K"},
        {"bytes from 80h up unchanged", "caf\x82.txt", ok, "C:\\DOS\\CAF\x82.TXT"},
        {"tab", "A\tB", bad, ""},
        {"comma", "A,B", bad, ""},
        {"plus", "A+B", bad, ""},
        {"colon after the drive position", "LPT1:", bad, ""},
        {"each other invalid character", "A\"", bad, ""},
        {"semicolon", "A;", bad, ""},
        {"less than", "A<", bad, ""},
        {"equals", "A=", bad, ""},
        {"greater than", "A>", bad, ""},
        {"left bracket", "A[", bad, ""},
        {"right bracket", "A]", bad, ""},
        {"bar", "A|", bad, ""},
        {"control byte", "A\x01", bad, ""},
        {"drive with no drive behind it", "Q:X", unavailable, ""},
        {"non-letter before the colon", "1:X", unavailable, ""},
        {"reserved name without colon passes", "NUL", ok, "C:\\DOS\\NUL"},
        {"network path", "\\\\SERVER\\SHARE\\A.TXT", ok, "\\\\SERVER\\SHARE\\A.TXT"},
        {"network path with slashes", "//server/share/a", ok, "//SERVER/SHARE/A"},
        {"network path climbs within itself", "\\\\S\\SHARE\\..\\A", ok, "\\\\S\\A"},
    };
    expect_rows(rows);
}

SimMachine::Config with_long_names() {
    SimMachine::Config config;
    config.long_names = true;
    return config;
}

// The same shapes under the host's long names: components kept as typed, the DOS rules'
// cuts and refusals gone, only what no component may hold refused.
TEST(Normalise, LongNamesTable) {
    const Row rows[] = {
        {"case kept", "Page.html", ok, "C:\\DOS\\Page.html"},
        {"drive letter made upper case", "c:x", ok, "C:\\DOS\\x"},
        {"no cut into 8.3", "abcdefghijk", ok, "C:\\DOS\\abcdefghijk"},
        {"second dot", "file.tar.gz", ok, "C:\\DOS\\file.tar.gz"},
        {"long directory kept", "C:\\Long Directory\\x", ok, "C:\\Long Directory\\x"},
        {"blank at the start of a component", "\\ foo", ok, "C:\\ foo"},
        {"trailing blanks dropped", "a.txt  ", ok, "C:\\DOS\\a.txt"},
        {"bytes long names allow", "a+b,c;d=e[f]", ok, "C:\\DOS\\a+b,c;d=e[f]"},
        {"three dots are a name", "C:\\...", ok, "C:\\..."},
        {"dot component removed", "C:\\T\\.\\x", ok, "C:\\T\\x"},
        {"parent resolved as text", "a\\..\\b", ok, "C:\\DOS\\b"},
        {"a run of separators is one", "a//b\\\\/c", ok, "C:\\DOS\\a/b\\c"},
        {"a run of separators at the root is one", "\\/a", ok, "C:\\a"},
        {"a network path keeps its two", "\\\\srv\\\\x", ok, "\\\\srv\\x"},
        {"a run of separators at the end is one", "C:\\T\\\\", ok, "C:\\T\\"},
        {"trailing dot dot", "C:\\T\\S\\..", ok, "C:\\T\\"},
        {"above the root", "C:\\..\\x", bad, ""},
        {"wildcards in the last component", "*.html", ok, "C:\\DOS\\*.html"},
        {"wildcard before the last component", "d*\\x", bad, ""},
        {"control byte", "a\tb", bad, ""},
        {"DEL", "a\x7f", bad, ""},
        {"quote", "a\"b", bad, ""},
        {"less than", "a<b", bad, ""},
        {"greater than", "a>b", bad, ""},
        {"bar", "a|b", bad, ""},
        {"colon", "LPT1:", bad, ""},
        {"component of 255 bytes", "\\" + std::string(255, 'x'), ok,
         "C:\\" + std::string(255, 'x')},
        {"component of 256 bytes", "\\" + std::string(256, 'x'), bad, ""},
    };
    expect_rows(rows, with_long_names());
}

TEST(Normalise, LongNamesReach259BytesAndALongCurrentDirectory) {
    SimMachine machine(with_long_names());
    // C:\, components of 127 and 126 bytes with their separators, then one more: 259.
    std::string path = "C:\\" + std::string(127, 'a') + "\\" + std::string(126, 'b') + "\\";
    // 3 + 127 + 1 + 126 + 1 = 258. If this sum were off, the two checks below would test other
    // lengths than 259 and 260.
    ASSERT_EQ(path.size(), 258u);
    EXPECT_EQ(normalise(machine, path + "x").condition, ok);
    // One byte more makes 260, which is refused, although each component is well below 255 bytes.
    EXPECT_EQ(normalise(machine, path + "xy").condition, bad);
    Outcome last = normalise(machine, path + "x");
    // The position is counted from 0, so the single x after 258 bytes stands at 258.
    EXPECT_EQ(last.last_component, path.size());

    // The current directory may be longer than DOS's 63 bytes.
    std::string directory = std::string(200, 'D');
    // The expected text is 3 + 200 + 1 + 1 = 205 bytes, within the limit, so the directory's
    // length alone is being tried.
    machine.files.add_directory("C:\\" + directory);
    machine.files.set_current_directory('C', directory);
    EXPECT_EQ(normalise(machine, "x").text, "C:\\" + directory + "\\x");
    machine.files.set_current_directory('C', std::string(257, 'D'));
    EXPECT_EQ(normalise(machine, "x").condition, unavailable);
}

TEST(Normalise, LastComponentPosition) {
    SimMachine machine;
    drive_c_in_dos(machine);
    EXPECT_EQ(normalise(machine, "C:\\TEMP\\X.TXT").last_component, 8u);
    EXPECT_EQ(normalise(machine, "C:\\TEMP\\").last_component, 8u);
    EXPECT_EQ(normalise(machine, "C:/A/B").last_component, 5u);
    EXPECT_EQ(normalise(machine, "").last_component, 7u);
}

// The limit for DOS names is 129 characters. The cases below would each fit once cut or resolved,
// or are one past the limit, and they pin the order: test the length first, then drop or resolve.
TEST(Normalise, LengthLimitIsCheckedAsEachCharacterIsAdded) {
    SimMachine machine;
    // C:\ and 14 components of 8 characters and a separator: 3 + 126 = 129.
    std::string path = "C:\\";
    for (int i = 0; i < 14; ++i) path += "ABCDEFGH\\";
    ASSERT_EQ(path.size(), 129u);
    EXPECT_EQ(normalise(machine, path).condition, ok);
    EXPECT_EQ(normalise(machine, path + "X").condition, bad);
    // Extension characters are dropped only after the test: 129 + 1 is refused.
    std::string near = path.substr(0, 124) + "A.BCD";
    ASSERT_EQ(near.size(), 129u);
    EXPECT_EQ(normalise(machine, near).condition, ok);
    // The E would be a fourth extension character and would be dropped, leaving 129, yet it is
    // refused as the 130th. Cutting before the length test would make this pass.
    EXPECT_EQ(normalise(machine, near + "E").condition, bad);
    // The dot put in front of a ninth name character counts.
    std::string ninth = path.substr(0, 120) + "ABCDEFGH";
    ASSERT_EQ(ninth.size(), 128u);
    EXPECT_EQ(normalise(machine, ninth + "I").condition, bad);
    // "." resolved after the test, too.
    EXPECT_EQ(normalise(machine, path + ".").condition, bad);
}

TEST(Normalise, CurrentDirectoryAskedOnEveryCall) {
    SimMachine machine;
    drive_c_in_dos(machine);
    EXPECT_EQ(normalise(machine, "X").text, "C:\\DOS\\X");
    // The same machine is used on purpose: a directory remembered from the first call would still
    // give C:\DOS\X below.
    machine.files.set_current_directory('C', "OTHER\\SUB");
    EXPECT_EQ(normalise(machine, "X").text, "C:\\OTHER\\SUB\\X");
    // A path from the root takes the drive but ignores the directory just set.
    EXPECT_EQ(normalise(machine, "\\X").text, "C:\\X");
}

TEST(Normalise, CurrentDirectoryWholeOrNotAtAll) {
    // Hides the Row at the top of the file. The first directory is seven parts of nine characters
    // less nothing for the last: 6 * 9 + 9 = 63, which leaves room for the ending zero in 64
    // bytes. The second has 8 * 8 + 7 = 71 characters, so no end falls within 64 bytes.
    struct Row {
        const char* name;
        std::string directory;
        std::uint8_t condition;
    } rows[] = {
        {"63 characters and the end",
         "D0000000\\D0000001\\D0000002\\D0000003\\D0000004\\"
         "D0000005\\D000006.A",
         ok},
        {"64 bytes without an end: unreadable, never cut",
         "D0000000\\D0000001\\D0000002\\D0000003\\D0000004\\D0000005\\D0000006\\D0000007",
         unavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine;
        machine.files.full_directory_replies = true;
        machine.files.set_current_directory('C', row.directory);
        Outcome got = normalise(machine, "FILELIST");
        EXPECT_EQ(got.condition, row.condition);
        // The text is compared for the readable directory; a refused one has been turned into ""
        // by normalise().
        if (row.condition == ok) { EXPECT_EQ(got.text, "C:\\" + row.directory + "\\FILELIST"); }
    }
}

TEST(Normalise, DriveFailures) {
    // Names the service that is made to fail and what the specification must then report. The last
    // two rows expect success although a failure is armed, which shows that those specifications
    // do not use the service at all.
    struct Row {
        const char* name;
        sim::Service service;
        Status failure;
        std::string specification;
        std::uint8_t condition;
    } rows[] = {
        {"current drive not ready", sim::Service::current_drive, sim::critical(0x02), "X",
         condition::disk_not_ready},
        {"free space refused", sim::Service::disk_free_space, sim::dos_failure(0x0F), "X",
         unavailable},
        {"free space: no diskette", sim::Service::disk_free_space, sim::critical(0x02), "A:X",
         condition::disk_not_ready},
        {"current directory cannot be read", sim::Service::current_directory,
         sim::dos_failure(0x0F), "X", unavailable},
        {"network path asks nothing", sim::Service::disk_free_space, sim::dos_failure(0x0F),
         "\\\\S\\X", ok},
        {"absolute path asks no directory", sim::Service::current_directory, sim::dos_failure(0x0F),
         "C:\\X", ok},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimMachine machine;
        // The failure is armed for the first call of the service. A specification that does not
        // call it leaves the failure unused.
        machine.fail(row.service, 1, row.failure);
        EXPECT_EQ(normalise(machine, row.specification).condition, row.condition);
    }
}

} // namespace
} // namespace tidyrun
