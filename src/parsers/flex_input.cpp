#include "parsers/flex_input.h"

#include <cstdio>
#include <istream>
#include <utility>

namespace ruvel {

long flex_get_input(std::istream* in, char* buffer, long max) {
    if (max <= 0 || !in->good()) return 0;
    in->read(buffer, max);
    return static_cast<long>(in->gcount());
}

std::size_t remaining_input_bytes(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good()) return 0;
    // What the buffer holds and, beyond it, what it says its source still
    // has (a file tells its size); nothing is read.
    const std::streamsize available = buffer->in_avail();
    return available > 0 ? static_cast<std::size_t>(available) : 0;
}

namespace {

// One text at a time: the grammar copies it before it asks for a token again.
thread_local std::string last_text;

}  // namespace

const std::string* scanned_text(const char* text, std::size_t length) {
    last_text.assign(text, length);
    return &last_text;
}

const std::string* scanned_text(std::string&& text) {
    last_text = std::move(text);
    return &last_text;
}

UnknownCharacterError unknown_character(char c, long line, const std::string& file) {
    const auto byte = static_cast<unsigned char>(c);
    char shown[5] = {c, '\0'};
    if (byte < 0x20 || byte > 0x7e) std::snprintf(shown, sizeof shown, "\\x%02x", byte);
    UnknownCharacterError error((file.empty() ? std::string() : file + ": ") + "Unknown character '");
    error << shown << "' at line" << line;
    return error;
}

}  // namespace ruvel
