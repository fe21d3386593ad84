// Several files read as one stream: the characters of the first file, then
// those of the second, and so on. Used to read a PDDL domain and problem as
// one text.
#pragma once

#include <cstddef>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace ruvel {

// A line of a text read from one or more files.
struct InputPlace {
    // The file, empty when the text comes from no named file.
    std::string file;
    long line;
};

// Where line `line` of the text read through `in` lies: in the file of a
// ConcatIfStream that holds it, at its line there; for any other stream,
// `line` itself in no named file.
InputPlace input_place(const std::istream& in, long line);

// Stream buffer over the buffers of several sources, read one after the
// other. A line feed is delivered between two sources when the first does not
// end with one, so that a comment on a source's last line ends with that
// source and line numbers keep counting the lines of each source. A source
// whose read fails raises InvalidParameterError "File 'NAME' cannot be read!"
// with its name from `names` (when given), never an early end of the text.
class ConcatStreamBuf : public std::streambuf {
public:
    explicit ConcatStreamBuf(std::vector<std::streambuf*> sources, std::vector<std::string> names = {});
    ~ConcatStreamBuf() override;

    // Where line `line` (counted from 1 over the joined text) of the text
    // delivered so far lies: the name of its source (empty when the sources
    // have no names) and the line within that source.
    InputPlace place(long line) const;

protected:
    int_type underflow() override;
    // The characters that the current chunk and the sources still to come
    // say they hold.
    std::streamsize showmanyc() override;

private:
    static constexpr std::size_t chunk_size = 1024;

    std::size_t current = 0;
    std::vector<std::streambuf*> sources;
    std::vector<std::string> names;
    char chunk[chunk_size];
    // Whether the current source delivered characters, and its last one.
    bool delivered = false;
    char last = '\n';
    // The line feeds delivered so far, and for each source that delivered
    // characters, its index and the joined line its text starts on.
    long line_feeds = 0;
    std::vector<std::pair<std::size_t, long>> first_lines;
};

// Opens every path, in order, and offers the files as the one stream `joined`,
// which reads every character (white space is not skipped) past each file's
// byte-order mark and lets the error of a file that fails while it is read
// reach the reader.
class ConcatIfStream {
public:
    // Raises InvalidParameterError when a path names nothing ("Input file
    // 'PATH' does not exist!"), does not open or cannot be read (as
    // open_input_file).
    explicit ConcatIfStream(std::vector<std::string> paths);
    virtual ~ConcatIfStream();
    ConcatIfStream(const ConcatIfStream&) = delete;
    ConcatIfStream& operator=(const ConcatIfStream&) = delete;

    std::istream& stream() { return *joined; }

    std::vector<std::ifstream*> files;
    ConcatStreamBuf* buffer = nullptr;
    std::istream* joined = nullptr;
};

}  // namespace ruvel
