// Writing texts that were printed in memory to files: a text is printed
// whole before its file is opened, so that a failure to print leaves every
// file as it was.
#pragma once

#include <string>

namespace ruvel {

// Whether the file can be opened for writing. Never truncates: an existing
// file keeps its content, a missing one is created empty.
bool can_open_for_writing(const std::string& path);

// Replaces the file's content by `text`: false when the file does not open;
// InternalError "Unable to write to file 'PATH'" when writing fails.
bool write_text_file(const std::string& path, const std::string& text);

}  // namespace ruvel
