/*
 * Builds problem compilers by name and runs a list of them as a pipeline. A static table pairs
 * each name with a function that takes the current problem and the environment and returns the
 * compiler behind its common base type. The availability check and the construction both look
 * names up in that table, so they agree on what exists. In a pipeline the result problem of one
 * compiler is the input from which the next is made, so the order of the names matters.
 */
#include "compilers/transformer_factory.h"

#include <fstream>
#include <functional>
#include <map>

#include "compilers/bounder.h"
#include "compilers/contains_compiler.h"
#include "compilers/empty_conditions_compiler.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/intermediate_effects_compiler.h"
#include "compilers/partial_order_compiler.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "compilers/usertype_fluents_compiler.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "parsers/anmlparser.h"
#include "parsers/input_file.h"

namespace ruvel::model {

namespace {

using Maker = std::function<std::shared_ptr<BasicTransformer>(const std::shared_ptr<ProblemInstanceImpl>&,
                                                              Environment&)>;

bool prune(Environment& env) { return !env.configuration.get_boolean_value("disable-prune-actions"); }

// The ANML problem named by the option "bounding-problem", read in the same
// environment so that instances of the same name are the same objects.
std::shared_ptr<ProblemInstanceImpl> read_bounding_problem(Environment& env) {
    const std::string& name = env.configuration.get_string_value("bounding-problem");
    // Refused before any file is opened, so that the error names the option to set instead of
    // reporting a missing file.
    if (name.empty()) throw InvalidParameterError("The bounder needs a bounding problem (option \"bounding-problem\")");
    std::ifstream in;
    if (!open_input_file(in, name)) throw InvalidParameterError("File '") << name << "' does not exist!";
    AnmlParser parser(env);
    return parser.parse(in, name);
}

// Makes a compiler that needs nothing but the problem.
template <typename Compiler>
std::shared_ptr<BasicTransformer> make_plain(const std::shared_ptr<ProblemInstanceImpl>& p, Environment&) {
    // The unused Environment parameter gives each instantiation the signature of Maker, so it can
    // stand in the table without a wrapper.
    return std::make_shared<Compiler>(p);
}

// One entry per compiler that can be applied by name; a compiler joins the
// table once it is built.
const std::map<std::string, Maker>& makers() {
    // Built once, on the first call. The makers capture nothing: problem and environment arrive
    // with each call, so one table serves every environment and options are read when a compiler
    // is made.
    static const std::map<std::string, Maker> table = {
        {"action-grounder",
         [](const std::shared_ptr<ProblemInstanceImpl>& p, Environment& env) -> std::shared_ptr<BasicTransformer> {
             // Both grounder entries build the same class; they differ only in the second
             // argument, false here and true for "full-grounder".
             return std::make_shared<Grounder>(p, false, prune(env));
         }},
        {"full-grounder",
         [](const std::shared_ptr<ProblemInstanceImpl>& p, Environment& env) -> std::shared_ptr<BasicTransformer> {
             return std::make_shared<Grounder>(p, true, prune(env));
         }},
        {"empty-conditions-compiler", make_plain<EmptyConditionsCompiler>},
        {"partial-order-compiler", make_plain<PartialOrderCompiler>},
        {"free-var-params-compiler", make_plain<FreeVarParamsCompiler>},
        {"set-compiler", make_plain<SetCompiler>},
        {"usertype-fluents-compiler", make_plain<UserTypeFluentsCompiler>},
        {"bounder",
         [](const std::shared_ptr<ProblemInstanceImpl>& p, Environment& env) -> std::shared_ptr<BasicTransformer> {
             // The bounding problem is parsed while the compiler is being made, so an unset option
             // or a missing file throws out of make_transformer.
             return std::make_shared<Bounder>(p, read_bounding_problem(env));
         }},
        {"flattener", make_plain<Flattener>},
        {"forall-compiler", make_plain<ForallCompiler>},
        {"temporal-uncertainty-compiler", make_plain<TemporalUncertaintyCompiler>},
        {"contains-compiler", make_plain<ContainsCompiler>},
        {"intermediate-effects-compiler",
         [](const std::shared_ptr<ProblemInstanceImpl>& p, Environment& env) -> std::shared_ptr<BasicTransformer> {
             return std::make_shared<IntermediateEffectsCompiler>(p, plan_epsilon(env.configuration));
         }},
    };
    return table;
}

}  // namespace

// Looks at the name alone and runs no maker: "bounder" is available even when its option is unset
// and making it would throw.
bool is_transformer_available(const std::string& name) { return makers().count(name) != 0; }

std::shared_ptr<BasicTransformer> make_transformer(const std::string& name,
                                                   const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                   Environment& env) {
    auto it = makers().find(name);
    if (it == makers().end()) return nullptr;
    return it->second(problem, env);
}

std::shared_ptr<ProblemInstanceImpl> apply_transformers(Environment& env, const std::vector<std::string>& names,
                                                        std::shared_ptr<ProblemInstanceImpl> problem,
                                                        std::vector<std::shared_ptr<BasicTransformer>>* chain) {
    for (const auto& name : names) {
        // Made inside the loop because it needs the previous result. An unknown name in third
        // place is therefore found only after the first two compilers have run, and `chain` then
        // already holds those two.
        auto compiler = make_transformer(name, problem, env);
        if (!compiler) throw InternalError("Transformer '") << name << "' is not available";
        // Fetched before the compiler joins `chain`, so one that throws here is not recorded.
        problem = compiler->get_result_problem();
        if (chain) chain->push_back(compiler);
    }
    return problem;
}

}  // namespace ruvel::model
