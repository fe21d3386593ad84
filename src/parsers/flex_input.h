// What the ANML and the PDDL scanner share at run time: reading their input
// from a C++ stream, handing on token texts, and the error for a character
// that no rule takes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "core/errors.h"

namespace ruvel {

// Stores up to `max` characters of `in` into `buffer` and returns how many it
// stored; fewer than `max` only where the input ends, and 0 once it has
// ended. Reading blocks until `max` characters or the end have come, so that
// streams that fill their buffer a chunk at a time still fill the scanner's
// buffer. A failed read ends the input.
long flex_get_input(std::istream* in, char* buffer, long max);

// The number of characters left in `in` as far as its buffer can tell (a
// file, a string, the files of a ConcatIfStream), else 0. Reads nothing.
std::size_t remaining_input_bytes(std::istream& in);

// The text of the token just scanned, for the grammar to keep a copy of:
// valid until the next token of the same thread is scanned.
const std::string* scanned_text(const char* text, std::size_t length);
const std::string* scanned_text(std::string&& text);

// A character that no rule of a scanner takes. The scanner has moved past it,
// so a scan that only looks for a later token may go on.
class UnknownCharacterError : public ParserError {
public:
    using ParserError::ParserError;
};

// "Unknown character 'c' at lineN", where a byte that does not print (a NUL,
// a control character, a byte above 0x7e) is written \xHH, so that the text
// is neither cut short nor unreadable. With a file name, the text starts
// with the name and ": ".
UnknownCharacterError unknown_character(char c, long line, const std::string& file = {});

}  // namespace ruvel
