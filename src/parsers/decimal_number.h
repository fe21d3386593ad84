// Numbers written in decimal in reader input. Leading zeros never change the
// value: 010 is ten, 010/004 is five halves.
#pragma once

#include <string>

#include "core/numbers.h"

namespace ruvel {

// Digits, with a leading "-" for a negative number (-010 is minus ten).
integer decimal_integer(const std::string& digits);
// Digits, digits "." digits, or digits "/" digits.
rational decimal_rational(const std::string& text);

}  // namespace ruvel
