#include "support/presence.hpp"

#include "support/critical_errors.hpp"
#include "support/normalise.hpp"

namespace tidyrun {

Result<String> PresenceQuery::first_match(String specification) {
    machine_.set_disk_transfer_address(record_);
    NormalisedSpecification normalised;
    Completion done =
        normalise_specification(machine_, host_, strings_.bytes(specification), normalised);
    strings_.release(specification);
    TRY(done);
    if (normalised.last_component == normalised.length) {
        // Not counted against the limit of the normalisation.
        for (char c : {'*', '.', '*'}) normalised.text[normalised.length++] = c;
        normalised.text[normalised.length] = 0;
    }
    Status found = machine_.find_first(normalised.text, 0);
    if (found.is_critical()) return raise_critical(machine_, found.critical_error());
    if (!found.ok()) return String{};
    std::size_t length = 0;
    while (length < sizeof record_.name && record_.name[length] != 0) ++length;
    return strings_.make(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(record_.name), length));
}

} // namespace tidyrun
