// The numeric options of the command line whose values have a range: a
// value the parser converts but no component can mean (a logging level of
// 99, a negative number of rounds) is refused before any action runs.
#pragma once

#include <iosfwd>

namespace ruvel {
class Configuration;
}

namespace ruvel::cli {

// True when every ranged option holds a value of its range; otherwise
// reports the first one outside, naming the option and the value, and
// returns false.
bool option_values_in_range(const Configuration& config, std::ostream& err);

}  // namespace ruvel::cli
