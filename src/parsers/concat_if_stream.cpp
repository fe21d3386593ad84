#include "parsers/concat_if_stream.h"

#include <utility>

#include "core/errors.h"

namespace ruvel {

ConcatStreamBuf::ConcatStreamBuf(std::vector<std::streambuf*> sources_) : sources(std::move(sources_)) {
    setg(chunk, chunk, chunk);
}

ConcatStreamBuf::~ConcatStreamBuf() = default;

ConcatStreamBuf::int_type ConcatStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (current < sources.size()) {
        const std::streamsize n = sources[current]->sgetn(chunk, static_cast<std::streamsize>(chunk_size));
        if (n > 0) {
            delivered = true;
            last = chunk[n - 1];
            setg(chunk, chunk, chunk + n);
            return traits_type::to_int_type(*gptr());
        }
        ++current;
        const bool needs_line_feed = delivered && last != '\n' && current < sources.size();
        delivered = false;
        last = '\n';
        if (needs_line_feed) {
            chunk[0] = '\n';
            setg(chunk, chunk, chunk + 1);
            return traits_type::to_int_type(*gptr());
        }
    }
    setg(chunk, chunk, chunk);
    return traits_type::eof();
}

ConcatIfStream::ConcatIfStream(std::vector<std::string> paths) {
    try {
        for (const std::string& path : paths) {
            files.push_back(new std::ifstream(path));
            if (!files.back()->is_open())
                throw InvalidParameterError("Input file '") << path << "' does not exist!\n";
        }
    } catch (...) {
        for (std::ifstream* file : files) delete file;
        throw;
    }
    std::vector<std::streambuf*> sources;
    for (std::ifstream* file : files) sources.push_back(file->rdbuf());
    buffer = new ConcatStreamBuf(std::move(sources));
    joined = new std::istream(buffer);
}

ConcatIfStream::~ConcatIfStream() {
    delete joined;
    delete buffer;
    for (std::ifstream* file : files) delete file;
}

}  // namespace ruvel
