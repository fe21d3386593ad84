#include "parsers/decimal_number.h"

namespace ruvel {

namespace {

// The digits without their leading zeros ("0" for zeros only), so that the
// number library never reads them as octal.
std::string without_leading_zeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

}  // namespace

integer decimal_integer(const std::string& digits) {
    if (!digits.empty() && digits[0] == '-') return -integer(without_leading_zeros(digits.substr(1)));
    return integer(without_leading_zeros(digits));
}

rational decimal_rational(const std::string& text) {
    if (const auto slash = text.find('/'); slash != std::string::npos)
        return rational(decimal_integer(text.substr(0, slash))) / rational(decimal_integer(text.substr(slash + 1)));
    if (text.find('.') != std::string::npos) return rational_from_string(text);
    return rational(decimal_integer(text));
}

}  // namespace ruvel
