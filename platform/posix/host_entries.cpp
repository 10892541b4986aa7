/*
 * Finds the entry a component names and looks at it once or twice: in an unread directory first
 * under the component's own spelling, then under the host name that host_name_of supplies.
 */
#include "platform/posix/host_entries.hpp"

namespace tidyrun::posix {

Status look_up_entry(HostDirectories& directories, HostLooks& looks, Directory& directory,
                     std::string_view component, HostName& host_name, Look& look, bool& found) {
    found = false;
    bool gone = false;
    // A name too long to keep is no host name (readdir gives none so long).
    if (!directory.listed) {
        if (!host_name.assign(component)) return success;
        int fd = TRY(directories.descriptor(directory));
        TRY(looks.look(fd, host_name, directory.xattrs_unavailable, look, gone));
        // Failing here is not final: the component may still be the DOS name of a differently
        // spelt entry, which only the view can tell.
        if (!gone && !is_judged_deleted(directory, host_name.view())) {
            found = true;
            return success;
        }
    }
    std::string_view known;
    bool in_view = false;
    TRY(directories.host_name_of(directory, component, known, in_view));
    if (!in_view) return success;
    if (!host_name.assign(known)) return success;
    int fd = TRY(directories.descriptor(directory));
    TRY(looks.look(fd, host_name, directory.xattrs_unavailable, look, gone));
    if (gone || is_judged_deleted(directory, host_name.view())) {
        directories.forget(directory, host_name);
        return success;
    }
    found = true;
    return success;
}

} // namespace tidyrun::posix
