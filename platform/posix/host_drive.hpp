// The drive the host file system is to DOS: C:, the only one the POSIX machine has.
#pragma once

#include "platform/machine.hpp"

namespace tidyrun::posix {

/// Drive C: as the machine interface numbers it.
using tidyrun::drive_c;

} // namespace tidyrun::posix
