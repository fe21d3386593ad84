// Fuzz target: the time-triggered plan reader. The input is plan text read
// against a small problem whose actions take no argument, instances, numbers
// and Booleans, one of them an action of a user type; a plan that reads is
// printed.
#include <exception>
#include <sstream>
#include <string>

#include "fuzz_target.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/anmlparser.h"
#include "parsers/ttp_parser.h"

namespace {

const char* const kProblem =
    "type R with { action go() { duration := 1; }; };\n"
    "instance R r, s;\n"
    "action noop() { duration := 1; };\n"
    "action move(R a, R b) { duration := 1; };\n"
    "action count(integer i) { duration := 1; };\n"
    "action scale(float q) { duration := 1; };\n"
    "action flag(boolean b) { duration := 1; };\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ruvel::Environment env;
    std::istringstream problem_text(kProblem);
    problem_text.unsetf(std::ios::skipws);
    auto problem = ruvel::AnmlParser(env).parse(problem_text);

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.unsetf(std::ios::skipws);
    try {
        auto plan = ruvel::TTPParser(env, problem).parse(in);
        std::ostringstream out;
        plan->print(out);
    } catch (const std::exception&) {
        // A refused text is an answer, not a fault.
    }
    return 0;
}
