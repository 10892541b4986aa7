// A whole deletion run on the simulated PC over a folder and a FILELIST made of the input.
//
// The input (bytes past its end read as 0):
//   flags      bit 0: the current directory is C:\ (else C:\WORK); bit 1: the list file is
//              read-only; bit 2: the report goes to the console (else it is redirected);
//              bit 3: DOS 2.10 (else 6.22); bits 4 to 7 all set: the list file is hidden
//   count      files to create, low three bits
//   per file   attributes (read-only, hidden, system, directory, archive), a length (low
//              five bits) and that many bytes of a path relative to the current directory,
//              or from the root when it begins with a separator; each component is shaped
//              into an 8.3 name, at most three are taken, a name already taken is passed over
//   the rest   the bytes of FILELIST, in the current directory
//
// Invariants: the run ends with exit code 0, 1 or 255, and 1 exactly when the list file is
// hidden (then with its two lines and nothing deleted); the list file is never deleted nor
// handed to delete; no read-only, hidden or system file and no directory is deleted; every
// file deleted is matched by some entry (the prefix and the entry normalised, the names of
// its directory matched under DOS's wildcards), and by the search it was deleted in; the
// searches are those of the entries, in order, each once; each "Deleted:  " line names the
// entry of its search, which found at least one file, had no deletion refused and left no
// file that it matched; a run ending with 0 closes on the count of those lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.hpp"
#include "fuzz/check.hpp"
#include "fuzz/list_reader.hpp"
#include "fuzz/recording_machine.hpp"
#include "platform/hosted/dos_names.hpp"
#include "platform/sim/sim_machine.hpp"
#include "support/normalise.hpp"

namespace {

using tidyrun::fuzz::escaped;
using tidyrun::fuzz::FileEvent;
namespace attribute = tidyrun::attribute;
namespace dos_names = tidyrun::dos_names;

constexpr std::uint8_t never_deleted =
    attribute::read_only | attribute::hidden | attribute::system | attribute::directory;
constexpr std::size_t longest_joined = 32767;

/// Reads the input front to back; past its end every byte is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string_view bytes(std::size_t count) {
        std::size_t start = std::min(at_, size_);
        at_ = std::min(size_, start + count);
        return std::string_view(reinterpret_cast<const char*>(data_) + start, at_ - start);
    }
    std::string_view rest() { return bytes(size_); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

/// One component of an input path as an 8.3 name: upper case, characters DOS does not allow
/// in names made '_', the name cut to 8 and the extension (after the first dot) to 3.
std::string shaped(std::string_view raw) {
    std::string name, extension;
    bool after_dot = false;
    for (char c : raw) {
        if (c == '.') {
            after_dot = true;
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 0x20);
        if (!dos_names::is_allowed_character(byte)) byte = '_';
        std::string& field = after_dot ? extension : name;
        if (field.size() < (after_dot ? 3u : 8u)) field.push_back(static_cast<char>(byte));
    }
    if (name.empty()) name = "_";
    return extension.empty() ? name : name + "." + extension;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (tidyrun::is_separator(static_cast<std::uint8_t>(c))) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

/// A folder's name as DOS reads it in a path: its trailing dots and blanks dropped, unless
/// it is made of nothing else.
std::string folder_name(std::string part) {
    if (part.find_first_not_of(". ") != std::string::npos)
        part.erase(part.find_last_not_of(". ") + 1);
    return part;
}

/// A path's components, each folder read as DOS reads it.
std::vector<std::string> read_components(std::string_view path) {
    std::vector<std::string> parts = components(path);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parts[i] = folder_name(parts[i]);
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path = "C:";
    for (std::size_t i = 0; i < count; ++i) path += "\\" + parts[i];
    return path;
}

/// A file or directory of the folder, as created: its full path C:\...\NAME.EXT.
struct Entry {
    std::string path;
    std::uint8_t attributes;
    bool list_file = false;
};

struct World {
    bool root_is_current = false;
    bool console = false;
    bool list_hidden = false;
    tidyrun::DosVersion version{6, 22};
    std::vector<Entry> entries;
    std::string list_path;
    std::string list_contents;

    const Entry* find(const std::string& path) const {
        for (const Entry& entry : entries)
            if (entry.path == path) return &entry;
        return nullptr;
    }
};

World decode(Input& input) {
    World world;
    std::uint8_t flags = input.byte();
    world.root_is_current = flags & 0x01;
    world.console = flags & 0x04;
    if (flags & 0x08) world.version = {2, 10};
    world.list_hidden = (flags & 0xF0) == 0xF0;
    std::vector<std::string> current;
    if (!world.root_is_current) current.push_back("WORK");
    world.entries.push_back({"C:\\WORK", attribute::directory});
    world.list_path = joined(current, current.size()) + "\\FILELIST";
    std::uint8_t list_attributes = static_cast<std::uint8_t>(
        (flags & 0x02 ? attribute::read_only : 0) | (world.list_hidden ? attribute::hidden : 0));
    world.entries.push_back({world.list_path, list_attributes, true});

    unsigned count = input.byte() & 0x07;
    for (unsigned i = 0; i < count; ++i) {
        auto attributes = static_cast<std::uint8_t>(input.byte() & 0x37);
        std::string_view raw = input.bytes(input.byte() & 0x1F);
        std::vector<std::string> parts =
            (!raw.empty() && tidyrun::is_separator(static_cast<std::uint8_t>(raw[0])))
                ? std::vector<std::string>{}
                : current;
        std::size_t base = parts.size();
        for (const std::string& part : components(raw))
            if (parts.size() < base + 3) parts.push_back(shaped(part));
        if (parts.size() == base) continue;
        // Directories on the way are made as needed; a file on the way, or a name already
        // there, passes the path over.
        bool usable = true;
        for (std::size_t depth = 1; depth < parts.size() && usable; ++depth) {
            const Entry* on_the_way = world.find(joined(parts, depth));
            usable = on_the_way == nullptr || (on_the_way->attributes & attribute::directory);
        }
        std::string path = joined(parts, parts.size());
        if (!usable || world.find(path) != nullptr) continue;
        for (std::size_t depth = 1; depth < parts.size(); ++depth)
            if (world.find(joined(parts, depth)) == nullptr)
                world.entries.push_back({joined(parts, depth), attribute::directory});
        world.entries.push_back({path, attributes});
    }
    world.list_contents = std::string(input.rest());
    return world;
}

void set_up(tidyrun::sim::SimMachine& machine, const World& world) {
    machine.files.set_current_directory('C', world.root_is_current ? "" : "WORK");
    for (const Entry& entry : world.entries) {
        if (entry.attributes & attribute::directory)
            machine.files.add_directory(
                entry.path, static_cast<std::uint8_t>(entry.attributes & ~attribute::directory));
        else
            machine.files.add_file(entry.path, entry.list_file ? world.list_contents : "",
                                   entry.attributes);
    }
}

tidyrun::sim::SimMachine::Config config_of(const World& world) {
    tidyrun::sim::SimMachine::Config config;
    config.stdout_console = world.console;
    config.version = world.version;
    return config;
}

/// Whether the normalised specification can name the file at path: the same directory,
/// component by component as DOS reads names into its fields, and the name matched by the
/// last component under DOS's wildcards.
/// A path as DOS's names take it: two leading separators on the current drive (C:), as
/// DOSBox does.
std::string on_drive(std::string_view path) {
    if (path.size() > 2 && tidyrun::is_separator(static_cast<std::uint8_t>(path[0])) &&
        tidyrun::is_separator(static_cast<std::uint8_t>(path[1])))
        return "C:" + std::string(path.substr(1));
    return std::string(path);
}

bool could_match(std::string_view given, const std::string& path) {
    std::string taken = on_drive(given);
    std::string_view specification = taken;
    if (specification.size() < 2 || specification.substr(0, 2) != "C:") return false;
    std::size_t last = specification.find_last_of("\\/");
    if (last == std::string_view::npos) return false;
    std::string_view pattern = specification.substr(last + 1);
    std::vector<std::string> directory = components(specification.substr(2, last - 2));
    for (std::string& folder : directory) folder = folder_name(folder);
    std::vector<std::string> file = components(std::string_view(path).substr(2));
    if (file.empty() || file.size() != directory.size() + 1) return false;
    for (std::size_t i = 0; i < directory.size(); ++i)
        if (dos_names::name_fields(directory[i]) != dos_names::name_fields(file[i])) return false;
    return dos_names::matches(pattern, file.back());
}

/// The same path, whatever its separators: the directory searched by its components, each
/// folder read as DOS reads it.
bool same_path(std::string_view given_a, std::string_view given_b) {
    std::string a = on_drive(given_a);
    std::string b = on_drive(given_b);
    return a.substr(0, 2) == b.substr(0, 2) && read_components(std::string_view(a).substr(2)) ==
                                                   read_components(std::string_view(b).substr(2));
}

/// The searches the run must make: one per entry whose joined specification normalises.
struct Expected {
    std::vector<std::string> entries;        ///< the entry of each search
    std::vector<std::string> specifications; ///< what each search is given
};

Expected expected_searches(const World& world) {
    // The reader's machine normalises too, from the run's current directory.
    tidyrun::fuzz::ListReader reader(world.list_contents);
    tidyrun::fuzz::ListItems items = tidyrun::fuzz::list_items(reader, world.list_contents);
    tidyrun::sim::SimMachine& machine = reader.machine;
    machine.files.set_current_directory('C', world.root_is_current ? "" : "WORK");
    Expected expected;
    for (const std::string& entry : items.entries) {
        std::string specification = items.prefix + entry;
        if (specification.size() > longest_joined) continue;
        tidyrun::NormalisedSpecification normalised;
        auto bytes = std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(specification.data()), specification.size());
        if (!tidyrun::normalise_specification(machine, tidyrun::Host(machine), bytes, normalised))
            continue;
        expected.entries.push_back(entry);
        expected.specifications.emplace_back(normalised.text, normalised.length);
    }
    return expected;
}

/// An entry as a report line shows it in redirected mode after "Deleted:  ": on a line of
/// its own when it is too long for the rest of the line, each CR and LF a line end.
std::string report_text(const std::string& entry) {
    std::string text = entry.size() > 70 ? "\r\n" : "";
    for (char c : entry) {
        if (c == '\r' || c == '\n')
            text += "\r\n";
        else
            text.push_back(c);
    }
    return text + "\r\n";
}

std::string describe(const World& world) {
    std::string text = "folder:";
    for (const Entry& entry : world.entries)
        text += "\n  " + escaped(entry.path) + " attributes " + std::to_string(entry.attributes);
    return text + "\nFILELIST: '" + escaped(world.list_contents) + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    World world = decode(input);

    tidyrun::sim::SimMachine machine(config_of(world));
    set_up(machine, world);
    tidyrun::fuzz::RecordingMachine recorder(machine);
    std::optional<int> exit_code;
    try {
        tidyrun::run_program(recorder);
    } catch (const tidyrun::sim::SimExit& exit) { exit_code = exit.code; }
    const std::string& report = machine.output;
    std::string about = describe(world) + "\nreport: '" + escaped(report) + "'";

    FUZZ_CHECK(exit_code.has_value(), about);
    FUZZ_CHECK(*exit_code == 0 || *exit_code == 1 || *exit_code == 255,
               "exit code " + std::to_string(*exit_code) + "\n" + about);
    FUZZ_CHECK((*exit_code == 1) == world.list_hidden,
               "exit code " + std::to_string(*exit_code) + "\n" + about);
    FUZZ_CHECK(machine.files.exists(world.list_path), "the list file was deleted\n" + about);

    // What the run deleted, against what it may delete.
    Expected expected = expected_searches(world);
    for (const Entry& entry : world.entries) {
        if (entry.list_file || machine.files.exists(entry.path)) continue;
        std::string deleted = "deleted " + escaped(entry.path) + "\n" + about;
        FUZZ_CHECK((entry.attributes & never_deleted) == 0, deleted);
        bool matched = false;
        for (const std::string& specification : expected.specifications)
            matched = matched || could_match(specification, entry.path);
        FUZZ_CHECK(matched, "no entry matches what was " + deleted);
    }
    if (*exit_code == 1) {
        FUZZ_CHECK(world.console ||
                       report == "ERROR - 'FILELIST' not found.\r\nRun GATHRON to create it.\r\n",
                   about);
        return 0;
    }

    // The searches: the presence query's for the list file, then one per entry in order.
    const auto& events = recorder.events;
    FUZZ_CHECK(!events.empty() && events[0].kind == FileEvent::Kind::find_first && events[0].ok &&
                   same_path(events[0].path, world.list_path),
               about);
    std::vector<std::size_t> searches; // the event index of each entry's search
    for (std::size_t i = 1; i < events.size(); ++i)
        if (events[i].kind == FileEvent::Kind::find_first) searches.push_back(i);
    FUZZ_CHECK(searches.size() <= expected.specifications.size(),
               std::to_string(searches.size()) + " searches for " +
                   std::to_string(expected.specifications.size()) + " entries\n" + about);
    if (*exit_code == 0)
        FUZZ_CHECK(searches.size() == expected.specifications.size(),
                   std::to_string(searches.size()) + " searches for " +
                       std::to_string(expected.specifications.size()) + " entries\n" + about);
    for (std::size_t k = 0; k < searches.size(); ++k)
        FUZZ_CHECK(events[searches[k]].path == expected.specifications[k],
                   "search " + std::to_string(k) + " for '" + escaped(events[searches[k]].path) +
                       "', expected '" + escaped(expected.specifications[k]) + "'\n" + about);

    // Each deletion belongs to the search before it and deletes a file that search matched,
    // never the list file.
    std::size_t current = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        const FileEvent& event = events[i];
        if (event.kind == FileEvent::Kind::find_first) current = i;
        if (event.kind != FileEvent::Kind::delete_file) continue;
        std::string where = "delete of '" + escaped(event.path) + "'\n" + about;
        FUZZ_CHECK(current != 0, where);
        FUZZ_CHECK(!same_path(event.path, world.list_path),
                   "the list file was handed to delete: " + where);
        if (event.ok) {
            bool found = false;
            for (const Entry& entry : world.entries)
                if (same_path(event.path, entry.path))
                    found = could_match(events[current].path, entry.path);
            FUZZ_CHECK(found, "its search '" + escaped(events[current].path) +
                                  "' does not match the " + where);
        }
    }
    if (world.console) return 0;

    // Each "Deleted:  " line: the entry of its search, which deleted every file it matched
    // and refused none. The text cannot stand in an entry that reached a search (its colon
    // would fail the normalisation), so it marks those lines only.
    const std::string marker = "Deleted:  ";
    std::size_t lines = 0;
    std::vector<bool> gone_before(world.entries.size(), false);
    std::size_t replayed = 1; // events before this one have been applied to gone_before
    for (std::size_t at = report.find(marker); at != std::string::npos;
         at = report.find(marker, at + 1)) {
        ++lines;
        std::string where = "line at " + std::to_string(at) + "\n" + about;
        std::size_t k = searches.size();
        while (k > 0 && events[searches[k - 1]].report_offset > at) --k;
        FUZZ_CHECK(k > 0, "a line before any search: " + where);
        std::size_t search = searches[k - 1];
        std::size_t end = k < searches.size() ? searches[k] : events.size();
        FUZZ_CHECK(events[search].ok, "its search found nothing: " + where);
        FUZZ_CHECK(
            report.substr(at + marker.size()).starts_with(report_text(expected.entries[k - 1])),
            "the line does not name its entry '" + escaped(expected.entries[k - 1]) +
                "': " + where);
        // The files gone before this search began.
        for (; replayed < search; ++replayed) {
            const FileEvent& event = events[replayed];
            if (event.kind != FileEvent::Kind::delete_file || !event.ok) continue;
            for (std::size_t e = 0; e < world.entries.size(); ++e)
                if (same_path(event.path, world.entries[e].path)) gone_before[e] = true;
        }
        std::vector<bool> deleted_here(world.entries.size(), false);
        unsigned deletions = 0;
        for (std::size_t i = search + 1; i < end; ++i) {
            if (events[i].kind != FileEvent::Kind::delete_file) continue;
            FUZZ_CHECK(events[i].ok, "its search had a deletion refused: '" +
                                         escaped(events[i].path) + "' " + where);
            ++deletions;
            for (std::size_t e = 0; e < world.entries.size(); ++e)
                if (same_path(events[i].path, world.entries[e].path)) deleted_here[e] = true;
        }
        FUZZ_CHECK(deletions > 0, "its search deleted nothing: " + where);
        for (std::size_t e = 0; e < world.entries.size(); ++e) {
            const Entry& entry = world.entries[e];
            bool visible = (entry.attributes &
                            (attribute::hidden | attribute::system | attribute::directory)) == 0;
            if (gone_before[e] || !visible || !could_match(events[search].path, entry.path))
                continue;
            FUZZ_CHECK(deleted_here[e],
                       "its search left '" + escaped(entry.path) + "' that it matched: " + where);
        }
    }
    if (*exit_code == 0) {
        std::string summary = " " + std::to_string(lines) + "  files deleted.\r\n";
        FUZZ_CHECK(report.ends_with(summary),
                   "the run ends without '" + escaped(summary) + "'\n" + about);
    }
    return 0;
}
