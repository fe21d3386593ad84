// PDDL's unary minus, (- e): a number's negative is that number, any other
// expression is negated, wherever an expression may stand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// The statements of the problem and of its action `a`, before names are
// resolved.
std::set<std::string> statements_of(const std::string& condition, const std::string& effect,
                                    const std::string& init) {
    Environment env;
    auto p = testing::read_pddl(env, "(define (domain d) (:requirements :durative-actions :fluents)\n"
                                     "(:functions (x) (y))\n"
                                     "(:durative-action a :parameters () :duration (= ?duration (- (- 2)))\n"
                                     " :condition " + condition + " :effect " + effect + "))\n"
                                     "(define (problem p) (:domain d) (:init " + init + ") (:goal (> (x) (- 1))))\n");
    // A set, so neither the order of printing nor a statement printed twice affects a comparison.
    std::set<std::string> statements;
    for (const auto& s : printed_statements(*p)) statements.insert(s);
    for (const auto& s : printed_statements(*p->actions.at("action_a"))) statements.insert(s);
    return statements;
}

TEST(PddlUnaryMinus, NegatesNumbersAndExpressions) {
    // Numbers are folded, so (- 1.5) prints as -3/2 and (- (- 2)) as 2.0, while (- (x)) stays an
    // expression, x times -1. The duration and the [end] line come from the fixed text. Names
    // print as unresolved<...> because read_pddl stops before resolution, and the sum prints with
    // its operands swapped.
    EXPECT_EQ(statements_of("(and (at start (= (y) (- 1.5))) (at start (< (- (x)) 0)))",
                            "(at end (assign (x) (- (+ (x) (y)))))", "(= (x) (- 2)) (= (y) -0.5)"),
              (std::set<std::string>{
                  "(duration == 2.0)",
                  "[start] (unresolved<y> == -3/2)",
                  "[start] ((unresolved<x> * -1) < 0.0)",
                  "[end] (unresolved<x> := ((unresolved<y> + unresolved<x>) * -1))",
                  "[start] (unresolved<x> := -2.0)",
                  "[start] (unresolved<y> := -1/2)",
                  "[end] (unresolved<x> > -1.0)",
              }));
}

TEST(PddlUnaryMinus, TheNegativeOfANumberIsTheNumberWrittenNegative) {
    // Both sides share the fixed text, so only the spelling of the numbers can make them differ;
    // (- 0) must print as plain 0.
    EXPECT_EQ(statements_of("(at start (= (y) (- 1.5)))", "(at end (assign (x) (- 0)))", ""),
              statements_of("(at start (= (y) -1.5))", "(at end (assign (x) 0))", ""));
}

TEST(PddlUnaryMinus, AMinusWithoutOperandsOrWithThreeIsRefused) {
    // These operand counts, none and three, lie on either side of the valid ones: one negates, two
    // subtract.
    for (const char* condition : {"(at start (= (y) (-)))", "(at start (= (y) (- 1 2 3)))"}) {
        EXPECT_EQ(error_text([&] { statements_of(condition, "(at end (assign (x) 1))", ""); }),
                  "ParserError: syntax error at line 4")
            << condition;
    }
}

}  // namespace
}  // namespace ruvel
