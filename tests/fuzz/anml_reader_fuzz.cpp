// Fuzz target: the ANML reader. The input is problem text; a problem that
// reads is printed back as ANML.
#include <exception>
#include <sstream>
#include <string>

#include "fuzz_target.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ruvel::Environment env;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.unsetf(std::ios::skipws);
    try {
        ruvel::AnmlParser parser(env);
        auto problem = parser.parse(in);
        std::ostringstream out;
        out << problem;
    } catch (const std::exception&) {
        // A refused text is an answer, not a fault.
    }
    return 0;
}
