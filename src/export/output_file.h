// Writing texts to files so that a file is at every instant its whole old
// text or its whole new text, whatever ends the process: each new text is
// written into a temporary file made beside its target (in the same folder,
// so on the same file system, and within the folder opened, so that only
// the name's length counts), readable by its owner only, flushed to the
// disk, given the target's owner, group, `user.` extended attributes and
// ACL (in the order the target holds them, so that they fit in the room
// its file system gives them as they fit in the target) and mode (where
// the writer may not give the owner or the group, the ACL names them, or
// the file takes less, so that no user gains; a new file what an ordinary
// write gives it: the folder's default ACL, or else the mode the umask
// gives) and then renamed over the target. A path is followed through its symbolic
// links, which stay links; a name that shares the file through a hard link
// keeps the old text, since the target's name gets a new file. A failure,
// an interruption or a fatal signal before the rename removes the temporary
// files (signal_cleanup.h) and leaves every target as it was, as does the
// process's exit while another thread writes.
//
// Devices and pipes are written as they are, and a path that names an open
// standard output or error (/dev/stdout, /dev/fd/2, a file that standard
// output is redirected to) is written through that open descriptor, at its
// position: what they took cannot be taken back.
//
// Every writer goes the same way: the paths are checked, the new texts
// written into their temporary files, the devices and descriptors written,
// then the temporary files renamed over their targets, back to back, with
// the fatal signals held off between the renames. A writer of several files
// holds an advisory lock on their folders across its renames, so that two
// writers of one pair of files at once leave the pair of the one that
// renamed last, never one file of each.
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
// to a file not made yet, the folder of the link's target); a descriptor
// named (/dev/stdout, /dev/fd/N) must be open for writing.
bool can_open_for_writing(const std::string& path);

// A path and the text to write to it.
using OutputText = std::pair<std::string, std::string>;

// Writes each text to the file its path names, all or nothing: every path is
// checked before any file is touched; the texts for devices, pipes and open
// descriptors go first, since what they take cannot be taken back; the
// files are replaced last. Returns an empty text once every text is
// written, or the refusal of the first path that cannot be written, with
// nothing written: "Unable to open file 'PATH' for writing! CAUSE" (the
// system's text, "Is a directory", followed for a missing folder or one
// that is no folder by ": there is no folder 'FOLDER'" or ": 'FOLDER' is
// no folder"), "Unable to
// write to file 'PATH': its folder 'FOLDER' takes no new file" for a file
// whose folder cannot take the temporary file, "...: it is a mount point
// and cannot be replaced", or "...: Read-only file system". A write, flush
// or rename that the system refuses returns "Unable to write to file 'PATH':
// CAUSE" (the system's text, "No space left on device"), and an attribute
// that cannot be kept "...: its extended attribute 'NAME' cannot be kept:
// CAUSE", with the files as they were, but for a device written already or
// a rename refused after another was made; "...: its folder 'FOLDER' stays
// locked by another writer" where another writer holds a folder's lock for
// more than ten seconds. Raises
// CallInterrupted when the calling thread's interruption check (asked
// between chunks and before the renames) asks to stop, leaving the files as
// they were.
// The paths must name different files (same_output_file).
std::string write_text_files(const std::vector<OutputText>& outputs);

// One text, as write_text_files writes it.
std::string write_text_file(const std::string& path, const std::string& text);

// Writes what `print` writes to the file the path names, as
// write_text_files writes one text, for a text too large to hold in memory:
// it is printed straight into the temporary file (or into the device or
// descriptor). `print` is not called when the path is refused; an error of
// `print` propagates and leaves the file as it was, and a failed write is
// returned as write_text_files returns it.
std::string stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print);

// For tests: a function asked at each step of a write that changes a file.
// `chunk`: before a chunk of a new text goes into its temporary file, with
// the chunk's size; `rename`: before the temporary file of the n-th output
// (counted from 0 among the files) is renamed over its target. False makes
// that step fail as on a full disk (ENOSPC). Null (the default) asks nothing.
enum class OutputStep { chunk, rename };
using OutputStepHook = bool (*)(OutputStep step, std::size_t size_or_index);
void set_output_step_hook(OutputStepHook hook);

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
