// Answer<T>: what a call of the hosted file layer gives back, its value or the failure as a
// value (HostFailure: the DOS outcome, the extended error and the host's error behind it).
// Nothing inside the layer keeps a "last error": the machine takes the failure of the file
// service it was asked for, at the one place where it answers (FileServingMachine), and a
// question the layer asks itself simply drops the failure it got.
#pragma once

#include <cstdint>
#include <utility>

#include "base/assert.hpp"
#include "platform/hosted/host_failure.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

template <class T>
class [[nodiscard]] Answer {
  public:
    Answer(T value) : value_(std::move(value)) {}
    Answer(HostFailure failure) : failure_(failure), ok_(false) {}

    /// The protocol of Result, so that TRY serves here too.
    explicit operator bool() const { return ok_; }
    bool ok() const { return ok_; }
    T& value() & {
        TIDYRUN_ASSERT(ok_);
        return value_;
    }
    T&& value() && {
        TIDYRUN_ASSERT(ok_);
        return std::move(value_);
    }
    const T& value() const& {
        TIDYRUN_ASSERT(ok_);
        return value_;
    }
    const HostFailure& failure() const {
        TIDYRUN_ASSERT(!ok_);
        return failure_;
    }
    /// Whether the failure says only that nothing is there by that name.
    bool names_nothing() const {
        if (ok_ || failure_.status.is_critical()) return false;
        std::uint16_t code = failure_.status.dos_error_code();
        return code == dos_error::file_not_found || code == dos_error::path_not_found ||
               code == dos_error::no_more_files;
    }

  private:
    T value_{};
    HostFailure failure_{success, 0, 0};
    bool ok_ = true;
};

using Checked = Answer<Done>;
inline const Checked done = Checked{Done{}};

/// A DOS error made by the layer itself: its extended error is its own code, and no host
/// error stands behind it.
[[gnu::cold]] inline HostFailure dos_failure(std::uint16_t code) {
    return {Status::dos_error(code), code, 0};
}

} // namespace tidyrun::hosted
