// Comparing very long texts in tests. GoogleTest's line diff of two unequal
// multi-line strings takes memory quadratic in their length, so texts of
// many thousand lines are compared here and only the first difference is
// shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace ruvel::testing {

inline ::testing::AssertionResult same_long_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "texts of " << actual.size() << " and " << expected.size()
                                         << " characters differ at offset " << at << ":\n  actual:   \""
                                         << actual.substr(from, 80) << "\"\n  expected: \""
                                         << expected.substr(from, 80) << "\"";
}

}  // namespace ruvel::testing
