/*
 * Gives a time a double, a pointer to its exact value and, where possible, a whole count of ticks,
 * then compares two times by the cheapest form that settles their order.
 */
#include "export/time_order.h"

#include <algorithm>
#include <cmath>

namespace ruvel {

namespace {

const integer& ticks_per_unit() {
    static const integer scale(100000L);
    return scale;
}

// Beyond this many ticks a count is not kept (the doubles then decide).
const integer& most_ticks() {
    static const integer bound(std::int64_t(1) << 60);
    return bound;
}

}  // namespace

TimeKey::TimeKey(const rational& t) : exact_(&t), approx_(static_cast<double>(t)), ticks_(0), counted_(false) {
    const integer d = t.denominator();
    const integer& scale = ticks_per_unit();
    if (d > scale) return;
    const integer per_denominator = scale / d;
    // Integer division drops the remainder, so multiplying back tells whether d divides the scale:
    // 3/8 gives 12500 per eighth and 37500 ticks, while 1/3 gives 33333, and 99999 is not 100000.
    if (per_denominator * d != scale) return;
    const integer ticks = t.numerator() * per_denominator;
    if (ticks > most_ticks() || -ticks > most_ticks()) return;
    ticks_ = static_cast<long>(ticks);
    counted_ = true;
}

int compare_times(const TimeKey& a, const TimeKey& b) {
    if (a.counted_ && b.counted_) return a.ticks_ < b.ticks_ ? -1 : (a.ticks_ > b.ticks_ ? 1 : 0);
    const double x = a.approx_;
    const double y = b.approx_;
    // The margin grows with the times beyond 1; closer or non-finite doubles fall through to the
    // exact values.
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x - y) > 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)}))
        return x < y ? -1 : 1;
    if (*a.exact_ == *b.exact_) return 0;
    return *a.exact_ < *b.exact_ ? -1 : 1;
}

}  // namespace ruvel
