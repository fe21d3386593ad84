// Opening the input files of the readers. A path that opens but whose
// characters cannot be read (a directory) is refused, never read as an empty
// text.
#pragma once

#include <fstream>
#include <string>

namespace ruvel {

// Opens `path` into `in` so that every character is read (white space is not
// skipped) and a read that fails raises its error. Returns false when the
// path does not open, leaving the message to the caller; raises
// InvalidParameterError "File 'PATH' cannot be read!" when it opens but
// cannot be read.
bool open_input_file(std::ifstream& in, const std::string& path);

// The error raised for an input file that opened but cannot be read.
[[noreturn]] void throw_unreadable_file(const std::string& path);

}  // namespace ruvel
