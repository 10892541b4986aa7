// The DOS names of the host names of one directory, as drive C: shows them.
//
// A host name whose upper-case form is a valid 8.3 name is seen under that form; every
// other name, and every name that loses a collision, gets an alias BASIS~N.EXT. The names
// given depend only on the set of host names, so an unchanged directory looks the same on
// every run; once given, a DOS name stays with its host name for the life of the view, and
// names that appear later take free names around the ones already given. A view read late
// or read again is given the names the run deleted in its directory, so that it names the
// rest as if those were there: an alias never moves to another file during a run.
// Case is the host's (set_name_case): names that differ only in case share a hash chain.
// Pure bookkeeping: nothing here touches the file system.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_words.hpp"
#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/hosted/name_case.hpp"

namespace tidyrun::hosted {

/// The words for a name that several case twins spell and none exactly, for the entry's
/// File not found: "2 names differ from it only in case: 'A.txt', 'a.TXT'", the names as
/// they are (the core shows a control byte as it shows one of the entry's).
std::string case_twins_reason(const std::vector<std::string>& twins);

class DosView {
  public:
    /// The host's case, by which host names are told apart (ASCII until set). Kept by
    /// forget_all; given before the first update, or the host names are hashed anew.
    void set_name_case(const NameCase& name_case);
    const NameCase& name_case() const { return *name_case_; }
    /// Forgets every name, as a new view of the same case.
    void forget_all() {
        const NameCase& kept = *name_case_;
        *this = DosView{};
        set_name_case(kept);
    }

    /// Takes a listing of the directory: every host name but "." and "..", end to end, each
    /// followed by a zero byte. Names known before keep their DOS names, names missing from
    /// the listing are forgotten, new names are given DOS names that no other name of the
    /// view has. The first listing of a view becomes the view's own storage, without a copy.
    void update(std::string listing);
    /// A listing of a directory in which the run removed names (each followed by a zero
    /// byte): the names are given as if those were still listed, so that the view is the
    /// one a reading before them would have made; then they are forgotten, unless the
    /// listing holds them again. short_names as for update_with_short_names, or empty.
    void update(std::string listing, std::string_view removed_before,
                std::string_view short_names = {});
    /// Names that appeared since the listing (another process made them), each followed
    /// by a zero byte: the new ones are named as update names them; nothing is forgotten.
    void add(std::string names);
    /// update and add where the file system gives names of its own: short_names holds, for
    /// each name of the listing in turn, the short name the volume gives it (upper case
    /// NAME.EXT) or nothing, each followed by a zero byte. A name with one is seen under it,
    /// unless the view gave that name to another before; the others are named as above,
    /// around them.
    void update_with_short_names(std::string listing, std::string_view short_names);
    void add_with_short_names(std::string names, std::string_view short_names);

    /// The host name seen under a DOS name (upper case NAME.EXT), or nothing. One hash
    /// probe. The text stays valid until the view is next updated.
    std::optional<std::string_view> host_name(std::string_view dos_name) const;
    /// The DOS name of a host name, or nothing. One hash probe; valid until the next update.
    std::optional<std::string_view> dos_name(std::string_view host_name) const;
    /// How an exact component reaches a host name under long names.
    struct Reached {
        enum class By : std::uint8_t {
            nothing,
            spelling,   ///< the host name it is byte for byte
            name_case,  ///< the one host name it is without regard to case
            alias,      ///< an alias the view made (an 8.3 component)
            case_twins, ///< nothing: several names are it without regard to case, none exactly
        };
        std::optional<std::string_view> host;
        By by = By::nothing;
    };
    /// The host name an exact component names: the one it is byte for byte; else, where
    /// by_case, the one it is without regard to case (none where several are); else, for
    /// an 8.3 component, the one whose alias it is, never the one whose own upper-case form
    /// it is ("NOTES." does not reach "notes"). One hash probe, two for an alias; valid
    /// until the next update.
    Reached reach(std::string_view component, bool by_case = true) const;
    /// The host names that are the component without regard to case, in byte order.
    std::vector<std::string> case_twins(std::string_view component) const;

    /// Forgets a host name (the file was deleted). Other names keep theirs.
    void remove(std::string_view host_name);

    /// Where a walk through the order stands, so that each step of a search costs no
    /// binary search while the view has not been updated since.
    struct Place {
        std::uint32_t at = 0;
        std::uint64_t generation = 0; ///< 0: none yet
    };
    /// The first DOS name in byte order that is not below from (the first of all for ""), or
    /// nothing when there is none; the place is set to it.
    std::optional<std::string_view> first_dos_name_from(std::string_view from, Place& place) const;
    /// The first DOS name in byte order after the given one, which need no longer be in the
    /// view, or nothing at the end. Names added or removed meanwhile are taken into account.
    /// Starts from the place of after where it is still valid; the place is set to the name.
    std::optional<std::string_view> next_dos_name_after(std::string_view after, Place& place) const;

    /// The host name of the DOS name that first_dos_name_from or next_dos_name_after last
    /// gave for place.
    std::string_view host_name_at(const Place& place) const { return host_of(entries_[place.at]); }

    std::size_t size() const { return live_; }
    /// The bytes the view holds, its indices and order included.
    std::size_t footprint() const;

  private:
    // Compact on purpose: a directory of 100,000 names must cost a few megabytes, not
    // the hundreds of bytes per name that node-based maps of strings take.
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    struct Entry {
        std::uint32_t host_at = 0; ///< where the host name starts in pool_
        std::uint16_t host_size = 0;
        std::uint8_t dos_size = 0;
        bool alive = false;
        std::uint32_t order_at = 0; ///< its place in the order (none: not yet in it)
        char dos[12] = {};          ///< zero beyond dos_size, so the bytes order as the names do
    };
    /// An open-addressing table (linear probing) of entry indices, each with its key's
    /// hash, so that a probe or a removal touches the entries only for a likely match.
    struct Slot {
        std::uint32_t entry_plus_one = 0; ///< 0 marks a free slot
        std::uint32_t hash = 0;
    };
    struct Index {
        std::vector<Slot> slots;
        std::size_t used = 0;
    };
    /// A key's hash: a DOS name's, or a host name's blind to its case as the host sees it.
    std::uint32_t key_hash(std::string_view key, bool by_dos) const {
        if (by_dos || !beyond_ascii_) return hash_of(key);
        return hash_of_folded(key);
    }
    /// A host name beyond ASCII under a case that folds more: the hash of its upper case.
    std::uint32_t hash_of_folded(std::string_view key) const;
    /// The key eight bytes at a time, each word in upper case and multiplied in, then a
    /// final mix that spreads them over the low bits the table uses: a few instructions a
    /// word. Blind to ASCII case, so that the names that differ only in case share one chain.
    static std::uint32_t hash_of(std::string_view key) {
        constexpr std::uint64_t odd = 0x9e3779b97f4a7c15u;
        auto bytes = reinterpret_cast<const std::uint8_t*>(key.data());
        std::uint64_t hash = 0xcbf29ce484222325u ^ key.size();
        auto take = [&hash](std::uint64_t word) {
            hash = (hash ^ byte_words::upper_case(word)) * odd;
            hash ^= hash >> 29;
        };
        std::size_t at = 0;
        for (; at + 8 <= key.size(); at += 8) take(byte_words::load(bytes + at));
        if (at < key.size()) take(byte_words::load_short(bytes + at, key.size() - at));
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdu;
        hash ^= hash >> 33;
        return static_cast<std::uint32_t>(hash);
    }

    std::string_view host_of(const Entry& entry) const {
        return {pool_.data() + entry.host_at, entry.host_size};
    }
    static std::string_view dos_of(const Entry& entry) { return {entry.dos, entry.dos_size}; }
    /// The DOS name as two numbers that compare as the names do (its zero padding sorts
    /// first, and no name holds a zero byte): a sort compares these, not strings.
    struct DosKey {
        std::uint64_t high = 0;
        std::uint32_t low = 0;
        friend auto operator<=>(const DosKey&, const DosKey&) = default;
    };
    static DosKey dos_key(const Entry& entry) {
        DosKey key;
        std::memcpy(&key.high, entry.dos, sizeof key.high);
        std::memcpy(&key.low, entry.dos + sizeof key.high, sizeof key.low);
        if constexpr (std::endian::native == std::endian::little) {
            key.high = __builtin_bswap64(key.high);
            key.low = __builtin_bswap32(key.low);
        }
        return key;
    }

    std::uint32_t find(const Index& index, std::string_view key, bool by_dos) const;
    void insert(Index& index, std::uint32_t entry, bool by_dos);
    void erase(Index& index, std::uint32_t entry, bool by_dos);
    void grow(Index& index, bool by_dos);
    std::string_view key_of(std::uint32_t entry, bool by_dos) const {
        return by_dos ? dos_of(entries_[entry]) : host_of(entries_[entry]);
    }

    /// update and add: complete says whether names missing from the listing are forgotten.
    void take(std::string listing, bool complete, std::string_view short_names = {});
    /// Gives the new entry the volume's short name as its plain name, where it is one.
    static void preset(Entry& entry, std::string_view short_name);
    /// Gives DOS names to the entries from first_new on (their host names in the pool): a
    /// preset one keeps its plain name.
    void name_new(std::size_t first_new);
    void add(std::uint32_t entry, std::string_view dos_name);
    /// Drops the forgotten entries, packs the pool and sorts the entries into DOS-name
    /// order, all in place.
    void rebuild();
    /// The first live place at or after the given one (ordered_ at the end).
    std::uint32_t live_from(std::uint32_t place) const;

    std::string pool_;
    std::vector<Entry> entries_;
    Index by_dos_;
    Index by_host_;
    /// The entries before this one are in DOS-name byte order, an entry's index being its
    /// place in the order; the ones after it were named since the order was last built.
    std::uint32_t ordered_ = 0;
    /// For each place in the order, a place at or after it that is live or nearer to one: a
    /// removal links its place on, so that skipping removed names costs almost nothing.
    mutable std::vector<std::uint32_t> next_live_;
    std::size_t live_ = 0;
    std::uint64_t generation_ = 1; ///< grows whenever the order is rebuilt
    /// From naming to the rebuild that follows: where it is known, the entries' DOS-name
    /// order (the entry for each place), so that the rebuild need not sort them.
    std::vector<std::uint32_t> known_order_;
    /// Per basis, the N from which the next alias of that basis is tried.
    std::map<std::string, unsigned, std::less<>> next_n_;
    /// Short names the volume gives that the view could not see its names under (another
    /// had them): no alias is made of them.
    std::vector<std::string> reserved_;
    const NameCase* name_case_ = &ascii_name_case();
    bool beyond_ascii_ = false; ///< whether the case folds more than ASCII letters
};

} // namespace tidyrun::hosted
