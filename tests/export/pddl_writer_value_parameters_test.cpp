// Parameters of a built-in type (boolean, integer, float) have no PDDL type,
// and one read as a formula or a number has no PDDL expression: the writer
// writes the actions and fluents that have them ground on the values, and
// refuses, naming it, a parameter whose type has no finite set of values.
// The plans of a written problem map back to plans of the input.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "compilers/transformer_factory.h"
#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;

// The plan text with the reader's "action_" taken off the action names.
std::string without_reader_prefix(std::string text) {
    const std::string prefix = "action_";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) text.erase(at, prefix.size());
    return text;
}

// Writes the problem, reads it back and plans it; the plan, named as the
// writer's ground actions are, is a plan of the input grounded as the
// writer grounds it (fluents too when `fluents`), and maps back through the
// grounding to a valid plan of the input. Returns the plan mapped back,
// as text.
std::string plan_mapped_back(const std::string& name, const std::string& anml, bool fluents = false) {
    SCOPED_TRACE(name);
    Environment env;
    auto input = parse_anml(env, anml);
    testing::expect_writes_with_the_same_answer(input, name);
    const testing::PddlTexts texts = testing::written_pddl(input);
    Environment fresh;
    auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
    auto plan = tp::ftp::FtpPlanner(fresh, again, nullptr).solve();
    if (!plan) {
        ADD_FAILURE() << "no plan for\n" << texts.domain << texts.problem;
        return "";
    }
    std::ostringstream written_plan;
    plan->print(written_plan);

    auto grounder = std::make_shared<model::Grounder>(input, fluents, true);
    auto ground_plan = testing::read_plan(env, grounder->get_result_problem(), without_reader_prefix(written_plan.str()));
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder->map_back(ground_plan));
    if (!mapped) {
        ADD_FAILURE() << "the plan does not map back: " << written_plan.str();
        return "";
    }
    std::string reason;
    EXPECT_TRUE(TTValidator(env, input).check_validity(mapped, &reason)) << reason;
    std::ostringstream out;
    mapped->print(out);
    return out.str();
}

TEST(PddlWriterValueParameters, AreWrittenGroundAndPlansMapBack) {
    struct Case {
        const char* name;
        std::string problem;
        std::string plan;  // the plan of the input, mapped back
        bool fluents;
    };
    const Case cases[] = {
        {"a Boolean parameter read as a formula",
         "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
         "action put(boolean v) { duration := 1; [start] p == v; [end] q := v; };\n"
         "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n",
         "0: put(true) [1]\n1.01: fin() [1]\n", false},
        {"an integer range read as a number",
         "fluent float x := 0;\nfluent boolean g := false;\n"
         "action bump(integer[1, 2] k) { duration := 1; [end] x := x + k; };\n"
         "action fin() { duration := 1; [start] x >= 2; [end] g := true; };\ngoal [end] g;\n",
         "0: bump(2) [1]\n1.01: fin() [1]\n", false},
        {"an integer range unread",
         "fluent boolean g := false;\naction go(integer[0, 3] i) { duration := 1; [end] g := true; };\n"
         "goal [end] g;\n",
         "", false},
        {"beside a parameter of a user type",
         "type T;\ninstance T a, b;\nfluent boolean seen(T x);\n[start] seen(a) := false;\n[start] seen(b) := false;\n"
         "action go(T x, boolean v) { duration := 1; [start] v; [end] seen(x) := true; };\ngoal [end] seen(b);\n",
         "0: go(b, true) [1]\n", false},
        {"a fluent with an integer range",
         "fluent boolean done(integer[0, 2] i);\n[start] done(0) := false;\n[start] done(1) := false;\n"
         "[start] done(2) := false;\n"
         "action mark(integer[1, 2] i) { duration := 1; [start] not done(i); [end] done(i) := true; };\n"
         "goal [end] done(2);\n",
         "0: mark(2) [1]\n", true},
    };
    for (const Case& c : cases) {
        const std::string mapped = plan_mapped_back(c.name, c.problem, c.fluents);
        if (!c.plan.empty()) {
            EXPECT_EQ(mapped, c.plan) << c.name;
        }
    }
}

// The free variable compiler gives an action a Boolean parameter for a
// value it reads from the state.
TEST(PddlWriterValueParameters, OfTheFreeVariableCompiler) {
    Environment env;
    auto input = parse_anml(env,
                            "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
                            "action copy() { duration := 1; [end] q := p; };\n"
                            "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n");
    auto compiled = model::apply_transformers(env, {"free-var-params-compiler"}, input);
    const testing::PddlTexts texts = testing::written_pddl(compiled);
    EXPECT_EQ(texts.domain.find("boolean"), std::string::npos) << texts.domain;
    testing::expect_writes_with_the_same_answer(compiled, "free variable parameter");
}

// A parameter of a type with no finite set of values cannot be ground: the
// writer refuses it, naming the action or fluent and the parameter.
TEST(PddlWriterValueParameters, WithoutFiniteValuesAreRefused) {
    const std::string head = "fluent boolean g := false;\n";
    const std::string tail = ", and a PDDL parameter stands for an object";
    struct Case {
        std::string problem;
        std::string error;
    };
    const Case cases[] = {
        {head + "action go(integer i) { duration := 1; [end] g := true; };\n",
         "InvalidParameterError: The action go cannot be written in PDDL: its parameter i is of type integer, which "
         "has no finite set of values to write the action for" + tail},
        {head + "action go(integer[0, 3] i, float[0.0, 1.0] r) { duration := 1; [end] g := true; };\n",
         "InvalidParameterError: The action go cannot be written in PDDL: its parameter r is of type float [0, 1], "
         "which has no finite set of values to write the action for" + tail},
        {head + "fluent boolean seen(integer i);\naction go() { duration := 1; [end] g := true; };\n",
         "InvalidParameterError: The fluent seen cannot be written in PDDL: its parameter i is of type integer, "
         "which has no finite set of values to write the fluent for" + tail},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.problem;
}

}  // namespace
}  // namespace ruvel
