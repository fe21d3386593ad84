// ANML text of a problem whose own timed effects fall at many instants,
// shared by the tests of planners on such problems.
#pragma once

#include <sstream>
#include <string>

namespace ruvel::testing {

// `n` facts p0 ... made true at the times 1 ... n (a counter c raised by 1
// at each of them, when `numeric`), with the fluent d for a goal, then
// `rest`: the actions and the goal.
inline std::string timed_facts(int n, bool numeric, const std::string& rest) {
    std::ostringstream text;
    text << "fluent boolean d := false;\n";
    if (numeric) text << "fluent integer c := 0;\n";
    for (int i = 0; i < n; ++i) {
        if (numeric)
            text << "[" << i + 1 << "] c :+= 1;\n";
        else
            text << "fluent boolean p" << i << " := false;\n[" << i + 1 << "] p" << i << " := true;\n";
    }
    return text.str() + rest;
}

}  // namespace ruvel::testing
