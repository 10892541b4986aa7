/*
 * Gives the host names of a directory unique DOS names and answers lookups and ordered walks over
 * them. An update first forgets the names missing from the listing, then names the new ones and
 * rebuilds all storage in DOS-name order. Entries refer to host text in one shared pool, and two
 * hash tables find an entry by either name. Between rebuilds a removal only unhooks the entry from
 * the tables and links its place to the next, so entry numbers and places hold until the next
 * rebuild.
 */
#include "platform/posix/dos_view.hpp"

#include <algorithm>
#include <string>
#include <array>
#include <functional>

#include "platform/dos_names.hpp"

namespace tidyrun::posix {

namespace {

// Six characters leave room for "~" and one digit within the eight of the name part; longer
// numbers cut the basis further.
constexpr std::size_t basis_width = 6;
constexpr std::size_t extension_width = 3;
constexpr std::size_t name_width = 8;
/// "~" and seven digits fill the eight characters of the name.
constexpr unsigned largest_n = 9'999'999;

/// One character of an alias: upper case, and '_' for what DOS forbids in a name.
char alias_character(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
    return dos_names::is_allowed_character(static_cast<unsigned char>(c)) ? c : '_';
}

} // namespace

std::string plain_dos_name(std::string_view host_name) {
    if (!dos_names::is_short_name(host_name)) return {};
    return dos_names::upper_case(host_name);
}

AliasParts alias_parts(std::string_view host_name) {
    // A dot counts as the start of an extension only after some other character: ".bashrc" has
    // none and gives the basis BASHRC, while ".tar.gz" splits into TAR and GZ.
    std::size_t first_non_dot = host_name.find_first_not_of('.');
    if (first_non_dot == std::string_view::npos) first_non_dot = host_name.size();
    std::size_t last_dot = host_name.rfind('.');
    std::string_view base = host_name;
    std::string_view extension;
    if (last_dot != std::string_view::npos && last_dot >= first_non_dot) {
        base = host_name.substr(0, last_dot);
        extension = host_name.substr(last_dot + 1);
    }
    AliasParts parts;
    // The width counts the characters kept, not those read, so "my.long file.html" gives the basis
    // MYLONG and the extension HTM.
    for (char c : base) {
        if (parts.basis.size() == basis_width) break;
        if (c == '.' || c == ' ') continue;
        parts.basis.push_back(alias_character(c));
    }
    for (char c : extension) {
        if (parts.extension.size() == extension_width) break;
        if (c == ' ') continue;
        parts.extension.push_back(alias_character(c));
    }
    return parts;
}

std::string alias_name(const AliasParts& parts, unsigned n) {
    std::string digits = std::to_string(n);
    // For n = 12 there are two digits and room for five basis characters, so LONGFI becomes
    // LONGF~12. The min keeps the unsigned subtraction from wrapping when the digits alone would
    // fill the name.
    std::size_t room = name_width - 1 - std::min(digits.size(), name_width - 1);
    std::string name = parts.basis.substr(0, room);
    name.push_back('~');
    name.append(digits);
    if (!parts.extension.empty()) {
        name.push_back('.');
        name.append(parts.extension);
    }
    return name;
}

void DosView::update(std::span<const std::string> host_names) {
    // These views borrow the caller's strings for the length of the call; add copies the text of
    // each name it takes into the pool.
    std::vector<std::string_view> views(host_names.begin(), host_names.end());
    update(std::span<const std::string_view>(views));
}

void DosView::update(std::span<const std::string_view> host_names) {
    std::vector<bool> seen(entries_.size());
    std::vector<std::string_view> new_names;
    for (std::string_view host : host_names) {
        // A name removed earlier has left the table, so when it is listed again it counts as new
        // and may get a different alias.
        std::uint32_t known = find(by_host_, host, false);
        if (known == none)
            new_names.push_back(host);
        else
            seen[known] = true;
    }
    // Removal comes before naming, so a DOS name freed by this listing can go to a new host name
    // in the same update.
    for (std::uint32_t entry = 0; entry < seen.size(); ++entry)
        if (entries_[entry].alive && !seen[entry]) remove(host_of(entries_[entry]));
    if (new_names.empty()) return;
    // Taken before name_new appends its entries, so that rebuild can tell the already sorted names
    // from the unsorted new ones.
    std::size_t first_new = entries_.size();
    name_new(std::move(new_names));
    rebuild(first_new);
}

void DosView::name_new(std::vector<std::string_view> new_names) {
    // Byte order decides every tie, so the names given depend only on the set of names.
    std::sort(new_names.begin(), new_names.end());
    // A host name listed twice would otherwise lose the collision with itself and end up with a
    // second DOS name.
    new_names.erase(std::unique(new_names.begin(), new_names.end()), new_names.end());
    // Room for all of them at once: growing by doubling would leave up to half unused.
    std::size_t host_bytes = 0;
    for (std::string_view host : new_names) host_bytes += host.size();
    entries_.reserve(entries_.size() + new_names.size());
    pool_.reserve(pool_.size() + host_bytes);
    // Both tables are grown up front to a power of two that stays at most half full: 10 live and 5
    // new names need 2 * 15 + 2 = 32 slots. The adds below then cause no further growth.
    std::size_t room = 16;
    while (room < 2 * (live_ + new_names.size()) + 2) room *= 2;
    for (Index* index : {&by_dos_, &by_host_})
        while (index->slots.size() < room) grow(*index, index == &by_dos_);

    struct Plain {
        // An 8.3 name has at most 8 + 1 + 3 = 12 characters, so the text fits in the record
        // itself.
        std::array<char, 12> text;
        std::uint8_t size;
        std::uint32_t host; ///< into new_names, so in byte order of the host names
        std::string_view name() const { return {text.data(), size}; }
    };
    std::vector<Plain> plains;
    std::vector<std::uint32_t> need_alias;
    for (std::uint32_t host = 0; host < new_names.size(); ++host) {
        std::string plain = plain_dos_name(new_names[host]);
        if (plain.empty()) {
            need_alias.push_back(host);
            continue;
        }
        Plain entry{{}, static_cast<std::uint8_t>(plain.size()), host};
        std::copy(plain.begin(), plain.end(), entry.text.begin());
        plains.push_back(entry);
    }
    // Stability keeps equal plain names in byte order of their host names, so the first of a group
    // is its smallest.
    std::stable_sort(plains.begin(), plains.end(),
                     [](const Plain& a, const Plain& b) { return a.name() < b.name(); });

    // Plain names first, so that no alias takes a name a host name already is. Of the
    // names that share a plain name, the one already in upper case keeps it, else the
    // smallest; a plain name given before keeps its owner.
    for (std::size_t group = 0; group < plains.size();) {
        std::string_view plain = plains[group].name();
        std::size_t end = group;
        while (end < plains.size() && plains[end].name() == plain) ++end;
        // A keeper equal to end means that nobody in the group gets the plain name, because an
        // earlier entry owns it, and all of them go on to aliases. Otherwise, of "Readme" and
        // "readme", the first gets README and the second README~1; had "README" been listed too,
        // it would have kept the name.
        std::size_t keeper = end;
        if (find(by_dos_, plain, true) == none) {
            keeper = group;
            for (std::size_t i = group; i < end; ++i)
                if (new_names[plains[i].host] == plain) {
                    keeper = i;
                    break;
                }
            add(new_names[plains[keeper].host], plain);
        }
        for (std::size_t i = group; i < end; ++i)
            if (i != keeper) need_alias.push_back(plains[i].host);
        group = end;
    }

    // Collision losers were appended in order of their plain names. Sorting the indexes restores
    // byte order of the host names, which decides who gets the lower number.
    std::sort(need_alias.begin(), need_alias.end());
    for (std::uint32_t host : need_alias) {
        AliasParts parts = alias_parts(new_names[host]);
        // The counter belongs to the basis alone, whatever the extension, and does not go back
        // when a name is removed. It only says where to start: the search below must still probe,
        // since a host name may itself be LONGFI~1.TXT, or a longer basis cut for its digits may
        // give the same alias.
        auto [counter, inserted] = next_n_.try_emplace(parts.basis, 1u);
        unsigned n = counter->second;
        while (n <= largest_n && find(by_dos_, alias_name(parts, n), true) != none) ++n;
        // A basis with ten million names has no alias left: the name stays unseen.
        if (n > largest_n) continue;
        add(new_names[host], alias_name(parts, n));
        counter->second = n + 1;
    }
}

void DosView::add(std::string_view host_name, std::string_view dos_name) {
    Entry entry;
    entry.host_at = static_cast<std::uint32_t>(pool_.size());
    entry.host_size = static_cast<std::uint16_t>(host_name.size());
    entry.dos_size = static_cast<std::uint8_t>(std::min(dos_name.size(), sizeof entry.dos));
    entry.alive = true;
    std::copy_n(dos_name.begin(), entry.dos_size, entry.dos);
    pool_.append(host_name);
    // The entry and its pool text must be in place before the inserts, which read the key back
    // through the entry's number.
    entries_.push_back(entry);
    auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    insert(by_dos_, index, true);
    insert(by_host_, index, false);
    ++live_;
}

void DosView::rebuild(std::size_t first_new) {
    // The order: the known names in their order, the new ones sorted and merged in.
    auto by_name = [&](std::uint32_t a, std::uint32_t b) {
        return dos_of(entries_[a]) < dos_of(entries_[b]);
    };
    // The surviving part of order_ is still sorted, because removals do not move anything. Only
    // the new entries need a sort, and one merge then joins the two runs.
    std::vector<std::uint32_t> order;
    order.reserve(live_);
    for (std::uint32_t entry : order_)
        if (entries_[entry].alive) order.push_back(entry);
    auto known = static_cast<std::ptrdiff_t>(order.size());
    for (auto entry = static_cast<std::uint32_t>(first_new); entry < entries_.size(); ++entry)
        order.push_back(entry);
    std::sort(order.begin() + known, order.end(), by_name);
    std::inplace_merge(order.begin(), order.begin() + known, order.end(), by_name);

    // The entries and their host names again, the forgotten ones left out.
    std::vector<Entry> entries;
    entries.reserve(order.size());
    std::string pool;
    std::size_t pool_size = 0;
    for (std::uint32_t entry : order) pool_size += entries_[entry].host_size;
    pool.reserve(pool_size);
    for (std::uint32_t entry : order) {
        Entry kept = entries_[entry];
        // Offsets are taken from the new pool while the text is still read from the old one, so
        // neither member may be replaced until this loop is done.
        kept.host_at = static_cast<std::uint32_t>(pool.size());
        kept.order_at = static_cast<std::uint32_t>(entries.size());
        pool.append(host_of(entries_[entry]));
        entries.push_back(kept);
    }
    entries_ = std::move(entries);
    pool_ = std::move(pool);

    // In DOS-name order now: each entry is its own place in the order.
    ++generation_;
    order_.resize(entries_.size());
    // One place more than there are entries: the extra last one links to itself and is where a
    // walk over the names ends. A place that links to itself is live or is this end.
    next_live_.resize(entries_.size() + 1);
    for (std::uint32_t place = 0; place <= entries_.size(); ++place) {
        if (place < entries_.size()) order_[place] = place;
        next_live_[place] = place;
    }
    std::size_t room = 16;
    while (room < 2 * entries_.size() + 2) room *= 2;
    for (Index* index : {&by_dos_, &by_host_}) {
        // Every entry has a new number now, so the old slots mean nothing and both tables are
        // filled again from empty.
        index->slots.assign(room, 0);
        index->used = 0;
    }
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        insert(by_dos_, entry, true);
        insert(by_host_, entry, false);
    }
}

std::uint32_t DosView::find(const Index& index, std::string_view key, bool by_dos) const {
    if (index.slots.empty()) return none;
    // Table sizes are powers of two, so the mask does the work of a modulo. Probing goes slot by
    // slot and ends at an empty one, which exists because the tables are kept at most half full.
    std::size_t mask = index.slots.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(key) & mask;; at = (at + 1) & mask) {
        std::uint32_t slot = index.slots[at];
        if (slot == 0) return none;
        // Slots hold the entry number plus one, leaving 0 to mean empty. The text is compared in
        // full, since different names can meet in the same run of slots.
        if (key_of(slot - 1, by_dos) == key) return slot - 1;
    }
}

void DosView::insert(Index& index, std::uint32_t entry, bool by_dos) {
    // With 16 slots the eighth entry still fits, as 2 * 8 is not above 16; the ninth doubles the
    // table first. There is no check for a key already present, so callers must look it up
    // beforehand.
    if (2 * (index.used + 1) > index.slots.size()) grow(index, by_dos);
    std::size_t mask = index.slots.size() - 1;
    std::size_t at = std::hash<std::string_view>{}(key_of(entry, by_dos)) & mask;
    while (index.slots[at] != 0) at = (at + 1) & mask;
    index.slots[at] = entry + 1;
    ++index.used;
}

void DosView::grow(Index& index, bool by_dos) {
    std::vector<std::uint32_t> old = std::move(index.slots);
    index.slots.assign(std::max<std::size_t>(16, old.size() * 2), 0);
    std::size_t mask = index.slots.size() - 1;
    // The slot values move over unchanged and only their positions are worked out again, so the
    // count of used slots stays as it was.
    for (std::uint32_t slot : old) {
        if (slot == 0) continue;
        std::size_t at = std::hash<std::string_view>{}(key_of(slot - 1, by_dos)) & mask;
        while (index.slots[at] != 0) at = (at + 1) & mask;
        index.slots[at] = slot;
    }
}

void DosView::erase(Index& index, std::uint32_t entry, bool by_dos) {
    std::size_t mask = index.slots.size() - 1;
    std::size_t at = std::hash<std::string_view>{}(key_of(entry, by_dos)) & mask;
    // The search is for this very entry, not for equal text, and an empty slot means that the
    // entry is not in the table.
    while (index.slots[at] != entry + 1) {
        if (index.slots[at] == 0) return;
        at = (at + 1) & mask;
    }
    // Backward shift: every later slot of the run that may move into the gap does, so a
    // probe never stops early at a hole.
    std::size_t gap = at;
    for (std::size_t next = (gap + 1) & mask; index.slots[next] != 0; next = (next + 1) & mask) {
        std::size_t home =
            std::hash<std::string_view>{}(key_of(index.slots[next] - 1, by_dos)) & mask;
        // An entry stays when its home lies after the gap and no later than its own slot, counted
        // round the end of the table. With the gap at 3 and the entry at 5, home 4 stays and home
        // 2 moves into 3. With the gap at 14 and the entry at 1 of 16 slots, home 15 stays and
        // home 13 moves.
        bool stays = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (stays) continue;
        index.slots[gap] = index.slots[next];
        gap = next;
    }
    index.slots[gap] = 0;
    --index.used;
}

std::optional<std::string_view> DosView::host_name(std::string_view dos_name) const {
    std::uint32_t entry = find(by_dos_, dos_name, true);
    if (entry == none) return std::nullopt;
    return host_of(entries_[entry]);
}

std::optional<std::string_view> DosView::dos_name(std::string_view host_name) const {
    std::uint32_t entry = find(by_host_, host_name, false);
    if (entry == none) return std::nullopt;
    return dos_of(entries_[entry]);
}

void DosView::remove(std::string_view host_name) {
    std::uint32_t entry = find(by_host_, host_name, false);
    if (entry == none) return;
    // The entry and its text are left in entries_ and the pool: erase hashes them to find the
    // slots, and order_ still needs the DOS name for its binary searches.
    erase(by_dos_, entry, true);
    erase(by_host_, entry, false);
    Entry& removed = entries_[entry];
    removed.alive = false;
    // An entry not yet in the order (named during this update) has no place to link on.
    if (removed.order_at < order_.size() && order_[removed.order_at] == entry)
        next_live_[removed.order_at] = removed.order_at + 1;
    --live_;
}

std::uint32_t DosView::live_from(std::uint32_t place) const {
    // Follows the links to the next live place and shortens them on the way. With 2, 3 and 4
    // removed, a walk from 2 relinks 2 to 4, goes on to 5 and stops there; the next walk from 2
    // skips 3. Because links are written even in this const method, concurrent callers need a
    // lock.
    while (next_live_[place] != place) {
        next_live_[place] = next_live_[next_live_[place]];
        place = next_live_[place];
    }
    return place;
}

std::optional<std::string_view> DosView::first_dos_name() const {
    if (order_.empty()) return std::nullopt;
    std::uint32_t place = live_from(0);
    if (place == order_.size()) return std::nullopt;
    return dos_of(entries_[order_[place]]);
}

std::optional<std::string_view> DosView::next_dos_name_after(std::string_view after) const {
    // Removed names keep their places, so the order stays sorted and a binary search finds
    // the place; the links then skip what was removed.
    auto place = std::upper_bound(order_.begin(), order_.end(), after,
                                  [&](std::string_view name, std::uint32_t entry) {
                                      return name < dos_of(entries_[entry]);
                                  });
    auto live = live_from(static_cast<std::uint32_t>(place - order_.begin()));
    if (live == order_.size()) return std::nullopt;
    return dos_of(entries_[order_[live]]);
}

std::optional<std::string_view> DosView::first_dos_name_from(std::string_view from,
                                                             Place& place) const {
    // A lower bound, so the name given is itself the answer when it is live. The place is stored
    // even at the end of the order, for the next call to go on from.
    auto first = std::lower_bound(order_.begin(), order_.end(), from,
                                  [&](std::uint32_t entry, std::string_view name) {
                                      return dos_of(entries_[entry]) < name;
                                  });
    std::uint32_t live = live_from(static_cast<std::uint32_t>(first - order_.begin()));
    place = {live, generation_};
    if (live == order_.size()) return std::nullopt;
    return dos_of(entries_[order_[live]]);
}

std::optional<std::string_view> DosView::next_dos_name_after(std::string_view after,
                                                             Place& place) const {
    // A removed name keeps its place and its text, so the place stays good until the
    // order is rebuilt.
    std::uint32_t start;
    // The stored place is used only if the order has not been rebuilt since, it is not the end,
    // and it still carries the name given. If B at place 1 of A, B, C was removed after being
    // returned, its text still matches and the walk goes on at 2 with C.
    if (place.generation == generation_ && place.at < order_.size() &&
        dos_of(entries_[order_[place.at]]) == after) {
        start = place.at + 1;
    } else {
        // After a rebuild the place number is worthless, but the name still says where to go on,
        // at the cost of a binary search.
        auto above = std::upper_bound(order_.begin(), order_.end(), after,
                                      [&](std::string_view name, std::uint32_t entry) {
                                          return name < dos_of(entries_[entry]);
                                      });
        start = static_cast<std::uint32_t>(above - order_.begin());
    }
    std::uint32_t live = live_from(start);
    place = {live, generation_};
    if (live == order_.size()) return std::nullopt;
    return dos_of(entries_[order_[live]]);
}

} // namespace tidyrun::posix
