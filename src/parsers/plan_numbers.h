// The numbers of a time-triggered plan's text. The plan reader and the C
// functions that make plan steps read times, delays and durations through
// these, so that a text one of them takes the other takes too, with the same
// value: digits, then "." or "/" and digits ("2", "0.25", "010/004"), never a
// sign, a base prefix or an exponent. Leading zeros never change the value.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/numbers.h"

namespace ruvel {

// Whether `c` is an ASCII digit, whatever the locale.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the plan number at the start of `text`: its digits, and a
// "." or "/" with the digits after it when a digit follows the mark. 0 when
// `text` does not start with a digit. `fraction`, when given, tells whether
// the mark was taken.
std::size_t plan_number_length(std::string_view text, bool* fraction = nullptr);

// The value of `text` when the whole text is one plan number and, for a
// fraction, its denominator is not 0; none otherwise.
std::optional<rational> plan_number(std::string_view text);

// What a plan number is, for messages that refuse another text.
inline constexpr const char* kPlanNumberForm =
    "digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)";

}  // namespace ruvel
