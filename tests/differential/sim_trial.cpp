// One run of the whole program on the simulated PC, on a folder on disk made drive C: (its
// files and folders, read-only where the owner may not write, dot files hidden).
//
// --dry-run and --run: a trial of the differential test, with the hosted conventions on,
// as the dry run or as the run. It prints the report, a line "--- left", then the paths
// left ('/'-separated, sorted), and exits with the program's exit code; standard error
// gets the diagnostics.
//
// --case: an end-to-end case (tests/e2e/run_case.py stages its folder), run as DOS runs
// it, with no hosted convention, in the folder CWD ('/'-separated, relative to C:\) if
// given. It prints as a trial does, directories in the paths left with a trailing '/'.
//
//   usage: sim_trial --dry-run FOLDER | --run FOLDER | --case FOLDER [CWD]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/unit/sim_run.hpp"

namespace {

using tidyrun::sim::SimMachine;
namespace fs = std::filesystem;

std::string dos_path(const fs::path& relative) {
    std::string path = "C:";
    for (const fs::path& part : relative) {
        path += '\\';
        path += part.string();
    }
    return path;
}

std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The folder as drive C:, folders before their files, each folder's names in byte order.
void stage(SimMachine& machine, const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(fs::relative(entry.path(), folder));
    std::sort(paths.begin(), paths.end());
    for (const fs::path& relative : paths) {
        fs::path full = folder / relative;
        if (fs::is_symlink(full)) continue; // the simulated PC has no links
        if (fs::is_directory(full)) {
            machine.files.add_directory(dos_path(relative));
            continue;
        }
        struct stat info {};
        bool read_only = ::stat(full.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
        // As the POSIX machine sees them: a dot file is hidden.
        bool hidden = relative.filename().string().starts_with('.');
        machine.files.add_file(
            dos_path(relative), contents_of(full),
            static_cast<std::uint8_t>((read_only ? tidyrun::attribute::read_only : 0) |
                                      (hidden ? tidyrun::attribute::hidden : 0)));
    }
}

void list_left(const tidyrun::sim::SimFiles& files, const std::string& directory,
               const std::string& prefix, bool mark_directories, std::vector<std::string>& out) {
    for (const std::string& name : files.names_in(directory)) {
        std::string path = directory + "\\" + name;
        bool is_directory = files.exists(path + "\\"); // a path through it resolves
        out.push_back(prefix + name + (is_directory && mark_directories ? "/" : ""));
        if (is_directory) list_left(files, path, prefix + name + "/", mark_directories, out);
    }
}

/// The configuration of a differential trial: the hosted conventions on, as the dry run or
/// as the run.
SimMachine::Config trial_config(bool dry_run) {
    SimMachine::Config config = tidyrun::test::redirected();
    config.diagnostics = true;
    config.standard_error_apart = true;
    config.long_names = true;
    config.dry_run = true;
    config.list_read_by_lines = true;
    config.byte_order_mark_skipped = true;
    config.utf16_lists = true;
    config.host_wildcards = true;
    config.case_rules = true;
    config.host_arguments = dry_run ? std::vector<std::string>{"-n"} : std::vector<std::string>{};
    return config;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    bool is_case = mode == "--case" && (argc == 3 || argc == 4);
    if (!is_case && ((mode != "--dry-run" && mode != "--run") || argc != 3)) {
        std::cerr << "usage: sim_trial --dry-run FOLDER | --run FOLDER | --case FOLDER [CWD]\n";
        return 2;
    }
    SimMachine machine(is_case ? tidyrun::test::redirected() : trial_config(mode == "--dry-run"));
    stage(machine, argv[2]);
    if (argc == 4) {
        std::string cwd = argv[3];
        std::replace(cwd.begin(), cwd.end(), '/', '\\');
        while (!cwd.empty() && cwd.back() == '\\') cwd.pop_back();
        machine.files.set_current_directory('C', cwd);
    }

    int code = tidyrun::test::run_whole_program(machine);
    std::vector<std::string> left;
    list_left(machine.files, "C:", "", is_case, left);
    std::sort(left.begin(), left.end());
    std::cout << machine.output << "\n--- left\n";
    for (const std::string& path : left) std::cout << path << "\n";
    for (const std::string& line : machine.diagnostics) std::cerr << line << "\n";
    return code;
}
