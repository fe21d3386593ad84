#include "parsers/input_file.h"

#include <filesystem>
#include <ios>
#include <system_error>

#include "core/errors.h"

namespace ruvel {

void throw_unreadable_file(const std::string& path) {
    throw InvalidParameterError("File '") << path << "' cannot be read!";
}

bool open_input_file(std::ifstream& in, const std::string& path) {
    in.open(path);
    if (!in.is_open()) return false;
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
