// The environment variables of the generated agreement check, read strictly:
// a value that does not parse is refused with a message naming the variable
// and the value, rather than taken for another one (a count that wraps, a
// deadline of none, a folder read as an empty problem).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ruvel::testing::generated {

struct KnobError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole number of 0 or more written in decimal digits only.
inline std::optional<std::uint64_t> whole_number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct SeedRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// RUVEL_GENERATED_SEEDS=first:count, count 1 or more.
inline SeedRange parse_seeds(const std::string& text) {
    const auto colon = text.find(':');
    const auto first = whole_number(text.substr(0, colon));
    const auto count = colon == std::string::npos ? std::nullopt : whole_number(text.substr(colon + 1));
    if (!first || !count)
        throw KnobError("RUVEL_GENERATED_SEEDS is first:count, two whole numbers of 0 or more, not " + text);
    if (*count == 0) throw KnobError("RUVEL_GENERATED_SEEDS=" + text + " runs no seed: the count is 1 or more");
    if (*count - 1 > std::numeric_limits<std::uint64_t>::max() - *first)
        throw KnobError("RUVEL_GENERATED_SEEDS=" + text + " runs past the last seed, " +
                        std::to_string(std::numeric_limits<std::uint64_t>::max()));
    return {*first, *count};
}

// RUVEL_GENERATED_DEADLINE=seconds, a number above 0.
inline double parse_deadline(const std::string& text) {
    const auto refuse = [&text]() {
        return KnobError("RUVEL_GENERATED_DEADLINE is a number of seconds above 0, not " + text);
    };
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) throw refuse();
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds <= 0) throw refuse();
    return seconds;
}

// RUVEL_GENERATED_PENDING=1 turns the constructs pending fixes on, 0 (or
// nothing) leaves them off.
inline bool parse_pending(const std::string& text) {
    if (text.empty() || text == "0") return false;
    if (text == "1") return true;
    throw KnobError("RUVEL_GENERATED_PENDING is 1 (use the constructs pending fixes) or 0, not " + text);
}

// RUVEL_GENERATED_HORIZON=steps, the SMT planner's bound, 1 or more.
inline long parse_horizon(const std::string& text) {
    const auto steps = whole_number(text);
    if (!steps || *steps == 0 || *steps > static_cast<std::uint64_t>(std::numeric_limits<long>::max()))
        throw KnobError("RUVEL_GENERATED_HORIZON is a whole number of steps, 1 or more, not " + text);
    return static_cast<long>(*steps);
}

// The text of the problem file RUVEL_GENERATED_FILE names.
inline std::string read_problem_file(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw KnobError("RUVEL_GENERATED_FILE=" + path + " is a folder, not a problem file");
    std::ifstream in(path);
    if (!in || !std::filesystem::is_regular_file(path, error))
        throw KnobError("RUVEL_GENERATED_FILE=" + path + " is not a file that can be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw KnobError("RUVEL_GENERATED_FILE=" + path + " cannot be read to its end");
    return text.str();
}

// The variable's value; empty when it is not set.
inline std::string knob(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace ruvel::testing::generated
