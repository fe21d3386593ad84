// Messages of the `ruvel` front end on standard error: one line each,
// "ruvel: " and the text, ended by exactly one line feed whether or not the
// text (an error's what(), say) brings its own.
#pragma once

#include <iosfwd>
#include <string_view>

namespace ruvel::cli {

// Writes "ruvel: ", `text` and a line feed unless `text` ends with one.
void report(std::ostream& err, std::string_view text);

// Reports a failed write of standard output after an action: false, with a
// message on `err`, when `out` could not take everything written to it
// (a full device, a closed pipe); true when all of it was written.
bool output_written(std::ostream& out, std::ostream& err);

}  // namespace ruvel::cli
