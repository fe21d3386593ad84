// What has no value on the arguments and constants alone: the one reading
// every planner, the validator, the grounders and the writers take it from.
#include "compilers/missing_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel::testing {
namespace {

const char* const kObjects = R"(
type L;
instance L l1, l2, l3;
type R with { constant L home; constant integer w; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
r1.w := 0;
r2.w := 2;
constant R rr := r1;
constant integer z := 0;
constant integer cap(L x);
cap(l1) := 0;
cap(l2) := 2;
constant integer unset;
fluent integer n := 0;
fluent boolean p := false;
)";

std::string text(Node* n) {
    if (n == nullptr) return "";
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// The one condition of action `a` whose statement is given, read on the
// arguments given ("" for none missing, else what misses).
std::string missing_in_step(const std::string& condition, const std::vector<std::string>& arguments = {}) {
    Environment env;
    auto problem =
        parse_anml(env, std::string(kObjects) + "action a(L x, integer[0, 2] k) { [start] " + condition + "; };\n");
    const auto& action = problem->actions.at("a");
    std::vector<Node*> values;
    model::ExpressionFactory& f = env.expression_factory;
    for (const std::string& a : arguments)
        values.push_back(a.front() == 'l' ? f.make_instance_reference(problem->instance_map.at(a))
                                          : f.make_integer_constant(integer(std::stol(a))));
    const model::MissingValue missing = model::missing_step_value(env, problem.get(), action, values);
    if (!missing) return "";
    return model::missing_value_text(missing);
}

TEST(MissingValue, AStepHasNoValueWhereItDividesByZeroOrReadsAnEntryWithoutOne) {
    struct Case {
        const char* condition;
        std::vector<std::string> arguments;
        const char* missing;
    };
    const Case cases[] = {
        {"6 / z > 0", {}, "Division by zero in (6 / z)"},
        {"6 / r1.w > 0", {}, "Division by zero in (6 / r1.w)"},
        {"6 / rr.w > 0", {}, "Division by zero in (6 / rr.w)"},
        {"6 / cap(l1) > 0", {}, "Division by zero in (6 / cap(l1))"},
        {"6 / cap(rr.home) > 0", {}, "Division by zero in (6 / cap(rr.home))"},
        // Whatever the other operands decide.
        {"6 / z > 0 or true", {}, "Division by zero in (6 / z)"},
        {"6 / z == 6 / z", {}, "Division by zero in (6 / z)"},
        {"6 / (k * z) > 0", {"l1", "2"}, "Division by zero in (6 / (2 * z))"},
        // On the step's arguments.
        {"6 / k > 0", {"l1", "0"}, "Division by zero in (6 / 0)"},
        {"6 / k > 0", {"l1", "1"}, ""},
        {"6 / cap(x) > 0", {"l1", "1"}, "Division by zero in (6 / cap(l1))"},
        {"6 / cap(x) > 0", {"l2", "1"}, ""},
        // What is left open is no value yet: the state or the arguments decide.
        {"6 / k > 0", {}, ""},
        {"6 / n > 0", {}, ""},
        // A constant without a value, as a fluent without one: read where
        // the value depends on it.
        {"unset > 0", {}, "Constant unset has no value"},
        {"unset > 0 or true", {}, ""},
        {"cap(x) > 0 or cap(x) <= 0", {"l3", "1"}, "Constant cap(l3) has no value"},
        {"x == l3 and cap(x) > 0", {"l1", "1"}, ""},
        {"cap(x) > 0", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(missing_in_step(c.condition, c.arguments), c.missing);
    }
}

TEST(MissingValue, AStepWhoseCostHasNoValueHasNone) {
    Environment env;
    auto problem = parse_anml(env, std::string(kObjects) +
                                       "action a(integer[0, 2] k) :: (\"cost\", 6 / k) { duration := 1; };\n"
                                       "::(\"metric\", \"minimize-action-cost\", 1);\n");
    const auto& action = problem->actions.at("a");
    model::ExpressionFactory& f = env.expression_factory;
    const model::MissingValue at_zero = model::missing_step_value(env, problem.get(), action, {f.make_integer_constant(integer(0))});
    ASSERT_TRUE(at_zero);
    EXPECT_TRUE(at_zero.is_cost);
    EXPECT_EQ(text(at_zero.statement), "(6 / k)");
    EXPECT_FALSE(model::missing_step_value(env, problem.get(), action, {f.make_integer_constant(integer(1))}));
    // The tuples a planner that keeps the parameters never takes.
    const model::StepsWithoutValue steps = model::steps_without_value(env, *problem, action, 1024);
    ASSERT_EQ(steps.missing.size(), 1u);
    EXPECT_EQ(text(steps.missing.front().front()), "0");
    EXPECT_EQ(steps.valued.size(), 2u);
    EXPECT_TRUE(model::steps_without_value(env, *problem, action, 2).too_many);
}

// A statement of the problem that has no value is left out for a condition
// that never holds; so is every action no step of which has one.
TEST(MissingValue, StatementsAndActionsWithoutAValueAreLeftOut) {
    Environment env;
    auto problem = parse_anml(env, std::string(kObjects) +
                                       "action a() { duration := 1; [end] n := 6 / rr.w; };\n"
                                       "action b(integer[0, 2] k) { duration := 1; [end] n := 6 / k; };\n"
                                       "goal [end] p;\n[2] n := 6 / z;\n[3] unset > 1 or p;\n[4] unset > 1;\n");
    auto kept = model::without_actions_missing_values(problem);
    EXPECT_EQ(kept->actions.count("a"), 0u);
    EXPECT_EQ(kept->actions.count("b"), 1u);
    std::vector<model::MissingValue> dropped;
    auto result = model::without_statements_missing_values(problem, &dropped);
    ASSERT_EQ(dropped.size(), 2u);
    std::vector<std::string> statements;
    for (Node* x : result->expressions) statements.push_back(text(x));
    EXPECT_NE(std::find(statements.begin(), statements.end(), "[start] false"), statements.end());
    EXPECT_NE(std::find(statements.begin(), statements.end(), "[end] p"), statements.end());
    EXPECT_EQ(std::find(statements.begin(), statements.end(), "[2] (n := (6 / z))"), statements.end());
    EXPECT_EQ(std::find(statements.begin(), statements.end(), "[4] (unset > 1)"), statements.end());
    // p may decide it in a state: left to the state, as a fluent without a
    // value would be.
    EXPECT_NE(std::find(statements.begin(), statements.end(), "[3] ((unset > 1) or p)"), statements.end());
    // Without any, the problem itself.
    auto plain = parse_anml(env, std::string(kObjects) + "goal [end] p;\n");
    EXPECT_EQ(model::without_statements_missing_values(plain), plain);
    EXPECT_EQ(model::without_actions_missing_values(plain), plain);
}

}  // namespace
}  // namespace ruvel::testing
