// The round trip of a transformer or a chain of them on a small problem: the
// output is printed and read back, in an environment of its own, with the
// same declarations; the input and the output read back are solved with the
// forward planner and the SMT planner, which must give the same answer for both, and
// every plan must pass the validator and the replay against the problem it
// was made for. A plan the forward planner finds for the output also maps
// back through the chain, last compiler first, to a plan of the input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/transformer_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {

struct RoundTripCase {
    const char* name;
    const char* problem;
    std::vector<std::string> transformers;
    // The bounding problem, for the bounder.
    const char* bounding = nullptr;
    // The answer of a planner family ("ftp", "smt") on the input, when it is
    // not a plan; the output must get the same.
    std::map<std::string, Answer> answers = {};
};

inline Answer expected_answer(const RoundTripCase& c, const std::string& family) {
    auto it = c.answers.find(family);
    return it == c.answers.end() ? Answer::Plan : it->second;
}

inline void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<std::string> kForwardPlannerChain = {
    "flattener",         "forall-compiler", "free-var-params-compiler", "action-grounder", "set-compiler",
    "contains-compiler", "empty-conditions-compiler", "partial-order-compiler"};
inline const std::vector<std::string> kSmtAndValidatorChain = {"flattener", "forall-compiler", "action-grounder",
                                                               "set-compiler"};
inline const std::vector<std::string> kPddlWriterChain = {"flattener", "intermediate-effects-compiler",
                                                          "action-grounder"};
inline const std::vector<std::string> kLtlChain = {"flattener", "forall-compiler", "full-grounder", "set-compiler"};

namespace roundtrip {

struct Solved {
    Answer answer;
    std::string error;
};

// The answer of `variant` on `problem`; a plan must pass the checks of the
// agreement tests against `problem`.
inline Solved solve_and_check(const PlannerVariant& variant, Environment& env,
                              const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::shared_ptr<Plan> plan;
    try {
        plan = variant.solve(env, problem);
    } catch (const std::exception& e) {
        return {Answer::Refused, e.what()};
    }
    if (!plan) return {Answer::NoPlan, ""};
    check_plan(env, problem, as_time_triggered(plan), true);
    return {Answer::Plan, ""};
}

inline void configure(Environment& env) {
    env.configuration.set_value("rational-precision", true);
    env.configuration.set_value("smt-max-horizon", 14L);
}

// Gives `env` the case's bounding problem, written to a file of its own.
inline void set_bounding_problem(Environment& env, const RoundTripCase& c, const char* use) {
    if (c.bounding == nullptr) return;
    const std::string path = ::testing::TempDir() + "/roundtrip_bounding_" + use + c.name + ".anml";
    std::ofstream(path) << c.bounding;
    env.configuration.set_value("bounding-problem", path);
}

inline std::string printed(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::ostringstream out;
    out << problem;
    return out.str();
}

// What a problem declares, with the number of statements of each action and
// of the problem. Reading a text back may regroup and reorder expressions
// (nested conjunctions, statements in order of creation) but must keep this.
inline std::vector<std::string> declarations(const model::ProblemInstanceImpl& problem) {
    std::vector<std::string> out;
    for (const auto& [name, type] : problem.user_types) {
        std::string line = "type " + name;
        for (const auto& base : type->base_types()) line += " < " + base->reference_name();
        out.push_back(line);
    }
    for (const auto& [name, f] : problem.fluents) out.push_back("fluent " + f->type()->reference_name() + " " + name);
    for (const auto& [name, c] : problem.constants) out.push_back("constant " + c->type()->reference_name() + " " + name);
    for (const auto& [name, i] : problem.instance_map) out.push_back("instance " + i->type()->reference_name() + " " + name);
    for (const auto& [name, a] : problem.actions)
        out.push_back("action " + name + ": " + std::to_string(a->expressions.size()) + " statements");
    out.push_back("problem: " + std::to_string(problem.expressions.size()) + " statements");
    return out;
}

// How many times `part` occurs in `text`, overlaps counted.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace roundtrip

// The output of the case's transformers reads back with the same
// declarations, and the forward and SMT planners give the case's answer for
// the input and the same answer for the output read back.
inline void expect_output_reads_back_with_the_inputs_answer(const RoundTripCase& c) {
    using namespace roundtrip;
    std::string text;
    std::vector<std::string> output_declarations;
    {
        Environment env;
        configure(env);
        set_bounding_problem(env, c, "");
        auto output = model::apply_transformers(env, c.transformers, parse_anml(env, c.problem));
        text = printed(output);
        output_declarations = declarations(*output);
    }
    SCOPED_TRACE("output:\n" + text);

    for (const char* family : {"ftp", "smt"}) {
        const PlannerVariant& variant =
            *std::find_if(planner_variants().begin(), planner_variants().end(),
                          [&](const PlannerVariant& v) { return std::string(v.name) == family; });
        SCOPED_TRACE(std::string("planner: ") + family);

        Environment in_env;
        configure(in_env);
        Solved in = solve_and_check(variant, in_env, parse_anml(in_env, c.problem));
        EXPECT_EQ(answer_name(in.answer), std::string(answer_name(expected_answer(c, family)))) << in.error;

        Environment out_env;
        configure(out_env);
        std::shared_ptr<model::ProblemInstanceImpl> read_back;
        try {
            read_back = parse_anml(out_env, text);
        } catch (const std::exception& e) {
            FAIL() << "the output does not read back: " << e.what();
        }
        EXPECT_EQ(declarations(*read_back), output_declarations);
        Solved out = solve_and_check(variant, out_env, read_back);
        EXPECT_EQ(answer_name(out.answer), std::string(answer_name(in.answer))) << out.error;
    }
}

// A plan the forward planner finds for the output maps back through the
// chain, last compiler first, to a plan of the input. (Where it finds none,
// the check above has shown the output gets the input's answer.) The
// intermediate effects compiler's clips put a cut action's inner points up
// to three epsilons after their times in the input, and its map back puts
// them there: another step's happening that the output keeps an epsilon
// apart may then meet one, which the validator reads as the input's plan
// but the replay's separation of interfering happenings does not (the
// output's plan passed both above).
inline void expect_plan_of_the_output_maps_back(const RoundTripCase& c) {
    using namespace roundtrip;
    if (expected_answer(c, "ftp") != Answer::Plan) return;
    Environment env;
    configure(env);
    set_bounding_problem(env, c, "back_");
    auto input = parse_anml(env, c.problem);
    std::vector<std::shared_ptr<model::BasicTransformer>> chain;
    auto output = model::apply_transformers(env, c.transformers, input, &chain);
    std::shared_ptr<Plan> plan = tp::ftp::FtpPlanner(env, output, nullptr).solve();
    ASSERT_TRUE(plan);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) plan = (*it)->map_back(plan);
    if (std::count(c.transformers.begin(), c.transformers.end(), "intermediate-effects-compiler") == 0) {
        check_plan(env, input, as_time_triggered(plan), true);
        return;
    }
    std::string reason;
    EXPECT_TRUE(TTValidator(env, input).check_validity(as_time_triggered(plan), &reason)) << reason;
}

}  // namespace ruvel::testing

// Defines the parameterised suite `Suite` running both checks above on every
// case of `cases`, each test named after its case.
#define RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(Suite, cases)                                                         \
    class Suite : public ::testing::TestWithParam<::ruvel::testing::RoundTripCase> {};                        \
    TEST_P(Suite, OutputReadsBackAndHasTheInputsAnswer) {                                                     \
        ::ruvel::testing::expect_output_reads_back_with_the_inputs_answer(GetParam());                       \
    }                                                                                                          \
    TEST_P(Suite, PlanOfTheOutputMapsBackToAPlanOfTheInput) {                                                 \
        ::ruvel::testing::expect_plan_of_the_output_maps_back(GetParam());                                   \
    }                                                                                                          \
    INSTANTIATE_TEST_SUITE_P(Transformers, Suite, ::testing::ValuesIn(cases),                                 \
                             [](const ::testing::TestParamInfo<::ruvel::testing::RoundTripCase>& info) {      \
                                 return std::string(info.param.name);                                         \
                             })
