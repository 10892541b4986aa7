// The entry an exact component names in a directory, under long names, with the one look
// it gets.
//
// In a directory already read, the view gives the host name and the look confirms it. A
// directory not read yet is not read for a name that is a host name byte for byte, which
// the rules put first: the look at that name decides, and only when there is no such entry
// is the directory read and its view asked. So a list of exact names spelt as the files are
// costs one look an entry and never a directory read.
#pragma once

#include <string_view>

#include "platform/machine.hpp"
#include "platform/posix/host_directories.hpp"
#include "platform/posix/host_look.hpp"

namespace tidyrun::posix {

/// The entry an exact component (no wildcard) names in directory, or found false; an entry
/// the view knew but the look found gone is forgotten. A host failure: its outcome.
Status look_up_entry(HostDirectories& directories, HostLooks& looks, Directory& directory,
                     std::string_view component, HostName& host_name, Look& look, bool& found);

} // namespace tidyrun::posix
