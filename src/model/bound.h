// A bound on a difference or a duration: a value and whether the value itself
// is excluded. Of two bounds on the same quantity the smaller value is the
// tighter upper bound; with equal values the strict one is tighter.
#pragma once

namespace ruvel {

template <typename T>
struct Bound {
    T value;
    bool strict;

    bool operator==(const Bound& other) const = default;
};

}  // namespace ruvel
