// Comparing the exact times of plan validation quickly. An exact rational
// comparison, even an equality, costs thousands of instructions, and a
// validation compares times for every event. Its times are rounded to 5
// decimal digits, so nearly all of them are a whole number of ticks of
// 10^-5 that fits in a machine word, and such times compare as integers.
// Others compare through their double values where those differ by far
// more than a double's error, and exactly otherwise.
#pragma once

#include <cstdint>

#include "core/numbers.h"

namespace ruvel {

class TimeKey {
public:
    // Refers to `t`, which must outlive the key.
    explicit TimeKey(const rational& t);

    // Negative, zero or positive as a is before, at or after b; exact.
    friend int compare_times(const TimeKey& a, const TimeKey& b);

private:
    const rational* exact_;
    double approx_;
    std::int64_t ticks_;
    bool counted_;
};

}  // namespace ruvel
