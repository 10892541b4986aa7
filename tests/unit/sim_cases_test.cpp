// The end-to-end cases that name "sim" among their machines, run on the simulated PC as DOS
// runs them: C:\ is the case's folder, FILELIST is in it and standard output goes to a
// file. The same folders run on Linux (tests/e2e/run_case.py) and under DOSBox
// (tests/dos/run_cases.py), so one case shows the three give the same report, exit code
// and files left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/json_reader.hpp"
#include "tests/unit/sim_run.hpp"

namespace tidyrun {
namespace {

using test::json::Value;
using Names = std::vector<std::string>;

// Never returns: the exception unwinds to one of the two catch blocks in the test, where it is
// reported as a failure of that case alone and the loop goes on to the next.
[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error(why);
}

// Gives a reference into value, so it lasts only as long as the Value it came from. what names the
// field in the message of a failed check.
const std::string& text(const Value& value, const char* what) {
    if (value.kind != Value::Kind::string) refuse(std::string(what) + " is not a string");
    return value.string;
}

long long integer(const Value& value, const char* what) {
    if (value.kind != Value::Kind::integer) refuse(std::string(what) + " is not an integer");
    return value.integer;
}

// Copies the strings out. An item of another kind refuses the whole list, with the list's name in
// the message.
Names texts(const Value& value, const char* what) {
    if (value.kind != Value::Kind::array) refuse(std::string(what) + " is not an array");
    Names out;
    for (const Value& item : value.array) out.push_back(text(item, what));
    return out;
}

/// The bytes the other runners write for a case's text: each character, below 100h, as one
/// byte.
std::string bytes_of(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
        } else if ((lead & 0xFE) == 0xC2 && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // Masking with FEh lets only C2h and C3h through as lead bytes, which covers U+0080 to
            // U+00FF. Example: C3h A9h gives (3 << 6) | 29h = E9h. The ++i steps over the second
            // byte, so the loop does not meet it again as a lead.
            out.push_back(static_cast<char>(((lead & 0x03) << 6) | (utf8[++i] & 0x3F)));
        } else {
            refuse("a character beyond U+00FF, which is no single byte");
        }
    }
    return out;
}

/// A case, or one of its variants with its fields taking the place of the case's own.
struct CaseRun {
    // The folder's name, followed for a variant by a dot and the variant's own name. It is used as
    // the trace of each run.
    std::string name;
    Value fields;
};

// A case without variants gives one run with its fields as read. Otherwise each variant gives one
// run, and the bare case is not run by itself. Errors in the JSON or in a variant's name are
// thrown to the caller.
std::vector<CaseRun> runs_in(const std::filesystem::path& folder) {
    std::ifstream file(folder / "case.json", std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    Value c = test::json::parse(contents.str());
    std::string name = folder.filename().string();
    const Value* listed = c.find("variants");
    if (listed == nullptr || listed->array.empty()) return {{name, c}};
    // Copied because listed points into c.object, which the next statement changes.
    const std::vector<Value> variants = listed->array;
    std::erase_if(c.object, [](const auto& member) { return member.first == "variants"; });
    std::vector<CaseRun> runs;
    for (const Value& variant : variants) {
        Value merged = c;
        for (const auto& [key, value] : variant.object) {
            // The old field is removed before the new one is appended, so a key given by the
            // variant is found once, with the variant's value. The replacement is whole: a
            // variant's "files" does not merge with the case's "files".
            std::erase_if(merged.object, [&](const auto& member) { return member.first == key; });
            merged.object.emplace_back(key, value);
        }
        const Value* variant_name = variant.find("name");
        if (variant_name == nullptr) refuse("a variant without a name");
        runs.push_back({name + "." + text(*variant_name, "a variant's name"), merged});
    }
    return runs;
}

// Opt-in: a case that says nothing about machines is left out here.
bool names_the_sim(const Value& c) {
    const Value* machines = c.find("machines");
    if (machines == nullptr) return false; // linux and dos by default
    Names names = texts(*machines, "machines");
    return std::find(names.begin(), names.end(), "sim") != names.end();
}

// Takes '/'-separated paths relative to the case folder, with an optional trailing '/' for a
// directory. "SUB/A.TXT" is checked as "SUB" and then "A.TXT". Lower case, an empty part as in
// "A//B", a leading '/', a drive colon and the empty path are all turned down.
bool is_dos_path(std::string path) {
    // Static so that the pattern is compiled once and not for each path.
    static const std::regex dos_name(
        "[A-Z0-9_$~!#%&'(){}^@`-]{1,8}(\\.[A-Z0-9_$~!#%&'(){}^@`-]{1,3})?");
    if (!path.empty() && path.back() == '/') path.pop_back();
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (!std::regex_match(part, dos_name)) return false;
    return !path.empty();
}

// Example: "SUB/" becomes "C:\SUB", without the trailing separator. It does no checking;
// check_honoured has to pass the path first.
std::string dos_path(std::string path) {
    if (!path.empty() && path.back() == '/') path.pop_back();
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:\\" + path;
}

/// Fails with the reason when the case holds something the simulated PC cannot honour.
void check_honoured(const Value& c) {
    for (const auto& [key, value] : c.object) {
        if (key == "setup") refuse("shell set-up on the host");
        if (key == "outside") refuse("files outside the case folder");
        if (key == "env") refuse("environment variables of the hosted program");
        if (key == "output") refuse("the hosted program's own output");
        // An empty "args" list asks for nothing and is let through, as is "stdout" when it says
        // "file".
        if (key == "args" && !texts(value, "args").empty())
            refuse("arguments: the simulated PC's command tail stays empty");
        if (key == "stdout" && text(value, "stdout") != "file")
            refuse("standard output to " + value.string + ": only a file is read back");
        // Unknown fields are refused, not ignored. Otherwise a case relying on a new field would
        // run without it and could pass while testing something else. A field that gains support
        // here must be added to this list.
        static const Names known = {"about",     "name",       "machines",  "files",
                                    "list",      "list_bytes", "cwd",       "report_lines",
                                    "exit_code", "left",       "read_only", "stderr_lines",
                                    "args",      "stdout"};
        if (std::find(known.begin(), known.end(), key) == known.end())
            refuse("a field the simulated PC does not know: " + key);
    }
    // run_on_sim dereferences the results of looking up these two fields without a check, so their
    // presence must be settled here.
    if (c.find("report_lines") == nullptr) refuse("the case states nothing about the report");
    if (c.find("exit_code") == nullptr) refuse("the case gives no exit code");
    Names paths;
    if (const Value* files = c.find("files"))
        for (const auto& [path, contents] : files->object) paths.push_back(path);
    for (const char* key : {"left", "read_only"})
        if (const Value* more = c.find(key)) {
            Names names = texts(*more, key);
            paths.insert(paths.end(), names.begin(), names.end());
        }
    if (const Value* cwd = c.find("cwd")) paths.push_back(text(*cwd, "cwd"));
    // Every path the case mentions goes through this check, whether it is to be created, expected
    // afterwards, protected or made current. stage relies on it, as it calls back() on each path
    // of "files" and so needs it not to be empty.
    for (const std::string& path : paths)
        if (!is_dos_path(path)) refuse("a name that is not 8.3 upper case: " + path);
    for (const char* key : {"list", "list_bytes", "report_lines"}) {
        const Value* field = c.find(key);
        // The field may be one string, as "list_bytes" is, or an array of lines. Both are reduced
        // to one text before the placeholders are looked for.
        std::string all = field == nullptr ? "" : field->string;
        if (field != nullptr && field->kind == Value::Kind::array)
            for (const std::string& line : texts(*field, key)) all += line;
        if (all.find("%OUTSIDE%") != std::string::npos || all.find("%FOLDER%") != std::string::npos)
            refuse(std::string("a host path in ") + key);
    }
}

/// The case's folder on drive C:, FILELIST included, made in name order as the DOS runs
/// stage it; read_only files get the read-only attribute.
void stage(sim::SimMachine& machine, const Value& c) {
    Names read_only;
    if (const Value* paths = c.find("read_only")) read_only = texts(*paths, "read_only");
    std::vector<std::pair<std::string, const Value*>> files;
    if (const Value* all = c.find("files"))
        for (const auto& [path, contents] : all->object) files.emplace_back(path, &contents);
    // A directory's name is a prefix of the paths beneath it and so sorts first: "SUB/" is added
    // before "SUB/A.TXT".
    std::sort(files.begin(), files.end());
    for (const auto& [path, contents] : files) {
        bool is_read_only = std::find(read_only.begin(), read_only.end(), path) != read_only.end();
        // A directory is written either with a trailing '/' or with null as its contents.
        if (path.back() == '/' || contents->kind == Value::Kind::null) {
            if (is_read_only) refuse("a read-only directory: " + path);
            machine.files.add_directory(dos_path(path));
        } else {
            machine.files.add_file(dos_path(path), bytes_of(text(*contents, "a file's contents")),
                                   is_read_only ? attribute::read_only : 0);
        }
        // Each staged path is struck off, so whatever remains after the loop matched no entry of
        // "files". A misspelt name is thus reported instead of leaving its file writable
        // unnoticed.
        std::erase(read_only, path);
    }
    if (!read_only.empty()) refuse("read_only names a path that files does not: " + read_only[0]);
    // "list_bytes" wins when both fields are given and is written as it stands, which allows odd
    // or missing line ends. "list" gets CR LF after every line, the last included. With neither
    // field, no FILELIST is added here.
    if (const Value* bytes = c.find("list_bytes")) {
        machine.files.add_file("C:\\FILELIST", bytes_of(text(*bytes, "list_bytes")));
    } else if (const Value* list = c.find("list")) {
        std::string data;
        for (const std::string& line : texts(*list, "list")) data += bytes_of(line) + "\r\n";
        machine.files.add_file("C:\\FILELIST", data);
    }
    // dos_path puts "C:\" in front and substr(3) takes those three characters off again, so
    // "SUB/DEEP" is passed as "SUB\DEEP".
    if (const Value* cwd = c.find("cwd"))
        machine.files.set_current_directory('C', dos_path(text(*cwd, "cwd")).substr(3));
}

/// Every entry under a directory of drive C:, '/'-separated, directories with a trailing
/// '/', sorted.
Names listing(const sim::SimFiles& files,
              const std::string& directory = "C:", const std::string& prefix = "") {
    Names out;
    for (const std::string& name : files.names_in(directory)) {
        std::string path = directory + "\\" + name;
        if (files.exists(path + "\\")) { // a directory: a path through it resolves
            out.push_back(prefix + name + "/");
            Names inner = listing(files, path, prefix + name + "/");
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(prefix + name);
        }
    }
    // Sorted again at every level, so the outermost result is in plain string order over whole
    // paths. The caller sorts the expected names the same way, which makes the two lists
    // comparable.
    std::sort(out.begin(), out.end());
    return out;
}

bool is_upper_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

/// Whether got is expected, "????:????" in it matching an error report's address.
bool report_matches(const std::string& got, const std::string& expected) {
    const std::string address = "????:????";
    std::size_t g = 0;
    // e and g walk the two texts separately but advance by equal amounts. A placeholder consumes
    // nine characters of each: "1A2B:0F3C" fits, while lower-case digits or a colon elsewhere do
    // not.
    for (std::size_t e = 0; e < expected.size();) {
        if (expected.compare(e, address.size(), address) == 0) {
            // g never passes got.size(), so the subtraction cannot wrap, and a report that ends
            // inside an address fails before it is indexed.
            if (got.size() - g < address.size()) return false;
            for (std::size_t i = 0; i < address.size(); ++i)
                if (i == 4 ? got[g + i] != ':' : !is_upper_hex(got[g + i])) return false;
            g += address.size();
            e += address.size();
        } else {
            if (g == got.size() || got[g++] != expected[e++]) return false;
        }
    }
    // The expected text is used up here; any output left over is a mismatch too.
    return g == got.size();
}

// The order matters: the case is checked before anything is staged, and the listing is taken after
// staging but before the run, because the run may change the files.
void run_on_sim(const Value& c) {
    check_honoured(c);
    sim::SimMachine machine(test::redirected());
    stage(machine, c);
    Names before = listing(machine.files);
    long long exit_code = integer(*c.find("exit_code"), "exit_code");

    EXPECT_EQ(test::run_whole_program(machine), exit_code);
    std::string expected;
    for (const std::string& line : texts(*c.find("report_lines"), "report_lines"))
        expected += bytes_of(line) + "\r\n";
    EXPECT_TRUE(report_matches(machine.output, expected))
        << "report differs:\n  got      " << testing::PrintToString(machine.output)
        << "\n  expected " << testing::PrintToString(expected);
    // A case without "left" states that the run leaves the files as they were. When "left" is
    // given, it must name every entry that remains, FILELIST and directories included.
    Names left = before;
    if (const Value* given = c.find("left")) {
        left = texts(*given, "left");
        std::sort(left.begin(), left.end());
    }
    EXPECT_EQ(listing(machine.files), left) << "the files left";
}

TEST(SimCases, RunAsOnDos) {
    const std::filesystem::path cases = TIDYRUN_CASES_DIR;
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(cases))
        if (std::filesystem::exists(entry.path() / "case.json")) folders.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the runs and their failures come in
    // the same order each time.
    std::sort(folders.begin(), folders.end());
    // Without this, a wrong cases directory would leave nothing to run and the test would pass.
    // The check on runs below does the same for the filter on machines.
    ASSERT_FALSE(folders.empty()) << "no case folders in " << cases;

    std::vector<CaseRun> runs;
    for (const std::filesystem::path& folder : folders) {
        // Caught for each folder, so one unreadable case is reported and the others still run.
        try {
            for (CaseRun& run : runs_in(folder))
                if (names_the_sim(run.fields)) runs.push_back(std::move(run));
        } catch (const std::exception& error) {
            ADD_FAILURE() << folder.filename().string() << ": " << error.what();
        }
    }
    EXPECT_FALSE(runs.empty()) << "no case in " << cases << " names \"sim\" among its machines";
    for (const CaseRun& run : runs) {
        SCOPED_TRACE(run.name);
        // A case that names "sim" but asks for something check_honoured or stage refuses counts as
        // a failure, not as a skip.
        try {
            run_on_sim(run.fields);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the simulated PC cannot run this case: " << error.what();
        }
    }
}

} // namespace
} // namespace tidyrun
