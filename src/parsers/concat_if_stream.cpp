/*
 * Joins several sources into one character stream and maps a line of the joined text back to its
 * source and the line there. A reader pulls characters through underflow, which refills one chunk
 * from the current source and moves on when that source gives nothing. The same pass counts line
 * feeds and records where each source starts; place searches that record, so it knows only text
 * already delivered. The stream class owns the files and the buffer that borrows theirs.
 */
#include "parsers/concat_if_stream.h"

#include <algorithm>
#include <exception>
#include <ios>
#include <iterator>
#include <utility>

#include "core/errors.h"
#include "parsers/input_file.h"

namespace ruvel {

ConcatStreamBuf::ConcatStreamBuf(std::vector<std::streambuf*> sources_, std::vector<std::string> names_)
    : sources(std::move(sources_)), names(std::move(names_)) {
    setg(chunk, chunk, chunk);
}

ConcatStreamBuf::~ConcatStreamBuf() = default;

ConcatStreamBuf::int_type ConcatStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (current < sources.size()) {
        std::streamsize n = 0;
        try {
            n = sources[current]->sgetn(chunk, static_cast<std::streamsize>(chunk_size));
        } catch (const std::exception&) {
            if (current < names.size()) throw_unreadable_file(names[current]);
            throw;
        }
        if (n > 0) {
            if (!delivered) first_lines.emplace_back(current, line_feeds + 1);
            delivered = true;
            line_feeds += std::count(chunk, chunk + n, '\n');
            last = chunk[n - 1];
            setg(chunk, chunk, chunk + n);
            return traits_type::to_int_type(*gptr());
        }
        ++current;
        // Must be worked out before the two resets below, which clear what is known of the
        // finished source; current is already advanced, so nothing is added after the last one.
        const bool needs_line_feed = delivered && last != '\n' && current < sources.size();
        delivered = false;
        last = '\n';
        if (needs_line_feed) {
            ++line_feeds;
            chunk[0] = '\n';
            setg(chunk, chunk, chunk + 1);
            return traits_type::to_int_type(*gptr());
        }
    }
    setg(chunk, chunk, chunk);
    return traits_type::eof();
}

InputPlace ConcatStreamBuf::place(long line) const {
    // The last source that starts on or before the line holds it.
    auto after = std::upper_bound(first_lines.begin(), first_lines.end(), line,
                                  [](long wanted, const std::pair<std::size_t, long>& source) {
                                      return wanted < source.second;
                                  });
    if (after == first_lines.begin()) return {names.empty() ? std::string() : names.front(), line};
    const auto& [source, first_line] = *std::prev(after);
    return {source < names.size() ? names[source] : std::string(), line - first_line + 1};
}

InputPlace input_place(const std::istream& in, long line) {
    if (const auto* joined = dynamic_cast<const ConcatStreamBuf*>(in.rdbuf())) return joined->place(line);
    return {std::string(), line};
}

std::streamsize ConcatStreamBuf::showmanyc() {
    std::streamsize total = egptr() - gptr();
    for (std::size_t i = current; i < sources.size(); ++i) {
        // in_avail may return -1, which must not lower the total.
        const std::streamsize available = sources[i]->in_avail();
        if (available > 0) total += available;
    }
    return total;
}

ConcatIfStream::ConcatIfStream(std::vector<std::string> paths) {
    try {
        for (const std::string& path : paths) {
            files.push_back(new std::ifstream);
            if (!open_input_file(*files.back(), path))
                throw InvalidParameterError("Input file '") << path << "' does not exist!\n";
            skip_byte_order_mark(*files.back());
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the files made so far are
        // deleted here.
        for (std::ifstream* file : files) delete file;
        throw;
    }
    std::vector<std::streambuf*> sources;
    for (std::ifstream* file : files) sources.push_back(file->rdbuf());
    buffer = new ConcatStreamBuf(std::move(sources), std::move(paths));
    joined = new std::istream(buffer);
    joined->unsetf(std::ios::skipws);
    // The error of a failing file passes through the stream instead of only
    // marking it bad, which a reader would take for the end of the text.
    joined->exceptions(std::ios::badbit);
}

ConcatIfStream::~ConcatIfStream() {
    // Users go before what they use: the stream, its buffer, then the files.
    delete joined;
    delete buffer;
    for (std::ifstream* file : files) delete file;
}

}  // namespace ruvel
