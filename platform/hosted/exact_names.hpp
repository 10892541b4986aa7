// The rule by which an exact component (no wildcard) names a host file in a folder, for
// every hosted machine: its spelling byte for byte; else its one case twin, but only where
// the folder as the run first met it had no other (so no name the run deleted there is it
// without regard to case: that name was then the spelling itself or a second twin); else
// an alias the view made. The view and the names deleted are the machine's; this decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/deleted_names.hpp"
#include "platform/hosted/dos_view.hpp"

namespace tidyrun::hosted {

/// The host name component names in the folder whose view and deleted names these are, or
/// nothing. Where case twins are there but none may be reached, not_found_reason is set
/// to the words that name them (the deleted ones among them); else it is left as it is.
/// Valid until the view next changes.
std::optional<std::string_view> reach_exact(const DosView& view, const DeletedNames& deleted,
                                            std::string_view component,
                                            std::string& not_found_reason);

} // namespace tidyrun::hosted
