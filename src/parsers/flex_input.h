// Reading the scanners' input from a C++ stream.
#pragma once

#include <iosfwd>

namespace ruvel {

// Stores up to `max` characters of `in` into `buffer` and returns how many it
// stored; 0 means the input has ended. It takes what the stream has buffered
// without blocking and, when that is nothing, blocks for one character, so it
// serves both file streams and streams that fill their buffer one chunk at a
// time. A failed read ends the input.
long flex_get_input(std::istream* in, char* buffer, long max);

}  // namespace ruvel
