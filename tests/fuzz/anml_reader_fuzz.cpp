// Fuzz target: the ANML reader. The input is problem text; a problem that
// reads is printed back as ANML.
#include "fuzz_target.h"
#include "parsers/anmlparser.h"
#include "read_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_and_print<ruvel::AnmlParser>(data, size);
    return 0;
}
