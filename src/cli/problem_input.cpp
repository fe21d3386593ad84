#include "cli/problem_input.h"

#include <fstream>
#include <memory>
#include <ostream>

#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"

namespace ruvel::cli {

std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env, const std::string& action,
                                                               const std::vector<std::string>& input_files,
                                                               std::ostream& err) {
    if (env.configuration.get_boolean_value("pddl")) {
        if (input_files.size() != 2) {
            err << "ruvel: " << action << ": expected a PDDL domain and a problem file, got " << input_files.size()
                << " files\n";
            return nullptr;
        }
        std::unique_ptr<ConcatIfStream> joined;
        try {
            joined = std::make_unique<ConcatIfStream>(input_files);
        } catch (const InvalidParameterError& e) {
            // A file that does not open; the message ends with its own line feed.
            err << "ruvel: " << e.what();
            return nullptr;
        }
        joined->stream().unsetf(std::ios::skipws);
        PddlParser parser(env);
        return parser.parse(joined->stream());
    }
    if (input_files.size() != 1) {
        err << "ruvel: " << action << ": expected one ANML file, got " << input_files.size() << "\n";
        return nullptr;
    }
    std::ifstream in(input_files[0]);
    if (!in.is_open()) {
        err << "ruvel: File '" << input_files[0] << "' does not exist!\n";
        return nullptr;
    }
    in.unsetf(std::ios::skipws);
    AnmlParser parser(env);
    return parser.parse(in);
}

}  // namespace ruvel::cli
