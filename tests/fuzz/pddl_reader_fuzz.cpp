// Fuzz target: the PDDL reader. The input is a domain followed by a problem,
// as the reader sees the two files joined; a problem that reads is printed
// as ANML.
#include <exception>
#include <sstream>
#include <string>

#include "fuzz_target.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/pddlparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ruvel::Environment env;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.unsetf(std::ios::skipws);
    try {
        ruvel::PddlParser parser(env);
        auto problem = parser.parse(in);
        std::ostringstream out;
        out << problem;
    } catch (const std::exception&) {
        // A refused text is an answer, not a fault.
    }
    return 0;
}
