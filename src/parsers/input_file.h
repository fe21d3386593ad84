// Opening the input files of the readers. A path that opens but whose
// characters cannot be read (a directory) is refused, never read as an empty
// text, and so is one that names a file the system will not open (no
// permission, a loop of links): only a path that names nothing is left to the
// caller to report as missing.
#pragma once

#include <fstream>
#include <istream>
#include <string>

namespace ruvel {

// Opens `path` into `in` so that every character is read (white space is not
// skipped) and a read that fails raises its error. Returns false when the
// path names nothing (a missing file, a dangling link, a folder on the way
// that is a file), leaving the message to the caller; raises
// InvalidParameterError "File 'PATH' cannot be read: CAUSE" with the
// system's cause when it names a file that does not open ("Permission
// denied", "Too many levels of symbolic links"), and "File 'PATH' cannot be
// read!" when it opens but cannot be read.
bool open_input_file(std::ifstream& in, const std::string& path);

// Reads past a UTF-8 byte-order mark (the bytes EF BB BF), which some
// editors save at the start of a text, at the current place of `in`. A text
// that begins with only part of one is left as it is.
void skip_byte_order_mark(std::istream& in);

// The error raised for an input file that opened but cannot be read.
[[noreturn]] void throw_unreadable_file(const std::string& path);

}  // namespace ruvel
