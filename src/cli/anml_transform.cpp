/*
 * Settles the cheap refusals first: PDDL input, an unavailable transformer, then a file count
 * other than one. Only after that is the problem read, passed through the transformers and handed
 * to write_transformed_problem, whose result becomes the exit status.
 */
#include "cli/anml_transform.h"

#include <ostream>

#include "cli/exit_status.h"
#include "cli/problem_input.h"
#include "cli/transform_steps.h"
#include "compilers/transformer_factory.h"
#include "model/environment.h"
#include "model/problem_instance.h"

namespace ruvel {

int transform_anml(Environment& env, const std::vector<std::string>& input_files, std::ostream& out,
                   std::ostream& err) {
    const Configuration& config = env.configuration;
    if (config.get_boolean_value("pddl")) {
        err << "ruvel: transform: PDDL input is not available yet\n";
        return cli::kExitFailure;
    }
    const auto& transformers = config.get_vector_string_value("transformer");
    if (!transformers_available(transformers, err)) return cli::kExitFailure;
    if (input_files.size() != 1) {
        err << "ruvel: transform: expected one ANML file, got " << input_files.size() << "\n";
        return cli::kExitFailure;
    }

    // A null result ends the action without a further message here, since the reader was given
    // `err` to report on.
    auto read = cli::read_anml_problem(env, input_files[0], err);
    if (!read) return cli::kExitFailure;
    auto problem = model::apply_transformers(env, transformers, read);

    return write_transformed_problem(config, problem, out, err);
}

}  // namespace ruvel
