// Messages of the `ruvel` front end on standard error: one line each,
// "ruvel: " and the text, ended by exactly one line feed whether or not the
// text (an error's what(), say) brings its own.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ruvel::cli {

// Writes "ruvel: ", `text` and a line feed unless `text` ends with one.
void report(std::ostream& err, std::string_view text);

// An option as messages name it: "--name", and " (-a)" after it for an
// option with the one-letter alias a (alias 0: none).
std::string option_name(const char* option, char alias);

// Writes "ruvel: warning: " and each text, one line each, every distinct
// text once in the order first given.
void report_warnings(std::ostream& err, const std::vector<std::string>& warnings);

// Reports a failed write of standard output after an action: false, with a
// message on `err`, when `out` could not take everything written to it
// (a full device, a closed pipe); true when all of it was written.
bool output_written(std::ostream& out, std::ostream& err);

}  // namespace ruvel::cli
