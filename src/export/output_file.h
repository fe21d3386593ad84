// Writing texts to files so that a failure to print leaves every file as it
// was: a text is printed whole in memory before its file is opened, or, for
// a text too large to hold, printed into a new file that then replaces the
// old one.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace ruvel {

// Whether the file can be opened for writing. Never truncates: an existing
// file keeps its content, a missing one is created empty.
bool can_open_for_writing(const std::string& path);

// Replaces the file's content by `text`: false when the file does not open;
// InternalError "Unable to write to file 'PATH'" when writing fails.
bool write_text_file(const std::string& path, const std::string& text);

// Replaces the file's content by what `print` writes, streamed into a new
// file in the same folder that takes the file's place once `print` has
// returned; a path that names no regular file (a terminal, a pipe) is
// written directly. False when the file cannot be written; an error of
// `print` propagates and leaves the file as it was; InternalError "Unable to
// write to file 'PATH'" when writing fails.
bool stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print);

// Whether writing to both paths would write one file, however they are
// spelled. When both name existing files: whether they are the same file
// (device and inode, so hard and symbolic links count). When neither does:
// whether they resolve to the same absolute path, with dot components and
// the folders' symbolic links resolved and a symbolic link to a file not
// yet made taken as that file. An existing and a missing file are two.
bool same_output_file(const std::string& first, const std::string& second);

}  // namespace ruvel
