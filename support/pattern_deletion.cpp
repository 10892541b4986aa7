#include "support/pattern_deletion.hpp"

#include "base/byte_words.hpp"
#include "support/conditions.hpp"
#include "support/critical_errors.hpp"
#include "support/normalise.hpp"

namespace tidyrun {

namespace {

constexpr std::uint16_t standard_output = 1;

/// NAME.EXT, or a host's long name.
constexpr std::size_t longest_found_name = host_conventions_built ? 255 : 12;

/// Compares two paths separator-blind: '/' and '\' alike, a run of them counting as one.
bool same_path(const char* a, const char* b) {
    for (;;) {
        bool separator_a = is_separator(static_cast<std::uint8_t>(*a));
        bool separator_b = is_separator(static_cast<std::uint8_t>(*b));
        if (separator_a != separator_b) return false;
        if (separator_a) {
            while (is_separator(static_cast<std::uint8_t>(*a))) ++a;
            while (is_separator(static_cast<std::uint8_t>(*b))) ++b;
            continue;
        }
        if (*a != *b) return false;
        if (*a == 0) return true;
        ++a;
        ++b;
    }
}

std::uint8_t deletion_failure(std::uint16_t dos_error) {
    return dos_error == dos_error::access_denied ? condition::path_file_access_error
                                                 : condition::file_not_found;
}

} // namespace

bool PatternDeletion::is_open(const char* full_path, std::size_t last_at) const {
    for (const Channel& channel : channels_.entries()) {
        if (channel.number == 0) continue;
        // Two paths that differ in their last component are not the same, whatever their
        // directories: the cheap comparison first. With DOS's names the channel holds the
        // name DOS knows its file by, and so is the match known, however it is spelt.
        if (same_path(full_path + last_at, channel.specification + channel.last_component)) {
            if (host_conventions_built && long_names_) {
                if (same_path(full_path, channel.specification)) return true;
            } else {
                char known[known_name_room];
                known_name(machine_, full_path, known);
                if (same_path(known, channel.specification)) return true;
            }
        }
        if (HostActions* host = host_.actions())
            if (host->names_open_file(channel.handle, full_path)) return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool PatternDeletion::is_report(const char* full_path) {
    // Handle 1 is open on that file: deleting it would lose the report, and on a FAT disk
    // leave its clusters lost.
    if constexpr (host_conventions_built) {
        HostActions* host = host_.actions();
        if (host != nullptr && host_.conventions().report_file_refused &&
            host->names_open_file(standard_output, full_path))
            return true;
    }
    // Where DOS's file table tells which disk file standard output is, the match is opened
    // to ask whether it is that one: never on DOS 2, under DOSBox or on a host.
    if (!machine_.same_file_as_output(standard_output)) return false;
    Outcome<std::uint16_t> opened = machine_.open_file(full_path, 0);
    if (!opened.ok()) return false;
    bool same = machine_.same_file_as_output(opened.value());
    (void)machine_.close_file(opened.value());
    return same;
}

Completion PatternDeletion::delete_matching(String specification) {
    if constexpr (host_conventions_built) {
        interruption_ = {};
        refused_report_ = false;
        deleted_before_failure_ = 0;
    }
    NormalisedSpecification normalised;
    Completion done =
        normalise_specification(machine_, host_, strings_.bytes(specification), normalised);
    strings_.release(specification);
    TRY(done);
    machine_.set_disk_transfer_address(record_);

    Status found = machine_.find_first(normalised.text, 0);
    if (!found.ok()) return raise_for(machine_, found, condition::file_not_found);

    // The directory part, a found name and the zero byte.
    char full_path[longest_specification + longest_found_name + 1];
    __builtin_memcpy(full_path, normalised.text, normalised.last_component);
    for (std::uint32_t deleted_count = 1;; ++deleted_count) {
        std::size_t at = normalised.last_component;
        if (host_conventions_built && long_names_) {
            // The host's own name of the match, so that its deletion names that file alone.
            std::string_view name = host_.actions()->found_name();
            std::size_t size = name.size() < longest_found_name ? name.size() : longest_found_name;
            byte_words::copy(reinterpret_cast<std::uint8_t*>(full_path + at),
                             reinterpret_cast<const std::uint8_t*>(name.data()), size);
            at += size;
        } else {
            for (std::size_t i = 0; i < sizeof record_.name - 1 && record_.name[i] != 0; ++i)
                full_path[at++] = record_.name[i];
        }
        full_path[at] = 0;

        if constexpr (host_conventions_built) deleted_before_failure_ = deleted_count - 1;
        if (is_open(full_path, normalised.last_component))
            return raise_error(condition::file_already_open);
        if (is_report(full_path)) {
            if constexpr (host_conventions_built) refused_report_ = true;
            return raise_error(condition::file_already_open);
        }
        Status deleted = machine_.delete_file(full_path);
        if (!deleted.ok()) return raise_for(machine_, deleted, deletion_failure);
        if constexpr (host_conventions_built) deleted_before_failure_ = 0;
        // A name without wildcards found its one file: there is nothing to search on for.
        // The DOS program searches on all the same, as DOS's own deletion does.
        if (host_conventions_built && !normalised.wildcards) return {};

        Status next = machine_.find_next();
        if (next.is_critical()) {
            if constexpr (host_conventions_built) deleted_before_failure_ = deleted_count;
            return raise_critical(machine_, next.critical_error());
        }
        if (!next.ok()) return {};
        if constexpr (host_conventions_built) {
            if (std::uint8_t exit_code = host_.stop_wanted()) {
                interruption_ = {exit_code, deleted_count};
                return {};
            }
        }
    }
}

} // namespace tidyrun
