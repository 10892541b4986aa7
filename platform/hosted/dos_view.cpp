#include "platform/hosted/dos_view.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "platform/hosted/dos_names.hpp"
#include "platform/hosted/dos_paths.hpp"
#include "platform/hosted/long_names.hpp"
#include "platform/hosted/utf8.hpp"

namespace tidyrun::hosted {

namespace {

constexpr std::size_t basis_width = 6;
constexpr std::size_t extension_width = 3;
constexpr std::size_t name_width = 8;
/// "~" and seven digits fill the eight characters of the name.
constexpr unsigned largest_n = 9'999'999;

/// One character of an alias: upper case, and '_' for what DOS forbids in a name.
char alias_character(char c) {
    if (!dos_names::is_allowed_character(static_cast<unsigned char>(c))) return '_';
    return dos_names::upper(c);
}

/// Calls visit with each name of names, each of which is followed by a zero byte.
template <typename Visit>
void each_name(std::string_view names, Visit&& visit) {
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find('\0', start);
        visit(names.substr(start, end - start));
        start = end + 1;
    }
}

/// The parts an alias is made of: the basis (up to six characters before the last dot,
/// dots and blanks removed, characters DOS forbids turned into '_', upper case) and up to
/// three characters of the last extension. Leading dots never start an extension.
struct AliasParts {
    std::string basis;
    std::string extension;
};

AliasParts alias_parts(std::string_view host_name) {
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

/// BASIS~N.EXT, with the basis cut so that the name part stays within eight characters.
std::string alias_name(const AliasParts& parts, unsigned n) {
    std::string digits = std::to_string(n);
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

} // namespace

std::string case_twins_reason(const std::vector<std::string>& twins) {
    std::string reason = std::to_string(twins.size()) + " names differ from it only in case: ";
    for (std::size_t i = 0; i < twins.size(); ++i) {
        if (i != 0) reason += ", ";
        reason += '\'';
        reason += twins[i];
        reason += '\'';
    }
    return reason;
}

void DosView::update(std::string listing) {
    take(std::move(listing), true);
}

void DosView::update(std::string listing, std::string_view removed_before,
                     std::string_view short_names) {
    std::vector<std::string_view> removed;
    each_name(removed_before, [&](std::string_view host) { removed.push_back(host); });
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    // Those listed again (made anew by another process) stay.
    std::vector<bool> listed_again(removed.size());
    each_name(listing, [&](std::string_view host) {
        auto at = std::lower_bound(removed.begin(), removed.end(), host);
        if (at != removed.end() && *at == host) listed_again[at - removed.begin()] = true;
    });
    std::string gone;
    std::size_t gone_count = 0;
    for (std::size_t i = 0; i < removed.size(); ++i)
        if (!listed_again[i]) {
            gone.append(removed[i]).push_back('\0');
            ++gone_count;
        }
    std::vector<std::string_view>().swap(removed);
    listing.append(gone);
    if (short_names.empty()) {
        take(std::move(listing), true);
    } else {
        // The names put back have no short name of the volume's.
        std::string shorts(short_names);
        shorts.append(gone_count, '\0');
        take(std::move(listing), true, shorts);
    }
    each_name(gone, [&](std::string_view host) { remove(host); });
}

void DosView::add(std::string names) {
    take(std::move(names), false);
}

void DosView::update_with_short_names(std::string listing, std::string_view short_names) {
    take(std::move(listing), true, short_names);
}

void DosView::add_with_short_names(std::string names, std::string_view short_names) {
    take(std::move(names), false, short_names);
}

void DosView::preset(Entry& entry, std::string_view short_name) {
    if (short_name.empty() || short_name.size() > sizeof entry.dos ||
        !dos_names::is_short_name(short_name) || !is_canonical_name(short_name))
        return;
    entry.dos_size = static_cast<std::uint8_t>(short_name.size());
    std::copy(short_name.begin(), short_name.end(), entry.dos);
}

void DosView::set_name_case(const NameCase& name_case) {
    name_case_ = &name_case;
    bool beyond_ascii = &name_case != &ascii_name_case();
    if (beyond_ascii == beyond_ascii_) return;
    beyond_ascii_ = beyond_ascii;
    // The host names' hashes change with the case: their table is made anew.
    std::size_t room = by_host_.slots.size();
    by_host_.slots.assign(room, Slot{});
    by_host_.used = 0;
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry)
        if (entries_[entry].alive) insert(by_host_, entry, false);
}

std::uint32_t DosView::hash_of_folded(std::string_view key) const {
    std::size_t at = 0;
    while (at < key.size() && static_cast<unsigned char>(key[at]) < 0x80) ++at;
    if (at == key.size()) return hash_of(key);
    // Each character in its upper case, as UTF-8; a byte that is no UTF-8 stays itself.
    std::string folded(key.substr(0, at));
    while (at < key.size()) {
        std::size_t from = at;
        char32_t c = next_character(key, at);
        if (c >= 0xDC80 && c <= 0xDCFF && at == from + 1 &&
            static_cast<unsigned char>(key[from]) >= 0x80)
            folded.push_back(key[from]);
        else
            append_utf8(folded, name_case_->upper(c));
    }
    return hash_of(folded);
}

std::size_t DosView::footprint() const {
    return pool_.capacity() + entries_.capacity() * sizeof(Entry) +
           (by_dos_.slots.capacity() + by_host_.slots.capacity()) * sizeof(Slot) +
           next_live_.capacity() * sizeof(std::uint32_t) + next_n_.size() * 64;
}

void DosView::take(std::string listing, bool complete, std::string_view short_names) {
    // The short names are read alongside the listing's names, one for each.
    std::size_t short_at = 0;
    auto next_short_name = [&] {
        if (short_at >= short_names.size()) return std::string_view();
        std::size_t end = short_names.find('\0', short_at);
        if (end == std::string_view::npos) end = short_names.size();
        std::string_view name = short_names.substr(short_at, end - short_at);
        short_at = end + 1;
        return name;
    };
    // Built where it can be in place: every array is reserved at its final size, and the
    // first listing of a directory becomes the view's pool of host names as it is, so
    // that the listing, the view and a copy of either are never alive at once.
    std::size_t first_new = entries_.size();
    std::vector<bool> seen(entries_.size());
    if (entries_.empty()) {
        pool_ = std::move(listing);
        std::size_t count = static_cast<std::size_t>(std::count(pool_.begin(), pool_.end(), '\0'));
        entries_.reserve(count);
        for (std::size_t start = 0; start < pool_.size();) {
            std::size_t end = pool_.find('\0', start);
            Entry entry;
            entry.host_at = static_cast<std::uint32_t>(start);
            entry.host_size = static_cast<std::uint16_t>(end - start);
            entry.order_at = none;
            preset(entry, next_short_name());
            entries_.push_back(entry);
            start = end + 1;
        }
    } else {
        std::size_t new_count = 0;
        std::size_t new_bytes = 0;
        each_name(listing, [&](std::string_view host) {
            std::uint32_t known = find(by_host_, host, false);
            if (known != none) {
                seen[known] = true;
                return;
            }
            ++new_count;
            new_bytes += host.size();
        });
        entries_.reserve(entries_.size() + new_count);
        pool_.reserve(pool_.size() + new_bytes);
        each_name(listing, [&](std::string_view host) {
            std::string_view short_name = next_short_name();
            if (find(by_host_, host, false) != none) return;
            Entry entry;
            entry.host_at = static_cast<std::uint32_t>(pool_.size());
            entry.host_size = static_cast<std::uint16_t>(host.size());
            entry.order_at = none;
            preset(entry, short_name);
            pool_.append(host);
            entries_.push_back(entry);
        });
        std::string().swap(listing);
    }
    if (complete)
        for (std::uint32_t entry = 0; entry < seen.size(); ++entry)
            if (entries_[entry].alive && !seen[entry]) remove(host_of(entries_[entry]));
    std::vector<bool>().swap(seen);
    if (entries_.size() == first_new) return;
    name_new(first_new);
    rebuild();
}

void DosView::name_new(std::size_t first_new) {
    // The plain names go into the entries' own DOS fields until the entries are named.
    struct Fresh {
        DosKey key;
        std::uint32_t entry;
    };
    std::vector<Fresh> sorted(entries_.size() - first_new);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        auto index = static_cast<std::uint32_t>(first_new + i);
        Entry& entry = entries_[index];
        std::string_view host = host_of(entry);
        if (entry.dos_size == 0 && dos_names::is_short_name(host)) {
            entry.dos_size = static_cast<std::uint8_t>(std::min(host.size(), sizeof entry.dos));
            for (std::size_t at = 0; at < entry.dos_size; ++at)
                entry.dos[at] = dos_names::upper(host[at]);
        }
        std::fill(entry.dos + entry.dos_size, entry.dos + sizeof entry.dos, '\0');
        sorted[i] = Fresh{dos_key(entry), index};
    }
    // One sort, by plain name and then host name: the names that need an alias come first
    // (their plain name is empty), and the host names that share a plain name stand
    // together in byte order, which decides every tie. So the names given depend only on
    // the set of names.
    std::sort(sorted.begin(), sorted.end(), [&](const Fresh& a, const Fresh& b) {
        if (a.key != b.key) return a.key < b.key;
        return host_of(entries_[a.entry]) < host_of(entries_[b.entry]);
    });
    std::vector<std::uint32_t> fresh(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) fresh[i] = sorted[i].entry;
    std::vector<Fresh>().swap(sorted);
    // A name listed twice is named once; the other copy stays unnamed and goes.
    fresh.erase(std::unique(fresh.begin(), fresh.end(),
                            [&](std::uint32_t a, std::uint32_t b) {
                                return host_of(entries_[a]) == host_of(entries_[b]);
                            }),
                fresh.end());
    std::size_t room = 16;
    while (room < 2 * (live_ + fresh.size()) + 2) room *= 2;
    for (Index* index : {&by_dos_, &by_host_})
        while (index->slots.size() < room) grow(*index, index == &by_dos_);

    // Plain names first, so that no alias takes a name a host name already is. Of the
    // names that share a plain name, the one already in upper case keeps it, else the
    // smallest; a plain name given before keeps its owner.
    std::vector<std::uint32_t> need_alias;
    std::size_t group = 0;
    while (group < fresh.size() && entries_[fresh[group]].dos_size == 0)
        need_alias.push_back(fresh[group++]);
    while (group < fresh.size()) {
        std::string_view plain = dos_of(entries_[fresh[group]]);
        std::size_t end = group;
        while (end < fresh.size() && dos_of(entries_[fresh[end]]) == plain) ++end;
        std::size_t keeper = end;
        // In a first listing no name was given before: each plain name is free.
        if (first_new == 0 || find(by_dos_, plain, true) == none) {
            keeper = group;
            for (std::size_t i = group; i < end; ++i)
                if (host_of(entries_[fresh[i]]) == plain) {
                    keeper = i;
                    break;
                }
            add(fresh[keeper], dos_of(entries_[fresh[keeper]]));
        }
        for (std::size_t i = group; i < end; ++i) {
            if (i == keeper) continue;
            // A short name the volume gives it, which the view cannot: no alias takes it.
            std::string_view host = host_of(entries_[fresh[i]]);
            if (!same_ignoring_case(host, plain)) reserved_.emplace_back(plain);
            need_alias.push_back(fresh[i]);
        }
        group = end;
    }
    // A first listing of plain names only is in DOS-name order already, as sorted here.
    if (first_new == 0 && need_alias.empty() && fresh.size() == entries_.size())
        known_order_ = std::move(fresh);
    std::vector<std::uint32_t>().swap(fresh);

    std::sort(need_alias.begin(), need_alias.end(), [&](std::uint32_t a, std::uint32_t b) {
        return host_of(entries_[a]) < host_of(entries_[b]);
    });
    for (std::uint32_t entry : need_alias) {
        AliasParts parts = alias_parts(host_of(entries_[entry]));
        auto [counter, inserted] = next_n_.try_emplace(parts.basis, 1u);
        unsigned n = counter->second;
        auto taken = [&](const std::string& alias) {
            return find(by_dos_, alias, true) != none ||
                   std::find(reserved_.begin(), reserved_.end(), alias) != reserved_.end();
        };
        while (n <= largest_n && taken(alias_name(parts, n))) ++n;
        // A basis with ten million names has no alias left: the name stays unseen.
        if (n > largest_n) continue;
        add(entry, alias_name(parts, n));
        counter->second = n + 1;
    }
}

void DosView::add(std::uint32_t index, std::string_view dos_name) {
    Entry& entry = entries_[index];
    if (dos_name.data() != entry.dos) {
        entry.dos_size = static_cast<std::uint8_t>(std::min(dos_name.size(), sizeof entry.dos));
        std::copy_n(dos_name.begin(), entry.dos_size, entry.dos);
        std::fill(entry.dos + entry.dos_size, entry.dos + sizeof entry.dos, '\0');
    }
    entry.alive = true;
    insert(by_dos_, index, true);
    insert(by_host_, index, false);
    ++live_;
}

void DosView::rebuild() {
    // The forgotten entries (and the new names that got no DOS name) go, their host names
    // with them: the pool is packed in place, front to back, in the order of the names in it.
    // Each entry carries its index until the end, so that the indices can follow it.
    const std::size_t old_count = entries_.size();
    for (std::uint32_t entry = 0; entry < old_count; ++entry) entries_[entry].order_at = entry;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return !entry.alive; }),
                   entries_.end());
    // A first listing's entries already stand in the pool's order.
    auto by_place = [](const Entry& a, const Entry& b) { return a.host_at < b.host_at; };
    if (entries_.size() != old_count) known_order_.clear();
    if (!std::is_sorted(entries_.begin(), entries_.end(), by_place)) {
        known_order_.clear();
        std::sort(entries_.begin(), entries_.end(), by_place);
    }
    std::uint32_t packed = 0;
    for (Entry& entry : entries_) {
        if (entry.host_at != packed)
            std::memmove(pool_.data() + packed, pool_.data() + entry.host_at, entry.host_size);
        entry.host_at = packed;
        packed += entry.host_size;
    }
    pool_.resize(packed);
    pool_.shrink_to_fit();

    // In DOS-name order now: each entry is its own place in the order.
    if (known_order_.size() == entries_.size()) {
        // Each cycle of the order moved round once; a done place points at itself.
        for (std::uint32_t start = 0; start < known_order_.size(); ++start) {
            if (known_order_[start] == start) continue;
            Entry kept = entries_[start];
            std::uint32_t at = start;
            for (;;) {
                std::uint32_t from = known_order_[at];
                known_order_[at] = at;
                if (from == start) {
                    entries_[at] = kept;
                    break;
                }
                entries_[at] = entries_[from];
                at = from;
            }
        }
    } else {
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return dos_key(a) < dos_key(b); });
    }
    std::vector<std::uint32_t>().swap(known_order_);
    ++generation_;
    ordered_ = static_cast<std::uint32_t>(entries_.size());
    std::vector<std::uint32_t> new_of_old(old_count, none);
    next_live_.resize(entries_.size() + 1);
    for (std::uint32_t place = 0; place <= entries_.size(); ++place) {
        if (place < entries_.size()) {
            new_of_old[entries_[place].order_at] = place;
            entries_[place].order_at = place;
        }
        next_live_[place] = place;
    }
    std::size_t room = 16;
    while (room < 2 * entries_.size() + 2) room *= 2;
    // Every slot names a live entry, and its key and hash are unchanged: while the tables
    // are of a fitting size, the slots only follow their entries to their new indices.
    bool fitting = true;
    for (Index* index : {&by_dos_, &by_host_})
        fitting = fitting && index->slots.size() >= room && index->slots.size() <= 4 * room;
    if (fitting) {
        for (Index* index : {&by_dos_, &by_host_})
            for (Slot& slot : index->slots)
                if (slot.entry_plus_one != 0)
                    slot.entry_plus_one = new_of_old[slot.entry_plus_one - 1] + 1;
        return;
    }
    for (Index* index : {&by_dos_, &by_host_}) {
        index->slots.assign(room, Slot{});
        index->used = 0;
    }
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        insert(by_dos_, entry, true);
        insert(by_host_, entry, false);
    }
}

std::uint32_t DosView::find(const Index& index, std::string_view key, bool by_dos) const {
    if (index.slots.empty()) return none;
    std::size_t mask = index.slots.size() - 1;
    std::uint32_t hash = key_hash(key, by_dos);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = index.slots[at];
        if (slot.entry_plus_one == 0) return none;
        if (slot.hash == hash && byte_words::same(key_of(slot.entry_plus_one - 1, by_dos), key))
            return slot.entry_plus_one - 1;
    }
}

void DosView::insert(Index& index, std::uint32_t entry, bool by_dos) {
    if (2 * (index.used + 1) > index.slots.size()) grow(index, by_dos);
    std::size_t mask = index.slots.size() - 1;
    std::uint32_t hash = key_hash(key_of(entry, by_dos), by_dos);
    std::size_t at = hash & mask;
    while (index.slots[at].entry_plus_one != 0) at = (at + 1) & mask;
    index.slots[at] = Slot{entry + 1, hash};
    ++index.used;
}

void DosView::grow(Index& index, bool) {
    std::vector<Slot> old = std::move(index.slots);
    index.slots.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    std::size_t mask = index.slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry_plus_one == 0) continue;
        std::size_t at = slot.hash & mask;
        while (index.slots[at].entry_plus_one != 0) at = (at + 1) & mask;
        index.slots[at] = slot;
    }
}

void DosView::erase(Index& index, std::uint32_t entry, bool by_dos) {
    std::size_t mask = index.slots.size() - 1;
    std::size_t at = key_hash(key_of(entry, by_dos), by_dos) & mask;
    while (index.slots[at].entry_plus_one != entry + 1) {
        if (index.slots[at].entry_plus_one == 0) return;
        at = (at + 1) & mask;
    }
    // Backward shift: every later slot of the run that may move into the gap does, so a
    // probe never stops early at a hole.
    std::size_t gap = at;
    for (std::size_t next = (gap + 1) & mask; index.slots[next].entry_plus_one != 0;
         next = (next + 1) & mask) {
        std::size_t home = index.slots[next].hash & mask;
        bool stays = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (stays) continue;
        index.slots[gap] = index.slots[next];
        gap = next;
    }
    index.slots[gap] = Slot{};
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

DosView::Reached DosView::reach(std::string_view component, bool by_case) const {
    std::optional<std::string_view> by_case_host;
    bool twins = false;
    if (!by_host_.slots.empty()) {
        // Every host name that is the component without regard to case is on its chain.
        std::size_t mask = by_host_.slots.size() - 1;
        std::uint32_t hash = key_hash(component, false);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = by_host_.slots[at];
            if (slot.entry_plus_one == 0) break;
            if (slot.hash != hash) continue;
            std::string_view host = host_of(entries_[slot.entry_plus_one - 1]);
            if (byte_words::same(host, component)) return {host, Reached::By::spelling};
            if (!by_case || !same_ignoring_case(host, component, *name_case_)) continue;
            if (by_case_host) twins = true;
            by_case_host = host;
        }
    }
    if (twins) return {std::nullopt, Reached::By::case_twins};
    if (by_case_host) return {by_case_host, Reached::By::name_case};
    if (!is_short_component(component)) return {};
    // Only a DOS name the view made as an alias: a name seen under its own upper-case
    // form is reached by its spelling or its case, never by that form.
    std::uint32_t entry = find(by_dos_, canonical_name(component), true);
    if (entry == none) return {};
    std::string_view host = host_of(entries_[entry]);
    if (same_ignoring_case(host, dos_of(entries_[entry]))) return {};
    return {host, Reached::By::alias};
}

std::vector<std::string> DosView::case_twins(std::string_view component) const {
    std::vector<std::string> twins;
    if (by_host_.slots.empty()) return twins;
    std::size_t mask = by_host_.slots.size() - 1;
    std::uint32_t hash = key_hash(component, false);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = by_host_.slots[at];
        if (slot.entry_plus_one == 0) break;
        std::string_view host = host_of(entries_[slot.entry_plus_one - 1]);
        if (slot.hash == hash && same_ignoring_case(host, component, *name_case_))
            twins.emplace_back(host);
    }
    std::sort(twins.begin(), twins.end());
    return twins;
}

void DosView::remove(std::string_view host_name) {
    std::uint32_t entry = find(by_host_, host_name, false);
    if (entry == none) return;
    erase(by_dos_, entry, true);
    erase(by_host_, entry, false);
    Entry& removed = entries_[entry];
    removed.alive = false;
    // An entry not yet in the order (named during this update) has no place to link on.
    if (removed.order_at < ordered_) next_live_[removed.order_at] = removed.order_at + 1;
    --live_;
}

std::uint32_t DosView::live_from(std::uint32_t place) const {
    if (next_live_.empty()) return place; // never named anything
    while (next_live_[place] != place) {
        next_live_[place] = next_live_[next_live_[place]];
        place = next_live_[place];
    }
    return place;
}

std::optional<std::string_view> DosView::first_dos_name_from(std::string_view from,
                                                             Place& place) const {
    auto first = std::lower_bound(
        entries_.begin(), entries_.begin() + ordered_, from,
        [](const Entry& entry, std::string_view name) { return dos_of(entry) < name; });
    std::uint32_t live = live_from(static_cast<std::uint32_t>(first - entries_.begin()));
    place = {live, generation_};
    if (live == ordered_) return std::nullopt;
    return dos_of(entries_[live]);
}

std::optional<std::string_view> DosView::next_dos_name_after(std::string_view after,
                                                             Place& place) const {
    // A removed name keeps its place and its text, so the place stays good until the
    // order is rebuilt.
    std::uint32_t start;
    if (place.generation == generation_ && place.at < ordered_ &&
        dos_of(entries_[place.at]) == after) {
        start = place.at + 1;
    } else {
        auto above = std::upper_bound(
            entries_.begin(), entries_.begin() + ordered_, after,
            [](std::string_view name, const Entry& entry) { return name < dos_of(entry); });
        start = static_cast<std::uint32_t>(above - entries_.begin());
    }
    std::uint32_t live = live_from(start);
    place = {live, generation_};
    if (live == ordered_) return std::nullopt;
    return dos_of(entries_[live]);
}

} // namespace tidyrun::hosted
