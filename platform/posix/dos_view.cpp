#include "platform/posix/dos_view.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/dos_names.hpp"

namespace tidyrun::posix {

namespace {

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

void DosView::update(std::span<const std::string> host_names) {
    std::unordered_set<std::string_view> present(host_names.begin(), host_names.end());
    std::vector<std::string> gone;
    for (const auto& [host, dos] : dos_of_host_)
        if (!present.contains(host)) gone.push_back(host);
    for (const std::string& host : gone) remove(host);

    std::vector<std::string> new_names;
    for (const std::string& host : host_names)
        if (!dos_of_host_.contains(host)) new_names.push_back(host);
    name_new(std::move(new_names));
}

void DosView::name_new(std::vector<std::string> new_names) {
    // Byte order decides every tie, so the names given depend only on the set of names.
    std::sort(new_names.begin(), new_names.end());
    new_names.erase(std::unique(new_names.begin(), new_names.end()), new_names.end());

    std::map<std::string, std::vector<const std::string*>> by_plain_name;
    std::vector<const std::string*> need_alias;
    for (const std::string& host : new_names) {
        std::string plain = plain_dos_name(host);
        if (plain.empty())
            need_alias.push_back(&host);
        else
            by_plain_name[plain].push_back(&host);
    }

    // Plain names first, so that no alias takes a name a host name already is. Of the
    // names that share a plain name, the one already in upper case keeps it, else the
    // smallest; a plain name given before keeps its owner.
    for (const auto& [plain, hosts] : by_plain_name) {
        const std::string* keeper = nullptr;
        if (!host_of_dos_.contains(plain)) {
            auto upper = std::find_if(hosts.begin(), hosts.end(),
                                      [&](const std::string* host) { return *host == plain; });
            keeper = upper != hosts.end() ? *upper : hosts.front();
            add(*keeper, plain);
        }
        for (const std::string* host : hosts)
            if (host != keeper) need_alias.push_back(host);
    }

    std::sort(need_alias.begin(), need_alias.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* host : need_alias) {
        AliasParts parts = alias_parts(*host);
        auto [counter, inserted] = next_n_.try_emplace(parts.basis, 1u);
        unsigned n = counter->second;
        while (n <= largest_n && host_of_dos_.contains(alias_name(parts, n))) ++n;
        // A basis with ten million names has no alias left: the name stays unseen.
        if (n > largest_n) continue;
        add(*host, alias_name(parts, n));
        counter->second = n + 1;
    }
}

void DosView::add(const std::string& host_name, const std::string& dos_name) {
    host_of_dos_.emplace(dos_name, host_name);
    dos_of_host_.emplace(host_name, dos_name);
    dos_order_.insert(dos_name);
}

const std::string* DosView::host_name(std::string_view dos_name) const {
    auto found = host_of_dos_.find(std::string(dos_name));
    return found == host_of_dos_.end() ? nullptr : &found->second;
}

const std::string* DosView::dos_name(std::string_view host_name) const {
    auto found = dos_of_host_.find(std::string(host_name));
    return found == dos_of_host_.end() ? nullptr : &found->second;
}

void DosView::remove(std::string_view host_name) {
    auto found = dos_of_host_.find(std::string(host_name));
    if (found == dos_of_host_.end()) return;
    host_of_dos_.erase(found->second);
    dos_order_.erase(found->second);
    dos_of_host_.erase(found);
}

const std::string* DosView::next_dos_name(const std::string* after) const {
    auto next = after == nullptr ? dos_order_.begin() : dos_order_.upper_bound(*after);
    return next == dos_order_.end() ? nullptr : &*next;
}

const std::string* DosView::next_dos_name_after(std::string_view after) const {
    auto next = dos_order_.upper_bound(after);
    return next == dos_order_.end() ? nullptr : &*next;
}

} // namespace tidyrun::posix
