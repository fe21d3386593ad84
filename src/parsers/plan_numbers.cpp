/*
 * Measures the plan number that starts a text, and converts a text only when that measured length
 * covers it whole.
 */
#include "parsers/plan_numbers.h"

#include <string>

#include "parsers/decimal_number.h"

namespace ruvel {

namespace {

std::size_t digits_from(std::string_view text, std::size_t at) {
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::size_t plan_number_length(std::string_view text, bool* fraction) {
    std::size_t end = digits_from(text, 0);
    bool marked = false;
    // A mark counts only with a digit after it: "2." has length 1, "1/3/5" length 3.
    if (end > 0 && end + 1 < text.size() && (text[end] == '.' || text[end] == '/') && is_ascii_digit(text[end + 1])) {
        end = digits_from(text, end + 1);
        marked = true;
    }
    if (fraction != nullptr) *fraction = marked;
    return end;
}

std::optional<rational> plan_number(std::string_view text) {
    if (text.empty() || plan_number_length(text) != text.size()) return std::nullopt;
    const std::size_t slash = text.find('/');
    // A denominator of zeros alone, as in "1/00", is refused before conversion.
    if (slash != std::string_view::npos && text.find_first_not_of('0', slash + 1) == std::string_view::npos)
        return std::nullopt;
    return decimal_rational(std::string(text));
}

}  // namespace ruvel
