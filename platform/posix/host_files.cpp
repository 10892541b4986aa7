#include "platform/posix/host_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/dos_translation.hpp"

namespace tidyrun::posix {

namespace {

constexpr std::uint8_t drive_c = 2; ///< 0 for A:
constexpr std::uint16_t invalid_function = 0x01;
constexpr std::uint16_t invalid_access_code = 0x0C;
constexpr std::uint16_t invalid_data = 0x0D;
constexpr std::uint16_t invalid_drive = 0x0F;
/// AH=47h answers in 64 bytes, the zero included.
constexpr std::size_t current_directory_room = 63;
/// Handles below this are DOS's standard ones (stdin, stdout, stderr, stdaux, stdprn).
constexpr int first_file_handle = 5;
/// A file's device information: drive C in bits 0-5, bit 6 "not written since opened".
constexpr std::uint16_t disk_file_information = 0x0040 | drive_c;
constexpr std::uint16_t device_not_at_end = 0x0040;
constexpr std::uint8_t kinds = attribute::hidden | attribute::system | attribute::directory;
/// The search state in a find record: the drive (1 for A:), this mark, the slot of the
/// search table and the generation of the search in that slot.
constexpr char search_mark[4] = {'H', 'F', 'S', 'T'};
constexpr std::size_t dosattrib_room = 256;

/// getxattrat(2): an extended attribute of a name relative to a directory descriptor,
/// links followed. -1 with ENOSYS where the host lacks it.
ssize_t read_xattr_at(int directory_fd, const char* name, const char* attribute, void* value,
                      std::size_t size) {
#if defined(__NR_getxattrat)
    constexpr long getxattrat_number = __NR_getxattrat;
#elif defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    constexpr long getxattrat_number = 464; // the same on every architecture with it
#else
    constexpr long getxattrat_number = -1;
#endif
    if (getxattrat_number < 0) {
        errno = ENOSYS;
        return -1;
    }
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    return ::syscall(getxattrat_number, directory_fd, name, 0, attribute, &arguments,
                     sizeof arguments);
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileIdentity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

/// A component as DOS compares it: upper case, in its 8.3 fields, back to NAME.EXT.
std::string canonical_name(std::string_view component) {
    return dos_names::name_text(dos_names::name_fields(dos_names::upper_case(component)));
}

/// Whether an entry of these attributes is found under the search mask: hidden, system
/// and directory entries only where the mask has their bits.
bool accepted(std::uint8_t attributes, std::uint16_t mask) {
    return (attributes & kinds & ~mask) == 0;
}

std::vector<std::string_view> split(std::string_view text, bool (*separator)(char)) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at)
        if (at == text.size() || separator(text[at])) {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    return parts;
}

} // namespace

HostFiles::HostFiles(Options options) : options_(options) {}

HostFiles::~HostFiles() {
    for (const auto& [handle, open] : handles_) ::close(open.fd);
    for (const Directory& directory : directories_) ::close(directory.fd);
}

Status HostFiles::fail(int error, bool character_device) {
    HostFailure failure = failure_from_errno(error, character_device);
    extended_error_ = failure.extended_error;
    return failure.status;
}

Status HostFiles::fail_dos(std::uint16_t code) {
    extended_error_ = code;
    return Status::dos_error(code);
}

// ---- Drive, free space, current directory ------------------------------------------------

Outcome<std::uint8_t> HostFiles::current_drive() {
    return drive_c;
}

Outcome<std::uint16_t> HostFiles::disk_free_space(std::uint8_t drive) {
    // Only AX is given back, and the core uses it only to learn that the drive exists:
    // sectors per cluster for 4 KiB clusters.
    if (drive == 0 || drive == drive_c + 1) return std::uint16_t{8};
    return std::uint16_t{0xFFFF};
}

Status HostFiles::current_directory(std::uint8_t drive, std::span<char, 64> buffer) {
    if (drive != 0 && drive != drive_c + 1) return fail_dos(invalid_drive);
    std::string dos_path;
    if (!working_directory(dos_path).ok() || dos_path.size() > current_directory_room)
        return fail_dos(invalid_drive);
    std::memcpy(buffer.data(), dos_path.data(), dos_path.size());
    buffer[dos_path.size()] = '\0';
    return success;
}

Status HostFiles::working_directory(std::string& dos_path) {
    std::string host_path(256, '\0');
    while (::getcwd(host_path.data(), host_path.size()) == nullptr) {
        if (errno != ERANGE) return fail(errno);
        host_path.resize(host_path.size() * 2);
    }
    host_path.resize(std::strlen(host_path.c_str()));
    if (host_path == working_host_path_) {
        dos_path = working_dos_path_;
        return success;
    }

    Directory* directory = nullptr;
    if (Status status = root(directory); !status.ok()) return status;
    std::string result;
    for (std::string_view part : split(host_path, [](char c) { return c == '/'; })) {
        if (part.empty()) continue;
        std::string host_name(part);
        std::string dos_name;
        if (Status status = dos_name_of(*directory, host_name, dos_name); !status.ok())
            return status;
        if (!result.empty()) result.push_back('\\');
        result.append(dos_name);
        Directory* next = nullptr;
        if (Status status = enter(*directory, host_name, next); !status.ok()) return status;
        directory = next;
        directory_of_path_.insert_or_assign("\\" + result, directory);
    }
    working_host_path_ = host_path;
    working_dos_path_ = result;
    dos_path = result;
    return success;
}

// ---- Paths and directories ---------------------------------------------------------------

Status HostFiles::parse(const char* dos_path, Path& path) {
    std::string_view text(dos_path);
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1]))
        return fail_dos(dos_error::path_not_found); // a network path: no network here
    if (text.size() >= 2 && text[1] == ':') {
        if ((text[0] | 0x20) != 'c') return fail_dos(dos_error::path_not_found);
        text.remove_prefix(2);
    }
    std::string absolute;
    if (text.empty() || !is_separator(text.front())) {
        std::string working;
        if (!working_directory(working).ok()) return fail_dos(dos_error::path_not_found);
        absolute = "\\" + working;
        if (!working.empty()) absolute.push_back('\\');
        absolute.append(text);
        text = absolute;
    }

    std::vector<std::string_view> parts = split(text.substr(1), is_separator);
    std::string last = dos_names::upper_case(parts.back());
    parts.pop_back();
    if (last == "." || last == "..") {
        parts.push_back(last == "." ? "." : "..");
        last.clear();
    }
    path.directories.clear();
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (path.directories.empty()) return fail_dos(dos_error::path_not_found);
            path.directories.pop_back();
            continue;
        }
        if (part.empty() || dos_names::has_wildcards(part))
            return fail_dos(dos_error::path_not_found);
        path.directories.push_back(canonical_name(part));
    }
    path.key.clear();
    for (const std::string& name : path.directories) path.key += "\\" + name;
    path.last = std::move(last);
    return success;
}

Status HostFiles::root(Directory*& directory) {
    if (root_ == nullptr) {
        int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        Directory& made = directories_.emplace_back();
        made.fd = fd;
        made.identity = identity_of(status);
        directory_of_identity_[{status.st_dev, status.st_ino}] = &made;
        ++counters_.directory_opens;
        root_ = &made;
    }
    directory = root_;
    return success;
}

Status HostFiles::enter(Directory& parent, const std::string& host_name, Directory*& directory) {
    struct stat status;
    if (::fstatat(parent.fd, host_name.c_str(), &status, 0) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fail_dos(dos_error::path_not_found);
        return fail(errno);
    }
    if (!S_ISDIR(status.st_mode)) return fail_dos(dos_error::path_not_found);

    auto known = directory_of_identity_.find({status.st_dev, status.st_ino});
    if (known != directory_of_identity_.end()) {
        // The inode of a removed directory may come back as another one.
        struct stat own;
        if (::fstat(known->second->fd, &own) == 0 && own.st_nlink > 0) {
            directory = known->second;
            return success;
        }
        known->second->removed = true;
        forget_paths_to(*known->second);
    }

    int fd = ::openat(parent.fd, host_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fail_dos(dos_error::path_not_found);
        return fail(errno);
    }
    // What was opened counts, should the name have changed hands since the fstatat.
    if (::fstat(fd, &status) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    known = directory_of_identity_.find({status.st_dev, status.st_ino});
    if (known != directory_of_identity_.end()) {
        ::close(fd);
        directory = known->second;
        return success;
    }
    Directory& made = directories_.emplace_back();
    made.fd = fd;
    made.identity = identity_of(status);
    directory_of_identity_[{status.st_dev, status.st_ino}] = &made;
    ++counters_.directory_opens;
    directory = &made;
    return success;
}

Status HostFiles::resolve(const Path& path, bool use_known_paths, Directory*& directory) {
    if (use_known_paths && !path.key.empty()) {
        auto known = directory_of_path_.find(path.key);
        if (known != directory_of_path_.end()) {
            directory = known->second;
            return success;
        }
    }
    Directory* current = nullptr;
    if (Status status = root(current); !status.ok()) return status;
    std::string key;
    for (const std::string& name : path.directories) {
        std::string host_name;
        bool found = false;
        if (Status status = host_name_of(*current, name, host_name, found); !status.ok())
            return status;
        if (!found) return fail_dos(dos_error::path_not_found);
        Directory* next = nullptr;
        if (Status status = enter(*current, host_name, next); !status.ok()) return status;
        key += "\\" + name;
        directory_of_path_.insert_or_assign(key, next);
        current = next;
    }
    directory = current;
    return success;
}

Status HostFiles::locate(const Path& path, Located& located, bool& found) {
    std::string dos_name = canonical_name(path.last);
    for (bool use_known_paths : {true, false}) {
        Directory* directory = nullptr;
        if (Status status = resolve(path, use_known_paths, directory); !status.ok()) return status;
        std::string host_name;
        if (Status status = host_name_of(*directory, dos_name, host_name, found); !status.ok())
            return status;
        if (found) {
            located = {directory, std::move(host_name)};
            return success;
        }
        if (!directory->removed) break;
        forget_paths_to(*directory); // and look for the directory of that name anew
    }
    found = false;
    return success;
}

void HostFiles::forget_paths_to(const Directory& directory) {
    std::erase_if(directory_of_path_,
                  [&](const auto& entry) { return entry.second == &directory; });
    auto known = directory_of_identity_.find({directory.identity.device, directory.identity.inode});
    if (known != directory_of_identity_.end() && known->second == &directory)
        directory_of_identity_.erase(known);
    working_host_path_.clear();
}

Status HostFiles::list(Directory& directory) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat status;
    if (::fstat(directory.fd, &status) != 0) return fail(errno);
    // A descriptor of its own, so that the kept one never moves.
    int fd = ::openat(directory.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    // The names end to end in one buffer, each ended by a zero byte: a string object per
    // name would cost more than the view keeps for it, and the view takes the buffer over.
    std::string text;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        text.append(name).push_back('\0');
    }
    int error = errno;
    ::closedir(stream);
    if (error != 0) return fail(error);
    directory.view.update(std::move(text));
    directory.listed = true;
    directory.removed = status.st_nlink == 0;
    directory.recorded_change = status.st_ctim;
    directory.racy = !same_time(status.st_ctim, directory.own_change) &&
                     nanoseconds(now) - nanoseconds(status.st_ctim) < options_.racy_window_ns;
    ++counters_.directory_reads;
    return success;
}

Status HostFiles::refresh(Directory& directory, bool& changed) {
    changed = true;
    if (!directory.listed) return list(directory);
    struct stat status;
    if (::fstat(directory.fd, &status) != 0) return fail(errno);
    directory.removed = status.st_nlink == 0;
    if (same_time(status.st_ctim, directory.recorded_change) && !directory.racy) {
        changed = false;
        return success;
    }
    return list(directory);
}

Status HostFiles::host_name_of(Directory& directory, std::string_view dos_name,
                               std::string& host_name, bool& found) {
    if (!directory.listed)
        if (Status status = list(directory); !status.ok()) return status;
    std::optional<std::string_view> host = directory.view.host_name(dos_name);
    if (!host) {
        bool changed = false;
        if (Status status = refresh(directory, changed); !status.ok()) return status;
        if (changed) host = directory.view.host_name(dos_name);
    }
    found = host.has_value();
    if (found) host_name = *host;
    return success;
}

Status HostFiles::dos_name_of(Directory& directory, std::string_view host_name,
                              std::string& dos_name) {
    if (!directory.listed)
        if (Status status = list(directory); !status.ok()) return status;
    std::optional<std::string_view> dos = directory.view.dos_name(host_name);
    if (!dos) {
        bool changed = false;
        if (Status status = refresh(directory, changed); !status.ok()) return status;
        if (changed) dos = directory.view.dos_name(host_name);
    }
    if (!dos) return fail_dos(dos_error::path_not_found);
    dos_name = *dos;
    return success;
}

Status HostFiles::facts_of(Directory& directory, const std::string& host_name, Facts& facts,
                           bool& gone) {
    ++counters_.entry_stats;
    gone = false;
    bool dangling = false;
    struct stat status;
    if (::fstatat(directory.fd, host_name.c_str(), &status, 0) != 0) {
        int error = errno;
        recent_ = Recent{};
        if (error != ENOENT && error != ELOOP) return fail(error);
        // A link that leads nowhere is an ordinary file; anything else has gone.
        if (::fstatat(directory.fd, host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(status.st_mode)) {
            gone = true;
            return success;
        }
        dangling = true;
    }
    facts.attributes = attributes_from_stat(status, host_name);
    facts.size = 0;
    if (S_ISREG(status.st_mode) && status.st_size > 0)
        facts.size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), 0xFFFFFFFFu));
    std::tm local{};
    ::localtime_r(&status.st_mtim.tv_sec, &local);
    DosTimestamp stamp = dos_timestamp(local);
    facts.time = stamp.time;
    facts.date = stamp.date;

    if (dangling) return success;
    facts.identity = identity_of(status);

    // The user.DOSATTRIB bits of an entry read a moment ago still hold while its identity
    // and change time are the same (setting or removing an attribute changes the change
    // time), unless the change time was too close to that reading to tell a change made
    // within the same clock tick, as with directory listings.
    FileIdentity identity = identity_of(status);
    if (is_recent(directory, host_name) && recent_.identity == identity &&
        same_time(recent_.change, status.st_ctim) && !recent_.racy) {
        if (recent_.dosattrib_bits) facts.attributes |= *recent_.dosattrib_bits;
        return success;
    }
    std::optional<std::uint8_t> bits = dosattrib_of(directory, host_name);
    if (bits) facts.attributes |= *bits;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    recent_.directory = &directory;
    recent_.host_name = host_name;
    recent_.identity = identity;
    recent_.change = status.st_ctim;
    recent_.racy = nanoseconds(now) - nanoseconds(status.st_ctim) < options_.racy_window_ns;
    recent_.dosattrib_bits = bits;
    return success;
}

std::optional<std::uint8_t> HostFiles::dosattrib_of(Directory& directory,
                                                    const std::string& host_name) {
    if (directory.xattrs_unavailable) return std::nullopt;
    std::uint8_t value[dosattrib_room];
    ssize_t length = -1;
    if (!getxattrat_missing_) {
        length = read_xattr_at(directory.fd, host_name.c_str(), "user.DOSATTRIB", value, sizeof value);
        if (length < 0 && errno == ENOSYS) getxattrat_missing_ = true;
    }
    if (getxattrat_missing_) {
        // The name through the directory's own descriptor, so the entry is never opened.
        std::string through_descriptor =
            "/proc/self/fd/" + std::to_string(directory.fd) + "/" + host_name;
        length = ::getxattr(through_descriptor.c_str(), "user.DOSATTRIB", value, sizeof value);
    }
    if (length >= 0)
        return attributes_from_dosattrib(
            std::span<const std::uint8_t>(value, static_cast<std::size_t>(length)));
    if (errno == ENOTSUP) directory.xattrs_unavailable = true;
    return std::nullopt;
}

void HostFiles::note_own_change(Directory& directory) {
    struct stat status;
    if (::fstat(directory.fd, &status) != 0) return;
    directory.recorded_change = status.st_ctim;
    directory.own_change = status.st_ctim;
}

// ---- Find first and next -----------------------------------------------------------------

void HostFiles::set_disk_transfer_address(FindRecord& record) {
    transfer_address_ = &record;
}

void HostFiles::write_search_state(std::uint32_t slot, std::uint32_t generation) {
    std::uint8_t* state = transfer_address_->search_state;
    std::memset(state, 0, sizeof transfer_address_->search_state);
    state[0] = drive_c + 1;
    std::memcpy(state + 1, search_mark, sizeof search_mark);
    std::memcpy(state + 5, &slot, sizeof slot);
    std::memcpy(state + 9, &generation, sizeof generation);
}

void HostFiles::fill_record(const std::string& dos_name, const Facts& facts) {
    FindRecord& record = *transfer_address_;
    record.attribute = facts.attributes;
    record.time = facts.time;
    record.date = facts.date;
    record.size = facts.size;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, dos_name.data(), std::min(dos_name.size(), sizeof record.name - 1));
}

Status HostFiles::find_first(const char* specification, std::uint16_t attributes) {
    checked_.valid = false;
    auto [slot_of_record, inserted] = search_of_record_.try_emplace(
        transfer_address_, static_cast<std::uint32_t>(searches_.size()));
    if (inserted) searches_.emplace_back();
    std::uint32_t slot = slot_of_record->second;
    Search& search = searches_[slot];
    search = Search{};
    search.generation = ++generation_;
    write_search_state(slot, search.generation);

    Path path;
    if (Status status = parse(specification, path); !status.ok()) return status;
    if (path.last.empty()) return fail_dos(dos_error::no_more_files);
    if (attributes == attribute::volume_label) return fail_dos(dos_error::no_more_files);
    search.attributes = attributes;
    search.pattern = dos_names::pattern_fields(path.last);

    if (!dos_names::has_wildcards(path.last)) {
        // An exact name: one probe of the view, one look at the entry.
        search.exact = true;
        Located located;
        bool found = false;
        if (Status status = locate(path, located, found); !status.ok()) return status;
        if (!found) return fail_dos(dos_error::no_more_files);
        Facts facts;
        bool gone = false;
        if (Status status = facts_of(*located.directory, located.host_name, facts, gone);
            !status.ok())
            return status;
        if (gone || !accepted(facts.attributes, attributes))
            return fail_dos(dos_error::no_more_files);
        fill_record(canonical_name(path.last), facts);
        return success;
    }

    Directory* directory = nullptr;
    for (bool use_known_paths : {true, false}) {
        if (Status status = resolve(path, use_known_paths, directory); !status.ok()) return status;
        bool changed = false;
        if (Status status = refresh(*directory, changed); !status.ok()) return status;
        if (!directory->removed) break;
        forget_paths_to(*directory);
    }
    search.directory = directory;
    search.done = false;
    // DOS names hold no blanks, so the name field's characters before its first wildcard
    // or blank begin the text of every name that matches.
    for (std::size_t i = 0; i < 8 && search.pattern[i] != '?' && search.pattern[i] != ' '; ++i)
        search.prefix.push_back(search.pattern[i]);
    return advance(search);
}

Status HostFiles::find_next() {
    checked_.valid = false;
    const std::uint8_t* state = transfer_address_->search_state;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::memcpy(&slot, state + 5, sizeof slot);
    std::memcpy(&generation, state + 9, sizeof generation);
    if (std::memcmp(state + 1, search_mark, sizeof search_mark) != 0 || slot >= searches_.size() ||
        searches_[slot].generation != generation || searches_[slot].done)
        return fail_dos(dos_error::no_more_files);
    return advance(searches_[slot]);
}

Status HostFiles::advance(Search& search) {
    Directory& directory = *search.directory;
    // The position is the last DOS name visited, so entries deleted meanwhile (ours or
    // anyone's) are simply not there to be visited.
    std::optional<std::string_view> next =
        search.started ? directory.view.next_dos_name_after(search.last, search.place)
                       : directory.view.first_dos_name_from(search.prefix, search.place);
    while (next && next->starts_with(search.prefix)) {
        std::string dos_name(*next);
        search.started = true;
        search.last = dos_name;
        if (dos_names::matches(search.pattern, dos_names::name_fields(dos_name))) {
            std::string host_name(*directory.view.host_name(dos_name));
            Facts facts;
            bool gone = false;
            if (Status status = facts_of(directory, host_name, facts, gone); !status.ok())
                return status;
            if (gone) {
                directory.view.remove(host_name);
            } else if (accepted(facts.attributes, search.attributes)) {
                fill_record(dos_name, facts);
                return success;
            }
        }
        next = directory.view.next_dos_name_after(dos_name, search.place);
    }
    search.done = true;
    return fail_dos(dos_error::no_more_files);
}

// ---- Delete --------------------------------------------------------------------------------

Status HostFiles::locate_exact(const char* path_text, Located& located) {
    Path path;
    if (Status status = parse(path_text, path); !status.ok()) return status;
    if (path.last.empty() || dos_names::has_wildcards(path.last))
        return fail_dos(dos_error::file_not_found);
    bool found = false;
    if (Status status = locate(path, located, found); !status.ok()) return status;
    if (!found) return fail_dos(dos_error::file_not_found);
    return success;
}

Status HostFiles::delete_file(const char* path_text) {
    Checked checked = std::move(checked_);
    checked_.valid = false;
    Located located;
    if (Status status = locate_exact(path_text, located); !status.ok()) return status;
    Directory& directory = *located.directory;
    Facts facts;
    bool gone = false;
    // The open-file check has just looked at this very entry, after the search: its look
    // is as good as a second one here.
    if (checked.valid && checked.directory == located.directory &&
        checked.host_name == located.host_name) {
        facts = checked.facts;
        gone = checked.gone;
    } else if (Status status = facts_of(directory, located.host_name, facts, gone);
               !status.ok()) {
        return status;
    }
    if (gone) {
        directory.view.remove(located.host_name);
        return fail_dos(dos_error::file_not_found);
    }
    if (facts.attributes & attribute::directory) return fail_dos(dos_error::file_not_found);
    // The layer's own refusal: root could unlink it, DOS would not.
    if (facts.attributes & attribute::read_only) return fail_dos(dos_error::access_denied);
    recent_ = Recent{};
    if (::unlinkat(directory.fd, located.host_name.c_str(), 0) != 0) return fail(errno);
    directory.view.remove(located.host_name);
    note_own_change(directory);
    return success;
}

// ---- Handles -------------------------------------------------------------------------------

Outcome<std::uint16_t> HostFiles::open_file(const char* path_text, std::uint8_t access_mode) {
    checked_.valid = false;
    if ((access_mode & 0x07) != 0) return fail_dos(invalid_access_code);
    Located located;
    if (Status status = locate_exact(path_text, located); !status.ok()) return status;

    // Non-blocking, so that a FIFO without a writer cannot hold the open up.
    int fd = ::openat(located.directory->fd, located.host_name.c_str(),
                      O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return fail_dos(dos_error::access_denied);
    }
    // Files and devices are read as DOS reads them, waiting for data; FIFOs and sockets
    // stay non-blocking.
    if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (fd < first_file_handle) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, first_file_handle);
        int error = errno;
        ::close(fd);
        if (moved < 0) return fail(error);
        fd = moved;
    }
    if (fd > 0xFFFF) {
        ::close(fd);
        return fail_dos(dos_error::too_many_open_files);
    }
    auto handle = static_cast<std::uint16_t>(fd);
    handles_[handle] = OpenHandle{fd, !S_ISREG(status.st_mode), false, identity_of(status)};
    return handle;
}

Outcome<std::uint16_t> HostFiles::read_file(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    auto open = handles_.find(handle);
    if (open == handles_.end()) return fail_dos(dos_error::invalid_handle);
    std::size_t wanted = std::min<std::size_t>(buffer.size(), 0xFFFF);
    for (;;) {
        ssize_t count = ::read(open->second.fd, buffer.data(), wanted);
        if (count >= 0) return static_cast<std::uint16_t>(count);
        if (errno != EINTR) return fail(errno, open->second.character_device);
    }
}

Status HostFiles::close_file(std::uint16_t handle) {
    auto open = handles_.find(handle);
    if (open == handles_.end()) return fail_dos(dos_error::invalid_handle);
    OpenHandle closing = open->second;
    handles_.erase(open);
    // Linux gives the descriptor up even when close reports a failure.
    if (::close(closing.fd) != 0 && errno != EINTR) return fail(errno, closing.character_device);
    return success;
}

Outcome<std::uint16_t> HostFiles::device_information(std::uint16_t handle) {
    auto open = handles_.find(handle);
    if (open == handles_.end()) return fail_dos(dos_error::invalid_handle);
    if (!open->second.character_device) return disk_file_information;
    return static_cast<std::uint16_t>(device_info::character_device | device_not_at_end |
                                      (open->second.raw ? device_info::raw_mode : 0));
}

Status HostFiles::set_device_information(std::uint16_t handle, std::uint16_t information) {
    auto open = handles_.find(handle);
    if (open == handles_.end()) return fail_dos(dos_error::invalid_handle);
    if (information & 0xFF00) return fail_dos(invalid_data);
    if (!open->second.character_device) return fail_dos(invalid_function);
    open->second.raw = (information & device_info::raw_mode) != 0;
    return success;
}

// ---- Identity ------------------------------------------------------------------------------

std::optional<FileIdentity> HostFiles::identity_of_handle(std::uint16_t handle) {
    auto open = handles_.find(handle);
    if (open == handles_.end()) return std::nullopt;
    return open->second.identity;
}

std::optional<FileIdentity> HostFiles::identity_of_path(const char* dos_path) {
    // A question, not a DOS call: the extended error stays what the last call left.
    std::uint16_t kept_extended_error = extended_error_;
    std::optional<FileIdentity> identity;
    Path path;
    Located located;
    bool found = false;
    if (parse(dos_path, path).ok() && !path.last.empty() && !dos_names::has_wildcards(path.last) &&
        locate(path, located, found).ok() && found) {
        struct stat status;
        if (::fstatat(located.directory->fd, located.host_name.c_str(), &status, 0) == 0)
            identity = identity_of(status);
    }
    extended_error_ = kept_extended_error;
    return identity;
}

bool HostFiles::names_open_file(std::uint16_t handle, const char* dos_path) {
    std::optional<FileIdentity> open = identity_of_handle(handle);
    if (!open) return false;
    // A question, not a DOS call: the extended error stays what the last call left.
    std::uint16_t kept_extended_error = extended_error_;
    std::optional<FileIdentity> named;
    Path path;
    Located located;
    bool found = false;
    if (parse(dos_path, path).ok() && !path.last.empty() && !dos_names::has_wildcards(path.last) &&
        locate(path, located, found).ok() && found) {
        // One look at the entry, which the deletion that follows reuses (see Checked).
        if (!is_checked(located)) {
            Checked look{located.directory, located.host_name, {}, false, false};
            look.valid = facts_of(*located.directory, located.host_name, look.facts, look.gone).ok();
            checked_ = std::move(look);
        }
        if (checked_.valid && !checked_.gone) named = checked_.facts.identity;
    }
    extended_error_ = kept_extended_error;
    return named && *named == *open;
}

} // namespace tidyrun::posix
