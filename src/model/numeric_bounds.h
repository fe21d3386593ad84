// Rationals extended with -inf and +inf: the bounds of the interval
// arithmetic by which the type checker gives sums, differences, products and
// quotients their bounded numeric types.
#pragma once

#include "core/numbers.h"

namespace ruvel {

class PossiblyInfiniteRational {
public:
    // A finite value.
    explicit PossiblyInfiniteRational(const rational& value);
    // +inf when `positive`, else -inf.
    static PossiblyInfiniteRational infinity(bool positive);

    bool is_infinite() const { return infinite_; }
    bool is_positive() const { return positive_; }
    // The finite value; InternalError on an infinity.
    const rational& num() const;

    // InternalError for the undefined cases (+inf + -inf, inf - inf of equal
    // signs, an infinite or zero divisor).
    PossiblyInfiniteRational operator+(const PossiblyInfiniteRational& other) const;
    PossiblyInfiniteRational operator-(const PossiblyInfiniteRational& other) const;
    PossiblyInfiniteRational operator*(const PossiblyInfiniteRational& other) const;
    PossiblyInfiniteRational operator/(const PossiblyInfiniteRational& other) const;

    // The larger (smaller) of this value and `other`.
    const PossiblyInfiniteRational& max(const PossiblyInfiniteRational& other) const;
    const PossiblyInfiniteRational& min(const PossiblyInfiniteRational& other) const;

private:
    PossiblyInfiniteRational(bool infinite, bool positive);

    rational value_;
    bool infinite_;
    bool positive_;
};

}  // namespace ruvel
