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
    // The buffer is asked directly, so that a stream that cannot seek keeps
    // its state.
    const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(-1)) return 0;
    const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    buffer->pubseekpos(here, std::ios_base::in);
    if (end == std::streampos(-1) || end < here) return 0;
    return static_cast<std::size_t>(end - here);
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

ParserError unknown_character(char c, int line) {
    const auto byte = static_cast<unsigned char>(c);
    char shown[5] = {c, '\0'};
    if (byte < 0x20 || byte > 0x7e) std::snprintf(shown, sizeof shown, "\\x%02x", byte);
    ParserError error("Unknown character '");
    error << shown << "' at line" << line;
    return error;
}

}  // namespace ruvel
