#include "cli/problem_input.h"

#include <memory>
#include <ostream>

#include "cli/messages.h"
#include "core/errors.h"
#include "export/output_file.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/input_file.h"
#include "parsers/pddlparser.h"

namespace ruvel::cli {

bool open_input(std::ifstream& in, const std::string& path, std::ostream& err) {
    if (open_input_file(in, path)) return true;
    report(err, "File '" + path + "' does not exist!");
    return false;
}

bool outputs_spare_inputs(const std::string& action, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs, std::ostream& err) {
    const std::string refusal = refusal_to_write_over_inputs(outputs, inputs);
    if (refusal.empty()) return true;
    report(err, action + ": " + refusal);
    return false;
}

std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env, const std::string& action,
                                                               const std::vector<std::string>& input_files,
                                                               std::ostream& err) {
    if (env.configuration.get_boolean_value("pddl")) {
        if (input_files.size() != 2) {
            report(err, action + ": expected a PDDL domain and a problem file, got " +
                            std::to_string(input_files.size()) + " files");
            return nullptr;
        }
        std::unique_ptr<ConcatIfStream> joined;
        try {
            // The joined stream opens its files through the same opener.
            joined = std::make_unique<ConcatIfStream>(input_files);
        } catch (const InvalidParameterError& e) {
            report(err, e.what());
            return nullptr;
        }
        PddlParser parser(env);
        return parser.parse(joined->stream());
    }
    if (input_files.size() != 1) {
        report(err, action + ": expected one ANML file, got " + std::to_string(input_files.size()));
        return nullptr;
    }
    std::ifstream in;
    if (!open_input(in, input_files[0], err)) return nullptr;
    AnmlParser parser(env);
    return parser.parse(in);
}

}  // namespace ruvel::cli
