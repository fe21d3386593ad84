// The value a constant enters a state's temporal network with: the exact
// rational in the networks of the plan replay, its rounding (computed once,
// beforehand) in the double networks of the search.
#pragma once

#include "core/numbers.h"

namespace ruvel::tp::ftp {

template <typename T>
T network_value(const rational& exact, double rounded);

template <>
inline double network_value<double>(const rational&, double rounded) {
    return rounded;
}

template <>
inline rational network_value<rational>(const rational& exact, double) {
    return exact;
}

}  // namespace ruvel::tp::ftp
