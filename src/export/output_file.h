// Writing texts to files as a user expects of a "save": the file a path
// names is written in place, through its symbolic links, so that it keeps
// its other names (hard links), its mode and its owner; a text is ready
// whole before its file is touched, and a failure, an interruption or a
// signal that ends the process leaves every file as it was and nothing
// beside it (signal_cleanup.h). Devices and pipes are written in place too,
// but what they took cannot be taken back.
//
// Every writer goes the same way: the paths are checked, the new texts
// printed (in memory, or into a new file beside the target for a text too
// large to hold) and each existing target's old content copied aside; then
// devices and pipes are written; then the files, the old contents to be put
// back when any of them fails.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace ruvel {

// Whether the path can be written, found out without creating or changing
// anything: an existing file must be writable and no folder; a missing one
// needs a folder that exists and takes new files (through a symbolic link
// to a file not made yet, the folder of the link's target).
bool can_open_for_writing(const std::string& path);

// A path and the text to write to it.
using OutputText = std::pair<std::string, std::string>;

// Writes each text to the file its path names, all or nothing: every path is
// checked before any file is touched; the texts for devices and pipes go
// first, since what they take cannot be taken back; when a write fails or
// is interrupted (the calling thread's interruption check, asked between
// chunks, or a fatal signal), the files already written (the failing one
// too) get their old content back and the files made are removed. Returns
// the first path that cannot be written, with nothing written, or an empty
// text once every text is written; InternalError "Unable to write to file
// 'PATH'" when a write fails (also when an existing file's old content
// cannot be read or copied aside), CallInterrupted when the check asks to
// stop. The paths must name different files (same_output_file).
std::string write_text_files(const std::vector<OutputText>& outputs);

// One text, as write_text_files writes it: false when the file cannot be
// written, with nothing written.
bool write_text_file(const std::string& path, const std::string& text);

// Writes what `print` writes to the file the path names, as
// write_text_files writes one text, for a text too large to hold in memory:
// the text is streamed into a new file beside the target (or in the
// system's temporary folder when that folder takes no new file), which then
// becomes the target when there was none, or is copied into it. A device or
// a pipe is written directly. False when the path cannot be written
// (`print` is not called); an error of `print` propagates and leaves the
// file as it was, as do the failures of write_text_files.
bool stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print);

// For tests: a function asked before each chunk of a new text is written
// into its target, with the chunk's size; false makes that write fail as on
// a full disk. Null (the default) asks nothing.
using TargetWriteFault = bool (*)(std::size_t bytes);
void set_target_write_fault(TargetWriteFault fault);

// Whether writing to both paths would write one file, however they are
// spelled. When both name existing files: whether they are the same file
// (device and inode, so hard and symbolic links count). When neither does:
// whether they resolve to the same absolute path, with dot components and
// the folders' symbolic links resolved and a symbolic link to a file not
// yet made taken as that file. An existing and a missing file are two.
bool same_output_file(const std::string& first, const std::string& second);

// Whether writing to `output` would replace the content of the file
// `input`: both name one existing regular file, however they are spelled
// (a symbolic or hard link, "./", ".."). A device or a pipe is not replaced
// by writing to it, and a missing input is no input.
bool writes_over_input(const std::string& output, const std::string& input);

// The refusal of the first output that would replace an input
// (writes_over_input): "The output file 'OUTPUT' would replace the input
// file 'INPUT'"; empty when every output spares every input.
std::string refusal_to_write_over_inputs(const std::vector<std::string>& outputs,
                                         const std::vector<std::string>& inputs);
// The same refusal raised as InvalidParameterError.
void refuse_writing_over_inputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

}  // namespace ruvel
