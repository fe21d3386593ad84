#include "parsers/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <system_error>

#include "core/errors.h"

namespace ruvel {

namespace {

// Why `path`, which the stream did not open, does not open: the system's
// error number of opening it for reading, 0 when it opens now. A FIFO
// without a writer is not waited for.
int open_error(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno;
}

}  // namespace

void skip_byte_order_mark(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good()) return;
    static constexpr int mark[] = {0xEF, 0xBB, 0xBF};
    int taken = 0;
    while (taken < 3 && buffer->sgetc() == mark[taken]) {
        buffer->sbumpc();
        ++taken;
    }
    // Part of a mark goes back, to be refused as the reader refuses it.
    while (taken > 0 && taken < 3 && buffer->sungetc() != std::streambuf::traits_type::eof()) --taken;
}

void throw_unreadable_file(const std::string& path) {
    throw InvalidParameterError("File '") << path << "' cannot be read!";
}

bool open_input_file(std::ifstream& in, const std::string& path) {
    in.open(path);
    if (!in.is_open()) {
        // A path that names nothing is missing; any other cause is the
        // system's, given as the shell gives it.
        const int error = open_error(path);
        if (error == ENOENT || error == ENOTDIR) return false;
        if (error == 0) throw_unreadable_file(path);
        throw InvalidParameterError("File '") << path << "' cannot be read: "
                                              << std::generic_category().message(error);
    }
    in.unsetf(std::ios::skipws);
    // A directory opens like a file on some systems; its first read fails.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw_unreadable_file(path);
    in.peek();
    if (in.bad()) throw_unreadable_file(path);
    // A read that fails later raises its error instead of only marking the
    // stream bad, which a reader would take for the end of the text.
    in.exceptions(std::ios::badbit);
    return true;
}

}  // namespace ruvel
