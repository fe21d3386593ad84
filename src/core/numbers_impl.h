// The Boost.Multiprecision objects behind ruvel::integer and ruvel::rational.
// Include this only from .cpp files that need the digits themselves (for
// example to hand a value to a solver); everything else uses core/numbers.h.
#pragma once

#include <utility>

#include <boost/multiprecision/cpp_int.hpp>

#include "core/numbers.h"

namespace ruvel {

using big_int = boost::multiprecision::cpp_int;
using big_rational = boost::multiprecision::cpp_rational;

class integer::integer_impl {
public:
    integer_impl() = default;
    explicit integer_impl(big_int v) : value(std::move(v)) {}

    big_int value;
};

class rational::rational_impl {
public:
    rational_impl() = default;
    // `v` must already be normalised (denominator >= 1, no common factor).
    explicit rational_impl(big_rational v) : value(std::move(v)) {}

    big_rational value;
};

}  // namespace ruvel
