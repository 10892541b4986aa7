// Micro-benchmarks of the hot paths: list input on the simulated PC, specification
// normalisation, and lookups in a 100,000-name directory view and on the host file layer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_view.hpp"
#include "platform/posix/files.hpp"
#include "platform/sim/sim_machine.hpp"
#include "support/list_input.hpp"
#include "support/normalise.hpp"

namespace tidyrun {
namespace {

constexpr int view_size = 100'000;

std::string numbered(const char* format, int i) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

/// A FILELIST of the given number of exact names, with CR LF line ends (LF alone: as a
/// host's tools write it).
std::string list_of(int entries, const char* line_end = "\r\n") {
    std::string text = std::string("BIG\\") + line_end;
    for (int i = 0; i < entries; ++i) text += numbered("F%07d.TXT", i) + line_end;
    return text;
}

/// range(0) entries; range(1) 1: read by lines from an LF list, as on a host, else by
/// DOS's reader from a CR LF one.
void BM_ReadItem(benchmark::State& state) {
    const bool by_lines = state.range(1) != 0;
    const std::string contents =
        list_of(static_cast<int>(state.range(0)), by_lines ? "\n" : "\r\n");
    sim::SimMachine::Config config;
    config.list_read_by_lines = by_lines;
    std::int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim::SimMachine machine(config);
        machine.files.add_file("C:\\FILELIST", contents);
        std::vector<std::uint8_t> storage(64 * 1024);
        StringSpace strings(storage);
        Channels channels(machine);
        Host host(machine);
        ListInput input(machine, host, strings, channels);
        if (!input.open_input("FILELIST", 1)) state.SkipWithError("open failed");
        state.ResumeTiming();
        for (;;) {
            Result<std::int16_t> end = input.at_end(1);
            if (!end || end.value() != 0) break;
            Result<String> item = input.read_item(1);
            if (!item) break;
            benchmark::DoNotOptimize(strings.bytes(item.value()).data());
            strings.release(item.value());
            ++items;
        }
    }
    state.SetItemsProcessed(items);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(contents.size()));
}
BENCHMARK(BM_ReadItem)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond);

void BM_NormaliseSpecification(benchmark::State& state) {
    sim::SimMachine machine;
    machine.files.add_directory("C:\\WORK");
    machine.files.set_current_directory('C', "WORK");
    const std::string relative = "BIG\\F0012345.TXT";
    const std::string climbing = "C:..\\WORK\\.\\BIG\\SUB\\..\\longfilename.text";
    const std::string& text = state.range(0) == 0 ? relative : climbing;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
    NormalisedSpecification result;
    Host host(machine);
    for (auto _ : state) {
        Completion done = normalise_specification(machine, host, bytes, result);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(result.text[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormaliseSpecification)->Arg(0)->Arg(1);

/// A listing of 100,000 host names, each followed by a zero byte as a directory's reading
/// gives them: most plain 8.3 names, every tenth a long name that takes an alias.
std::string host_names() {
    std::string listing;
    for (int i = 0; i < view_size; ++i)
        listing.append(i % 10 == 9 ? numbered("long-name-%06d.text", i) : numbered("f%07d.txt", i))
            .push_back('\0');
    return listing;
}

void BM_ViewUpdate(benchmark::State& state) {
    const std::string listing = host_names();
    for (auto _ : state) {
        hosted::DosView view;
        view.update(listing);
        benchmark::DoNotOptimize(view.size());
    }
    state.SetItemsProcessed(state.iterations() * view_size);
}
BENCHMARK(BM_ViewUpdate)->Unit(benchmark::kMillisecond);

void BM_ViewExactLookup(benchmark::State& state) {
    hosted::DosView view;
    view.update(host_names());
    std::vector<std::string> dos_names;
    for (int i = 0; i < view_size; i += 7) dos_names.push_back(numbered("F%07d.TXT", i));
    std::size_t at = 0;
    for (auto _ : state) {
        auto host = view.host_name(dos_names[at]);
        benchmark::DoNotOptimize(host);
        if (++at == dos_names.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewExactLookup);

/// A wildcard search through the whole view: every name in DOS-name order, each tested
/// against the pattern (what a search whose pattern starts with a wildcard costs).
void BM_ViewWildcardSearch(benchmark::State& state) {
    hosted::DosView view;
    view.update(host_names());
    const dos_names::Fields pattern = dos_names::pattern_fields("F00123??.TXT");
    std::int64_t matched = 0;
    for (auto _ : state) {
        std::string last;
        hosted::DosView::Place place;
        for (auto name = view.first_dos_name_from("", place); name;
             name = view.next_dos_name_after(last, place)) {
            last.assign(*name);
            if (dos_names::matches(pattern, dos_names::name_fields(last))) ++matched;
        }
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(state.iterations() * view_size);
}
BENCHMARK(BM_ViewWildcardSearch)->Unit(benchmark::kMillisecond);

/// A folder of 100,000 empty files for the host file layer, made once and made the working
/// directory, so that the names are given relative to it whatever the folder's host path.
struct HostFolder {
    std::filesystem::path path;
    std::filesystem::path was;
    HostFolder() {
        was = std::filesystem::current_path();
        const char* base = std::getenv("BENCH_DIR");
        path =
            std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
            ("MICRO" + std::to_string(::getpid() % 1000));
        std::filesystem::create_directories(path);
        for (int i = 0; i < view_size; ++i)
            ::close(::open((path / numbered("f%07d.txt", i)).c_str(), O_CREAT | O_WRONLY, 0644));
        std::filesystem::current_path(path);
    }
    ~HostFolder() {
        std::filesystem::current_path(was);
        std::filesystem::remove_all(path);
    }
};

HostFolder& host_folder() {
    static HostFolder folder;
    return folder;
}

void BM_HostExactFind(benchmark::State& state) {
    host_folder();
    posix::HostFiles files;
    FindRecord record{};
    files.set_disk_transfer_address(record);
    std::vector<std::string> specifications;
    for (int i = 0; i < view_size; i += 7) specifications.push_back(numbered("F%07d.TXT", i));
    std::size_t at = 0;
    (void)files.find_first(specifications[0].c_str(), 0); // the one listing, not timed
    for (auto _ : state) {
        hosted::Checked found = files.find_first(specifications[at].c_str(), 0);
        if (!found.ok()) state.SkipWithError("not found");
        if (++at == specifications.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["listings"] = static_cast<double>(files.counters().directory_reads);
}
BENCHMARK(BM_HostExactFind);

void BM_HostWildcardFind(benchmark::State& state) {
    host_folder();
    posix::HostFiles files;
    FindRecord record{};
    files.set_disk_transfer_address(record);
    const std::string pattern = "F00123??.TXT";
    std::int64_t found_names = 0;
    (void)files.find_first(pattern.c_str(), 0); // the one listing, not timed
    for (auto _ : state) {
        for (hosted::Checked found = files.find_first(pattern.c_str(), 0); found.ok();
             found = files.find_next())
            ++found_names;
    }
    state.SetItemsProcessed(found_names);
}
// A pattern with a leading literal ("F00123??.TXT") visits only the names that start so.
BENCHMARK(BM_HostWildcardFind)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tidyrun

BENCHMARK_MAIN();
