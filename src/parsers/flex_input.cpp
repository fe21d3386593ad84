#include "parsers/flex_input.h"

#include <cstdio>
#include <istream>

namespace ruvel {

long flex_get_input(std::istream* in, char* buffer, long max) {
    if (max <= 0 || !in->good()) return 0;
    in->read(buffer, max);
    return static_cast<long>(in->gcount());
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
