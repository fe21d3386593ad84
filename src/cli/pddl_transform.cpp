/*
 * Turns a PDDL domain and problem file into ANML text. The checks run from cheapest to dearest:
 * transformer names, number of files, then opening them, and each failure ends the action with
 * kExitFailure before parsing starts. The parsed problem then passes through the transformers to
 * write_transformed_problem, whose exit status becomes the result.
 */
#include "cli/pddl_transform.h"

#include <memory>
#include <ostream>
#include <string>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/transform_steps.h"
#include "compilers/transformer_factory.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"

namespace ruvel {

bool pddl_input_requested(const Environment& env) { return env.configuration.get_boolean_value("pddl"); }

int transform_pddl(Environment& env, const std::vector<std::string>& input_files, std::ostream& out,
                   std::ostream& err) {
    const Configuration& config = env.configuration;
    const auto& transformers = config.get_vector_string_value("transformer");
    if (!transformers_available(transformers, err)) return cli::kExitFailure;
    if (input_files.size() != 2) {
        err << "ruvel: transform: expected a PDDL domain and a problem file, got " << input_files.size()
            << " files\n";
        return cli::kExitFailure;
    }

    // Declared outside the try block because the parser reads from its stream further down; the
    // catch covers opening the files, not parsing them.
    std::unique_ptr<ConcatIfStream> joined;
    try {
        joined = std::make_unique<ConcatIfStream>(input_files);
    } catch (const InvalidParameterError& e) {
        // A file that does not open or cannot be read.
        cli::report(err, e.what());
        return cli::kExitFailure;
    }
    PddlParser parser(env);
    auto problem = model::apply_transformers(env, transformers, parser.parse(joined->stream()));

    return write_transformed_problem(config, problem, out, err);
}

}  // namespace ruvel
