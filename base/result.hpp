// Result<T>: the value of a support operation, or the numbered condition it raised.
#pragma once

#include <cstdint>
#include <utility>

#include "base/assert.hpp"

namespace tidyrun {

/// A raised error condition: its number, 1 to 255. The texts live in conditions.hpp.
struct Failure {
    std::uint8_t condition;
};

/// Makes the failure of condition n, for the operation to return at once. Cold, as are the
/// other ways a failure is made: the compiler then lays out the code that leads to one
/// apart from the usual path, which stays short.
[[gnu::cold]] constexpr Failure raise_error(std::uint8_t n) {
    return Failure{n};
}

template <class T>
class [[nodiscard]] Result {
  public:
    constexpr Result(T value) : value_(std::move(value)), condition_(0) {}
    constexpr Result(Failure failure) : value_{}, condition_(failure.condition) {}

    constexpr explicit operator bool() const { return condition_ == 0; }
    /// The value; asking a failure for it is a bug.
    constexpr T& value() & {
        TIDYRUN_ASSERT(condition_ == 0);
        return value_;
    }
    constexpr T&& value() && {
        TIDYRUN_ASSERT(condition_ == 0);
        return std::move(value_);
    }
    constexpr const T& value() const& {
        TIDYRUN_ASSERT(condition_ == 0);
        return value_;
    }
    constexpr Failure failure() const { return Failure{condition_}; }

  private:
    T value_;
    std::uint8_t condition_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    constexpr Result() : condition_(0) {}
    constexpr Result(Failure failure) : condition_(failure.condition) {}

    constexpr explicit operator bool() const { return condition_ == 0; }
    constexpr void value() const {}
    constexpr Failure failure() const { return Failure{condition_}; }

  private:
    std::uint8_t condition_;
};

using Completion = Result<void>;

/// Whether an operation that gives a value completed, without its value.
template <class T>
constexpr Completion completion_of(const Result<T>& result) {
    if (!result) return result.failure();
    return {};
}

} // namespace tidyrun

/// Evaluates a Result; on failure returns the failure from the enclosing function at once,
/// otherwise gives the value.
#define TRY(expression)                                                                            \
    ({                                                                                             \
        auto try_result_ = (expression);                                                           \
        if (!try_result_) [[unlikely]]                                                             \
            return try_result_.failure();                                                          \
        std::move(try_result_).value();                                                            \
    })
