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
/// the view knew but the look found gone is forgotten. A host failure: its outcome. Inline
/// with its look, which makes system calls (see HostLooks::look).
[[gnu::always_inline]] inline Status look_up_entry(HostDirectories& directories, HostLooks& looks,
                                                   Directory& directory, std::string_view component,
                                                   HostName& host_name, Look& look, bool& found) {
    found = false;
    // Where the directory is not read yet, the component itself first; then the view's
    // host name for it. One look in the code, so that it is inlined once.
    for (bool through_view = directory.listed;; through_view = true) {
        if (through_view) {
            std::string_view known;
            bool in_view = false;
            TRY(directories.host_name_of(directory, component, known, in_view));
            if (!in_view || !host_name.assign(known)) return success;
        } else if (!host_name.assign(component)) {
            return success; // a name too long to keep is no host name (readdir gives none)
        }
        int fd = TRY(directories.descriptor(directory));
        bool gone = false;
        TRY(looks.look(fd, host_name, directory.xattrs_unavailable, look, gone));
        if (!gone && !is_judged_deleted(directory, host_name.view())) {
            found = true;
            return success;
        }
        if (through_view) {
            directories.forget(directory, host_name);
            return success;
        }
    }
}

} // namespace tidyrun::posix
