#include "cli/export_actions.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/problem_input.h"
#include "core/errors.h"
#include "export/ltl_encoder.h"
#include "export/output_file.h"
#include "export/pddl21.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/ttp_parser.h"

namespace ruvel::cli {

namespace {

// Reads the plan file for the problem; null, with the reason on standard
// error, when the file does not open. A file that cannot be read, or that
// is no text (a device such as /dev/zero), raises naming the file, and so
// does an error of the plan's text ("plan.txt: at line 2").
std::shared_ptr<TimeTriggeredPlan> read_plan(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                             const std::string& path) {
    std::ifstream in;
    if (!open_input(in, path, std::cerr)) return nullptr;
    TTPParser parser(env, problem);
    try {
        return parser.parse(in, path);
    } catch (const ParserError& e) {
        // The problem's files are read in the same run: an error of the
        // plan's text names the plan's file, as the PDDL reader names its
        // files (one about the file itself names it already).
        const std::string text = e.detail();
        if (text.find("'" + path + "'") != std::string::npos) throw;
        throw ParserError(path + ": " + text);
    }
}

// Writes each text to its file, all or nothing, or all of them to standard
// output when no file is named.
int write_outputs(const std::vector<OutputText>& outputs) {
    if (outputs.front().first.empty()) {
        for (const auto& [_, text] : outputs) std::cout << text;
        return output_written(std::cout, std::cerr) ? kExitSuccess : kExitFailure;
    }
    const std::string refusal = write_text_files(outputs);
    if (refusal.empty()) return kExitSuccess;
    std::cerr << "ruvel: " << refusal << "\n";
    return kExitFailure;
}

int convert_to_pddl(Environment& env, const std::vector<std::string>& input_files) {
    const Configuration& config = env.configuration;
    const std::string& domain_file = config.get_string_value("output-domain");
    const std::string& problem_file = config.get_string_value("output-problem");
    if (domain_file.empty() != problem_file.empty()) {
        std::cerr << "ruvel: convert-to: --output-domain and --output-problem must be given together\n";
        return kExitFailure;
    }
    // The problem text would replace the domain text in the file.
    if (!domain_file.empty() && same_output_file(domain_file, problem_file)) {
        std::cerr << "ruvel: convert-to: The PDDL domain and problem cannot be written to one file: '" << domain_file
                  << "'\n";
        return kExitFailure;
    }
    if (!domain_file.empty() && !outputs_spare_inputs("convert-to", {domain_file, problem_file}, input_files, std::cerr))
        return kExitFailure;
    auto problem = read_input_problem(env, "convert-to", input_files, std::cerr);
    if (!problem) return kExitFailure;
    PddlPrinter printer(problem, "pddldomain", "pddlproblem");
    std::ostringstream domain_text;
    std::ostringstream problem_text;
    printer.print_domain(domain_text);
    printer.print_problem(problem_text);
    return write_outputs({{domain_file, domain_text.str()}, {problem_file, problem_text.str()}});
}

// The model grows with the square of a fluent's causes and can be far larger
// than memory, so it is streamed to its file (or to standard output) instead
// of being printed in memory first; the encoder refuses what it cannot
// encode before it writes anything.
int convert_to_smv(Environment& env, const std::vector<std::string>& input_files) {
    const std::string& path = env.configuration.get_string_value("output-model");
    if (!path.empty() && !outputs_spare_inputs("convert-to", {path}, input_files, std::cerr)) return kExitFailure;
    auto problem = read_input_problem(env, "convert-to", input_files, std::cerr);
    if (!problem) return kExitFailure;
    ltl::LtlEncoder encoder(env, problem);
    if (path.empty()) {
        encoder.print_smv_planning_model(std::cout);
        return output_written(std::cout, std::cerr) ? kExitSuccess : kExitFailure;
    }
    const std::string refusal =
        stream_text_file(path, [&](std::ostream& out) { encoder.print_smv_planning_model(out); });
    if (!refusal.empty()) {
        std::cerr << "ruvel: " << refusal << "\n";
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

int validate(Environment& env, const std::vector<std::string>& input_files) {
    const std::string& plan_file = env.configuration.get_string_value("plan");
    if (plan_file.empty()) {
        std::cerr << "ruvel: validate: no plan given (--plan PLAN)\n";
        return kExitFailure;
    }
    auto problem = read_input_problem(env, "validate", input_files, std::cerr);
    if (!problem) return kExitFailure;
    auto plan = read_plan(env, problem, plan_file);
    if (!plan) return kExitFailure;
    TTValidator validator(env, problem);
    std::string reason;
    if (validator.check_validity(plan, &reason)) {
        std::cout << "The plan is valid\n";
        return output_written(std::cout, std::cerr) ? kExitSuccess : kExitFailure;
    }
    report(std::cerr, "validate: the plan is not valid: " + reason);
    return kExitAnsweredNo;
}

int convert_to(Environment& env, const std::vector<std::string>& input_files) {
    const std::string& target = env.configuration.get_string_value("target");
    if (target == "pddl") return convert_to_pddl(env, input_files);
    // The SMV model is the model of the LTL property.
    if (target == "smv" || target == "ltl") return convert_to_smv(env, input_files);
    if (target.empty()) {
        std::cerr << "ruvel: convert-to: no target given (--target pddl or smv)\n";
    } else {
        std::cerr << "ruvel: convert-to: target '" << target << "' is not available\n";
    }
    return kExitFailure;
}

}  // namespace ruvel::cli
