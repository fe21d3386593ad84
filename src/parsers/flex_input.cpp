#include "parsers/flex_input.h"

#include <istream>

namespace ruvel {

long flex_get_input(std::istream* in, char* buffer, long max) {
    long stored = 0;
    while (stored < max) {
        if (in->good()) {
            const std::streamsize got = in->readsome(buffer + stored, max - stored);
            if (got > 0 || in->eof()) return stored + static_cast<long>(got);
        } else if (in->eof()) {
            return stored;
        }
        const int c = in->get();
        if (in->fail() || in->bad()) return stored;
        buffer[stored++] = static_cast<char>(c);
    }
    return stored;
}

}  // namespace ruvel
