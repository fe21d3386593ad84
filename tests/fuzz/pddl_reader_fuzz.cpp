// Fuzz target: the PDDL reader. The input is a domain followed by a problem,
// as the reader sees the two files joined; a problem that reads is printed
// as ANML.
#include "fuzz_target.h"
#include "parsers/pddlparser.h"
#include "read_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_and_print<ruvel::PddlParser>(data, size);
    return 0;
}
