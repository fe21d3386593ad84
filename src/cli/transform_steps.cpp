#include "cli/transform_steps.h"

#include <ostream>
#include <sstream>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "compilers/transformer_factory.h"
#include "export/output_file.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"

namespace ruvel {

bool transformers_available(const std::vector<std::string>& transformers, std::ostream& err) {
    for (const auto& name : transformers) {
        if (!model::is_transformer_available(name)) {
            err << "ruvel: transform: transformer '" << name << "' is not available yet\n";
            return false;
        }
    }
    return true;
}

int write_transformed_problem(const Configuration& config, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                              std::ostream& out, std::ostream& err) {
    // A name the ANML reader refuses would make a text that does not read
    // back; it is refused, naming it, before anything is written.
    model::check_anml_names(*problem);
    const std::string& output = config.get_string_value("output");
    if (output.empty()) {
        out << problem;
        return cli::output_written(out, err) ? cli::kExitSuccess : cli::kExitFailure;
    }
    // The whole text is printed before the file is touched.
    std::ostringstream text;
    text << problem;
    if (const std::string refusal = write_text_file(output, text.str()); !refusal.empty()) {
        err << "ruvel: " << refusal << "\n";
        return cli::kExitFailure;
    }
    return cli::kExitSuccess;
}

}  // namespace ruvel
