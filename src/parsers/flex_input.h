// What the ANML and the PDDL scanner share at run time: reading their input
// from a C++ stream, and the error for a character that no rule takes.
#pragma once

#include <iosfwd>

#include "core/errors.h"

namespace ruvel {

// Stores up to `max` characters of `in` into `buffer` and returns how many it
// stored; fewer than `max` only where the input ends, and 0 once it has
// ended. Reading blocks until `max` characters or the end have come, so that
// streams that fill their buffer a chunk at a time still fill the scanner's
// buffer. A failed read ends the input.
long flex_get_input(std::istream* in, char* buffer, long max);

// "Unknown character 'c' at lineN", where a byte that does not print (a NUL,
// a control character, a byte above 0x7e) is written \xHH, so that the text
// is neither cut short nor unreadable.
ParserError unknown_character(char c, int line);

}  // namespace ruvel
