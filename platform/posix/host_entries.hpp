// The entry an exact DOS name names in a directory, with the one look it gets.
//
// In a directory already read, the view gives the host name and the look confirms it. A
// directory not read yet is not read for a name that can be its own host name (a valid
// 8.3 name in upper case, which any first reading gives to the host name spelt so): the
// look at that name decides, and only when there is no such entry is the directory read
// and its view asked. So a list of exact names whose files are spelt as DOS shows them
// costs one look an entry and never a directory read.
#pragma once

#include <string_view>

#include "platform/machine.hpp"
#include "platform/posix/host_directories.hpp"
#include "platform/posix/host_look.hpp"

namespace tidyrun::posix {

/// The entry named dos_name in directory, or found false; an entry the view knew but the
/// look found gone is forgotten. dos_name is a valid 8.3 name in upper case, as every DOS
/// name of a view is (see hosted::is_canonical_name). A host failure: its outcome.
Status look_up_entry(HostDirectories& directories, HostLooks& looks, Directory& directory,
                     std::string_view dos_name, HostName& host_name, Look& look, bool& found);

} // namespace tidyrun::posix
