#include "cli/option_ranges.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "model/configuration.h"

namespace ruvel::cli {

namespace {

constexpr long kNoLimit = std::numeric_limits<long>::max();

struct IntegerRange {
    const char* option;
    char alias;
    long least;
    long most;  // kNoLimit: no upper end
};

// The ranges follow the options' meanings: the six log levels; -1 turns the
// search compression off and 0 or more is its width; rounds, horizons and
// plan sizes count; the four levels of subgoal rewards.
constexpr IntegerRange kIntegerRanges[] = {
    {"logging-level", 'l', 0, 5},
    {"ftp-diamond", 'j', -1, kNoLimit},
    {"smt-max-horizon", 'H', 0, kNoLimit},
    {"smt-optimization-rounds", 'o', 0, kNoLimit},
    {"subgoals-reward", 0, 0, 3},
};

struct FloatRange {
    const char* option;
    char alias;
    double least;
    double most;
};

constexpr FloatRange kFloatRanges[] = {
    {"weight", 'w', 0.0, 1.0},
};

// The value as the command line wrote it (the last time it was given): the
// number it was converted to can differ (1.0000001 shows as 1, a number too
// large for the option as the largest it holds).
template <typename Number>
std::string given_text(const Configuration& config, const char* option, Number value) {
    const std::vector<std::string> texts = config.command_line_texts(option);
    if (!texts.empty()) return texts.back();
    std::ostringstream text;
    text << value;
    return text.str();
}

// A number the option cannot hold is stored as the nearest one it holds; it
// is out of range even where that nearest number is not.
bool given_beyond_long(const Configuration& config, const char* option) {
    const std::vector<std::string> texts = config.command_line_texts(option);
    if (texts.empty()) return false;
    const std::string& text = texts.back();
    long parsed = 0;
    return std::from_chars(text.data(), text.data() + text.size(), parsed).ec == std::errc::result_out_of_range;
}

std::string range_text(long least, long most) {
    if (most == kNoLimit) return std::to_string(least) + " or more";
    return std::to_string(least) + ".." + std::to_string(most);
}

}  // namespace

bool option_values_in_range(const Configuration& config, std::ostream& err) {
    for (const IntegerRange& r : kIntegerRanges) {
        const long value = config.get_integer_value(r.option);
        const bool beyond = given_beyond_long(config, r.option);
        if (value >= r.least && value <= r.most && !beyond) continue;
        const std::string given = given_text(config, r.option, value);
        // A value past the largest one the option holds is no value "or
        // more" would take: the message gives the largest and says so.
        if (beyond && r.most == kNoLimit && value > 0) {
            report(err, "option " + option_name(r.option, r.alias) + " takes " + std::to_string(r.least) + ".." +
                            std::to_string(kNoLimit) + ", not " + given + ": the value is too large");
        } else {
            report(err, "option " + option_name(r.option, r.alias) + " takes " + range_text(r.least, r.most) +
                            ", not " + given);
        }
        return false;
    }
    for (const FloatRange& r : kFloatRanges) {
        const double value = config.get_float_value(r.option);
        // NaN fails both comparisons and is refused with the rest.
        if (value >= r.least && value <= r.most) continue;
        std::ostringstream text;
        text << "option " << option_name(r.option, r.alias) << " takes a value between " << r.least << " and "
             << r.most << ", not " << given_text(config, r.option, value);
        report(err, text.str());
        return false;
    }
    return true;
}

}  // namespace ruvel::cli
