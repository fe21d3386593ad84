// The location that the generated parsers carry beside each value. Nothing in
// the readers sets one (errors name the scanner's line instead), so it holds
// nothing and costs nothing to move; the parsers' trace prints it as line 1,
// column 1, as an unset location reads.
#pragma once

#include <ostream>

namespace ruvel {

struct GrammarLocation {};

inline std::ostream& operator<<(std::ostream& out, const GrammarLocation&) { return out << "1.1"; }

}  // namespace ruvel

// A reduction leaves the location of its left side as it is.
#define YYLLOC_DEFAULT(Current, Rhs, N) static_cast<void>(0)
