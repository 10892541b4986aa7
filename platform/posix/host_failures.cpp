/*
 * Turns an errno or a DOS code into an outcome and notes its extended error; a DOS code zeroes the
 * errno, so no older one is reported.
 */
#include "platform/posix/host_failures.hpp"

#include "platform/posix/errors.hpp"

namespace tidyrun::posix {

Status HostFailures::from_errno(int error, bool character_device) {
    HostFailure failure = failure_from_errno(error, character_device);
    extended_error_ = failure.extended_error;
    host_error_ = error;
    return failure.status;
}

Status HostFailures::dos(std::uint16_t code) {
    extended_error_ = code;
    host_error_ = 0;
    return Status::dos_error(code);
}

} // namespace tidyrun::posix
