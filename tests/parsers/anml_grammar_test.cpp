// The ANML grammar: what each construct builds, before name resolution, and
// every syntax error.
#include <gtest/gtest.h>

#include <sstream>

#include "anml_test_support.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/user_type.h"
#include "parsers/anmlbisonparser.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// Reads short ANML texts and compares what comes back with exact expectations: the problem built,
// with names still printed as unresolved<...>, or the text of the error. The fixture turns a text
// into a problem, a list of printed statements or an error string; tests that look at the reader's
// own state drive an AnmlParser directly. Reads through the fixture share one Environment, so
// nodes and warnings of a test gather there, and tests that compare node ids or whole warning
// lists over several texts make a local one. GoogleTest builds a new fixture for each test; the
// parser's debug flag is global, so the test that raises it must lower it again.
class AnmlGrammar : public ::testing::Test {
protected:
    // Everything is read into the fixture's env, so after the call a test can ask
    // env.expression_factory about the nodes of the problem and env.warnings about what the reader
    // reported.
    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& text) {
        return testing::read_anml(env, text);
    }
    // The problem returned by read is a temporary that lives until the end of the full expression,
    // which is long enough to print it; only strings leave the function.
    std::vector<std::string> statements(const std::string& text) { return printed_statements(*read(text)); }
    // Discards the problem and keeps only the error text. A read that throws nothing gives the
    // string "no error", so this helper can also show that a text is accepted.
    std::string read_error(const std::string& text) {
        return error_text([&] { read(text); });
    }

    // Problems and node pointers in a test body are locals, and the fixture is destroyed after the
    // body returns, so env outlives them.
    Environment env;
};

TEST_F(AnmlGrammar, EmptyTextIsAnEmptyProblem) {
    auto p = read("");
    EXPECT_TRUE(p->expressions.empty());
    EXPECT_TRUE(p->fluents.empty());
    EXPECT_TRUE(p->user_types.empty());
    EXPECT_TRUE(p->metrics.empty());
    // There is nothing to compare here: an exception leaving read would fail the test by itself.
    read("// only a comment\n");
}

// A divisor written as numbers that come to 0 is an error of the text,
// wherever it stands, named with its statement and line; one that reads a
// name is left to the rule for steps.
TEST_F(AnmlGrammar, AQuotientByAWrittenZeroNamesItsStatementAndLine) {
    // A message holds the quotient, its whole statement with the interval, the action if there is
    // one, and the line. The divisor is worked out, not just looked at: 2 - 2 comes to 0, and so
    // does 1 / 2 as a quotient of two integers, which is why f / (1 / 2) is refused. The printed
    // form is that of the built expression, so -0.0 shows as 0.0.
    const std::pair<std::string, std::string> refused[] = {
        {"fluent boolean g;\nconstant integer z := 7 / 0;",
         "ParserError: Division having the divisor equal to 0 is not possible: (7 / 0) in the statement (z := (7 / 0)) at line 2"},
        {"constant float z := 7.0 / 0;", "ParserError: Division having the divisor equal to 0 is not possible: (7.0 / 0) in the statement (z := (7.0 / 0)) at line 1"},
        {"constant integer c(boolean b);\nc(true) := 1 / 0;",
         "ParserError: Division having the divisor equal to 0 is not possible: (1 / 0) in the statement (c(true) := (1 / 0)) at line 2"},
        {"fluent integer z := 7 / 0;", "ParserError: Division having the divisor equal to 0 is not possible: (7 / 0) in the statement [start] (z := (7 / 0)) at line 1"},
        {"fluent float f;\naction a() {\n duration := 1;\n [end] f := 6 / 0;\n};",
         "ParserError: Division having the divisor equal to 0 is not possible: (6 / 0) in the statement [end] (f := (6 / 0)) of the action a at line 4"},
        {"fluent float f;\naction a() { duration := 1 / (2 - 2); };",
         "ParserError: Division having the divisor equal to 0 is not possible: (1 / (2 - 2)) in the statement (duration := (1 / (2 - 2))) of the action a at line 2"},
        {"fluent float f;\ngoal [end] f / (1 / 2) > 1;",
         "ParserError: Division having the divisor equal to 0 is not possible: (f / (1 / 2)) in the statement [end] ((f / (1 / 2)) > 1) at line 2"},
        {"fluent float f;\n[2] f := 3 / -0.0;", "ParserError: Division having the divisor equal to 0 is not possible: (3 / 0.0) in the statement [2] (f := (3 / 0.0)) at line 2"},
    };
    for (const auto& [text, error] : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error(text), error);
    }
    // These must be accepted. k * 0 reads the parameter k and 6 / z reads the constant z, so
    // neither divisor is made of numbers alone, even though z is given the value 0. In 0 / 2 the
    // zero is the dividend, and the divisor is 2.
    for (const char* text : {"fluent float f;\naction a(integer[0, 1] k) { [end] f := 6 / (k * 0); };",
                             "constant integer z := 0;\nfluent float f;\naction a() { [end] f := 6 / z; };",
                             "fluent float f;\n[2] f := 0 / 2;"}) {
        SCOPED_TRACE(text);
        read(text);
    }
}

TEST_F(AnmlGrammar, SyntaxErrorsNameTheirLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent boolean f", "ParserError: syntax error at line 1"},
        {"fluent boolean f;\n\nfluent boolean g", "ParserError: syntax error at line 3"},
        {";", "ParserError: syntax error at line 1"},
        {"fluent integer[0.5, 1] x;", "ParserError: syntax error at line 1"},
        {"type T with { instance U u; };", "ParserError: syntax error at line 1"},
        {"::();", "ParserError: syntax error at line 1"},
        {"goal { x; y };", "ParserError: syntax error at line 1"},
        {"f(x := 1);", "ParserError: syntax error at line 1"},
        {"sqrt(x);", "ParserError: syntax error at line 1"},
        {"x := - - y;", "ParserError: syntax error at line 1"},
        {"f(*, a);", "ParserError: syntax error at line 1"},
        {"x := 1 := 2;", "ParserError: syntax error at line 1"},
        {"a < b < c;", "ParserError: syntax error at line 1"},
        {"A union B union C;", "ParserError: syntax error at line 1"},
        {"x := -(a + b);", "ParserError: syntax error at line 1"},
        {"x := -start;", "ParserError: syntax error at line 1"},
        {"a and x := 1;", "ParserError: syntax error at line 1"},
        {"(t) x;", "ParserError: syntax error at line 1"},
        {"process p() :: (\"cost\", 1) { };", "ParserError: syntax error at line 1"},
        {"action a() { duration :in [1]; };", "ParserError: syntax error at line 1"},
        {"x := duration :in [1, 2];", "ParserError: syntax error at line 1"},
        {"action a(\n) {\n x\n};", "ParserError: syntax error at line 4"},
        {"fluent boolean f;\n$", "ParserError: Unknown character '$' at line2"},
        // Errors with many values on the parser's stack release them all.
        {"type T < A with { fluent boolean a; constant set(T) c(T t); action x(integer i) :: (\"cost\", 1) "
         "{ [start] { a; b(i, *); }; forall(T t) { [all] contains f(t); ",
         "ParserError: syntax error at line 1"},
        {"instance T a, b, c\n", "ParserError: syntax error at line 2"},
        {"action a(T t, U u) { [start] x := {1, 2, 3 $", "ParserError: Unknown character '$' at line1"},
    };
    // Streaming the text into the expectation shows which entry failed, since the messages of many
    // entries are the same.
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

TEST_F(AnmlGrammar, FluentWithInitialValueAddsAStartAssignment) {
    auto p = read("fluent integer[0, 10] x := 3;");
    // ASSERT stops the test here if x is missing; otherwise at("x") below would throw instead of
    // giving a readable failure.
    ASSERT_EQ(p->fluents.count("x"), 1u);
    EXPECT_EQ(p->fluents.at("x")->type()->reference_name(), "integer [0, 10]");
    // The initial value becomes a statement of the problem under [start]. Its target is a name
    // still to be resolved, although x was declared in the same text.
    EXPECT_EQ(printed_statements(*p), std::vector<std::string>{"[start] (unresolved<x> := 3)"});
}

TEST_F(AnmlGrammar, ConstantWithValueAddsAnUntimedAssignment) {
    auto p = read("constant integer c := 3;");
    ASSERT_EQ(p->constants.count("c"), 1u);
    // The assignment carries no interval, unlike the [start] that a fluent's initial value gets.
    EXPECT_EQ(printed_statements(*p), std::vector<std::string>{"(unresolved<c> := 3)"});
}

// The value of every ground fluent: a quantifier over the fluent's
// parameters.
TEST_F(AnmlGrammar, InitialValueOfAFluentWithParametersQuantifiesOverThem) {
    // T is declared nowhere in this text. Reading still succeeds, because a type name is kept as
    // unresolved<T> and is not looked up at this stage.
    auto p = read("fluent boolean f(T t) := false;");
    const auto& params = p->fluents.at("f")->parameters();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0]->name(), "t");
    EXPECT_EQ(params[0]->type()->reference_name(), "unresolved<T>");
    // The [start] stands outside the quantifier and the assignment inside it, made to f applied to
    // the quantifier's parameter t. One statement thus covers each value of t.
    EXPECT_EQ(printed_statements(*p),
              std::vector<std::string>{"[start] forall (unresolved<T> t ) {(unresolved<f>(unresolved<t>) := false);}"});
}

TEST_F(AnmlGrammar, LiteralsAndBoundedTypes) {
    // Leading zeros do not make a number octal: 010 is ten, not eight. Decimals are kept as exact
    // fractions in lowest terms, so -0.5 becomes -1/2 and 0.1 becomes 1/10, with no rounding to a
    // binary float.
    EXPECT_EQ(statements("c := 007; d := 010; e := -0.5; g := 0.1;"),
              (std::vector<std::string>{"(unresolved<c> := 7)", "(unresolved<d> := 10)",
                                        "(unresolved<e> := -1/2)", "(unresolved<g> := 1/10)"}));
    auto p = read("fluent integer[-5, 5] i; fluent float[0.0, 1.5] r; fluent float[-1.5, -0.5] s;");
    EXPECT_EQ(p->fluents.at("i")->type()->reference_name(), "integer [-5, 5]");
    // The bounds are read through the rational base type, so the cast is a checked one: a fluent
    // of another kind of type gives a null pointer, which the ASSERT below catches before the
    // bounds are used.
    auto r = std::dynamic_pointer_cast<model::RationalTypeBase>(p->fluents.at("r")->type());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lower_bound(), rational(0));
    // The bound is compared as an exact rational: 1.5 must equal 3/2, with no tolerance.
    EXPECT_EQ(r->upper_bound(), rational(3) / rational(2));
    auto s = std::dynamic_pointer_cast<model::RationalTypeBase>(p->fluents.at("s")->type());
    EXPECT_EQ(s->lower_bound(), rational(-3) / rational(2));
}

// A float range reads its bounds as the printer writes them: integers and
// fractions as well as decimals.
TEST_F(AnmlGrammar, FloatRangesTakeIntegerAndFractionBounds) {
    // Inside a range a fraction is one number, not an integer division: 21/2 stays ten and a half.
    // It is reduced and its leading zeros are dropped, so 007/004 prints as 7/4, and 2.5 prints as
    // 5/2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent float[0, 1] x;", "float [0, 1]"},
        {"fluent float [0, 21/2] x;", "float [0, 21/2]"},
        {"fluent float [-3/2, 007/004] x;", "float [-3/2, 7/4]"},
        {"fluent float [-1, 2.5] x;", "float [-1, 5/2]"},
    };
    for (const auto& [text, type] : cases) {
        // The texts declare the same name x, so each is read into an environment of its own and
        // nothing from an earlier round can affect the type that is compared.
        Environment fresh;
        auto p = testing::read_anml(fresh, text);
        EXPECT_EQ(p->fluents.at("x")->type()->reference_name(), type) << text;
    }
    // A zero denominator in a range has its own message, which names the fraction and not a
    // statement, since the bound belongs to a declaration.
    EXPECT_EQ(read_error("fluent float [0, 1/0] x;"), "ParserError: Zero denominator in 1/0 at line 1");
    // Outside a range a fraction is a quotient: one by a written 0 is an
    // error of the text.
    EXPECT_EQ(read_error("x := 1/2/4;"), "no error");
    // Quotients group from the left, so 1/2/0 is (1/2) divided by the written 0 and is refused. In
    // 1/2/4 the divisors are 2 and 4; the dividend 1/2 is not tested, whatever it comes to.
    EXPECT_EQ(read_error("x := 1/2/0;"),
              "ParserError: Division having the divisor equal to 0 is not possible: ((1 / 2) / 0) in the statement (x := ((1 / 2) / 0)) at line 1");
}

TEST_F(AnmlGrammar, TypesWithBasesAndMembers) {
    auto p = read("type B < A; type C < A < B; type T with { fluent boolean on; constant integer k; "
                  "type N; action a() { }; };");
    // The three are B, C and T. A is only named as a base, which declares nothing, and N is
    // declared inside T and so belongs to T.
    ASSERT_EQ(p->user_types.size(), 3u);
    const auto& b = p->user_types.at("B");
    ASSERT_EQ(b->base_types().size(), 1u);
    // The base is kept as an unresolved name, so B can be read although A has no declaration in
    // the text.
    EXPECT_EQ((*b->base_types().begin())->reference_name(), "unresolved<A>");
    EXPECT_EQ(p->user_types.at("C")->base_types().size(), 2u);
    const auto& t = p->user_types.at("T");
    EXPECT_EQ(t->fluents.count("on"), 1u);
    EXPECT_EQ(t->constants.count("k"), 1u);
    EXPECT_EQ(t->user_types.count("N"), 1u);
    EXPECT_EQ(t->actions.count("a"), 1u);
    // Members of a type must not also be entered in the problem; the name scopes of T and of the
    // problem are separate.
    EXPECT_TRUE(p->fluents.empty());
    EXPECT_TRUE(p->actions.empty());
    // Reading puts the nested action into T but leaves its path empty.
    EXPECT_TRUE(t->actions.at("a")->path().empty());
}

TEST_F(AnmlGrammar, InstancesOfOneDeclaration) {
    auto p = read("instance T a, b, c;");
    ASSERT_EQ(p->instance_map.size(), 3u);
    for (const auto& [name, instance] : p->instance_map) EXPECT_EQ(instance->type()->reference_name(), "unresolved<T>");
}

TEST_F(AnmlGrammar, InstancesOfAPrimitiveTypeAreRefused) {
    EXPECT_EQ(read_error("\ninstance integer a;"),
              "ParserError: Instances can only be declared of a user type, not of integer at line 2");
    // A set is refused even when its element type is a user type. The check needs only the kind of
    // type, so it works while T is still unresolved.
    EXPECT_EQ(read_error("instance set(T) a;"),
              "ParserError: Instances can only be declared of a user type, not of set(unresolved<T>) at line 1");
}

// The line is where the second declaration is read.
TEST_F(AnmlGrammar, NamesDeclaredTwiceAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"fluent boolean f; fluent integer f;", "RedefinitionError: Name 'f' already defined in this scope at line 1"},
        {"fluent boolean f;\naction f() { };", "RedefinitionError: Name 'f' already defined in this scope at line 2"},
        {"type T with { fluent boolean x;\nconstant integer x; };",
         "RedefinitionError: Name 'x' already defined in this scope at line 2"},
        {"type T;\ninstance T a;\n\ninstance T a;", "RedefinitionError: Instance 'a' already defined at line 4"},
        {"type T;\ninstance T a,\n a;", "RedefinitionError: Instance 'a' already defined at line 3"},
        {"type T;\ntype T;", "RedefinitionError: Name 'T' already defined in this scope at line 2"},
        {"type T;\nfluent boolean p(T x,\nT x);",
         "RedefinitionError: Parameter 'x' already defined for this fluent at line 3"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(read_error(text), error) << text;
}

TEST_F(AnmlGrammar, MetricAnnotations) {
    auto p = read("::(\"metric\", \"minimize\", x + 1);\n::(\"metric\", \"maximize\", y);\n"
                  "::(\"metric\", \"minimize-makespan\");");
    ASSERT_EQ(p->metrics.size(), 3u);
    // Metrics keep the order of their annotations, so the index in the list follows the text.
    EXPECT_EQ(p->metrics[0]->kind, model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE);
    EXPECT_EQ(p->metrics[1]->kind, model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE);
    EXPECT_EQ(p->metrics[2]->kind, model::MINIMIZE_MAKESPAN);
    std::ostringstream objective;
    // static_pointer_cast checks nothing at run time; the cast is right only because the kind of
    // metrics[0] is the minimizing one, as expected above.
    objective << print_expression(std::static_pointer_cast<model::MinimizeExpressionOnFinalValue>(p->metrics[0])->expression);
    EXPECT_EQ(objective.str(), "(unresolved<x> + 1)");
    // No metric follows the makespan here, so none is reported as unused.
    EXPECT_TRUE(env.warnings.warnings().empty());
}

// A metric annotation that adds no metric, and one that the SMT planner's
// optimisation leaves unused, is named with its line; the metrics that are
// added stay.
TEST_F(AnmlGrammar, MetricAnnotationsThatAddNoMetricOrAreNotUsedWarn) {
    // These strings serve twice, as input and inside the expected warnings, because a warning
    // repeats the annotation as it was written. Input adds the closing semicolon, which the
    // warning leaves out.
    const std::string makespan = "::(\"metric\", \"minimize-makespan\")";
    const std::string cost = "::(\"metric\", \"minimize-action-cost\", 1)";
    // The sentence stops just before the metric that ends the optimisation; each case appends that
    // annotation and its line.
    const std::string unused = " is not used: the SMT planner's optimisation ends at the first makespan or action-cost "
                               "metric, ";
    // One text with the kinds of the metrics it must yield, in the order of the problem's list,
    // and the complete list of warnings; an empty list means that there must be none.
    struct Case {
        std::string text;
        std::vector<model::MetricKind> metrics;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"::(\"metric\", \"minimise-makespan\");",
         {},
         {"The metric annotation ::(\"metric\", \"minimise-makespan\") at line 1 names no metric the reader knows "
          "(minimize-makespan, minimize-action-cost, minimize, maximize): the problem has no metric from it"}},
        {"\n\n::(\"metric\", \"minimize-makespan\", 1);",
         {},
         {"The metric annotation ::(\"metric\", \"minimize-makespan\", 1) at line 3 has a value, which "
          "minimize-makespan does not take: the problem has no metric from it"}},
        {"::(\"metric\", \"minimize-action-cost\");",
         {},
         {"The metric annotation ::(\"metric\", \"minimize-action-cost\") at line 1 lacks the default cost of the "
          "actions without a cost of their own: the problem has no metric from it"}},
        {"::(\"metric\", \"minimize\");\n::(\"metric\", \"maximize\");",
         {},
         {"The metric annotation ::(\"metric\", \"minimize\") at line 1 lacks the expression to minimize: the problem "
          "has no metric from it",
          "The metric annotation ::(\"metric\", \"maximize\") at line 2 lacks the expression to maximize: the problem "
          "has no metric from it"}},
        // The action-cost metric comes after all others, in either order.
        {cost + ";\n" + makespan + ";",
         {model::MINIMIZE_MAKESPAN, model::MINIMIZE_ACTION_COST},
         {"The metric annotation " + cost + " at line 1" + unused + makespan +
          " at line 2 (the action-cost metric comes after all others)"}},
        {makespan + ";\n" + cost + ";",
         {model::MINIMIZE_MAKESPAN, model::MINIMIZE_ACTION_COST},
         {"The metric annotation " + cost + " at line 2" + unused + makespan +
          " at line 1 (the action-cost metric comes after all others)"}},
        {makespan + ";\n" + makespan + ";\n::(\"metric\", \"maximize\", y);",
         {model::MINIMIZE_MAKESPAN, model::MINIMIZE_MAKESPAN, model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE},
         {"The metric annotation " + makespan + " at line 2" + unused + makespan + " at line 1",
          "The metric annotation ::(\"metric\", \"maximize\", y) at line 3" + unused + makespan +
              " at line 1"}},
        // Metrics to minimize before the cost rank first: all are used.
        {cost + ";\n::(\"metric\", \"minimize\", y);",
         {model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE, model::MINIMIZE_ACTION_COST},
         {}},
        // The later default cost replaces the earlier.
        {cost + ";\n::(\"metric\", \"minimize-action-cost\", 2);",
         {model::MINIMIZE_ACTION_COST},
         {"The metric annotation " + cost + " at line 1 is not used: the later ::(\"metric\", \"minimize-action-cost\", "
          "2) at line 2 gives the default cost"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The warnings are compared as a whole list, so each text needs an environment that holds
        // no warnings of the texts before it.
        Environment local;
        auto p = testing::read_anml(local, c.text);
        std::vector<model::MetricKind> kinds;
        for (const auto& metric : p->metrics) kinds.push_back(metric->kind);
        // Comparing the whole vector checks the order and the number of metrics as well as their
        // kinds.
        EXPECT_EQ(kinds, c.metrics);
        EXPECT_EQ(local.warnings.warnings(), c.warnings);
    }
}

TEST_F(AnmlGrammar, UnsupportedAnnotationsWarnAndGoOn) {
    // The fluent stands after an annotation on the same line, so the test also shows that reading
    // resumes directly behind an annotation that was passed over.
    auto p = read("::(\"other\", \"minimize-makespan\");\n::(f(x) + 1);\n::(\"metric\"); fluent boolean f;\n"
                  "::(\"metric\", \"minimize\", 1, 2);");
    // The warnings print names plainly, as f(x), without the unresolved<...> marking of printed
    // statements. Two values after "minimize" make the last annotation an unsupported form, so it
    // gets this warning and not one about a metric that lacks something.
    EXPECT_EQ(env.warnings.warnings(),
              (std::vector<std::string>{
                  "Unsupported annotation found. ::(\"other\", \"minimize-makespan\") at line 1 is passed over",
                  "Unsupported annotation found. ::((f(x) + 1)) at line 2 is passed over",
                  "Unsupported annotation found. ::(\"metric\") at line 3 is passed over",
                  "Unsupported annotation found. ::(\"metric\", \"minimize\", 1, 2) at line 4 is passed over"}));
    EXPECT_EQ(p->fluents.size(), 1u);
    EXPECT_TRUE(p->metrics.empty());
}

TEST_F(AnmlGrammar, AnnotationErrorsNameTheirLine) {
    // A string where an expression is needed stops the read with an error, whereas an annotation
    // of an unknown form or with a missing value only leads to a warning.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\n::(\"metric\", \"minimize\", \"x\");", "ParserError: Expected expression as minimization objective at line 2"},
        {"::(\"metric\", \"maximize\", \"x\");", "ParserError: Expected expression as maximization objective at line 1"},
        {"::(\"metric\", \"minimize-action-cost\", \"x\");",
         "ParserError: Expected expression as default value for 'minimize-action-cost' metric at line 1"},
        {"action a() :: (\"cost\", \"x\") { };", "ParserError: Expected expression as const of an action in annotation! at line 1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

TEST_F(AnmlGrammar, GoalsAreOrdinaryStatements) {
    // Both sides are read and printed the same way, so the test demands that the word goal leaves
    // no trace in the statement.
    EXPECT_EQ(statements("goal [end] x == 1;"), statements("[end] x == 1;"));
    EXPECT_EQ(statements("goal { x; };"), std::vector<std::string>{"unresolved<x>"});
    // The semicolon inside the braces decides: "{ x; }" is a block holding the statement x, while
    // "{ x }" is a set with one element, used as an expression. In the same way "{ }" is the empty
    // set and not an empty block.
    EXPECT_EQ(statements("goal { x };"), std::vector<std::string>{"{unresolved<x>}"});
    EXPECT_EQ(statements("goal { };"), std::vector<std::string>{"{}"});
    // The four are x and y from the first goal, z and w from the second. The inner [all] block
    // adds its statement to the same flat list.
    EXPECT_EQ(statements("goal [end] { x; y; }; goal { [start] z; [all] { w; }; };").size(), 4u);
}

// A block is its statements written one by one: they are made, and so kept,
// in written order, in the problem, in an action and in a forall.
TEST_F(AnmlGrammar, BlocksQualifyEachStatementInWrittenOrder) {
    // The interval of the block is repeated on each statement, and the span from start to end is
    // printed as [all].
    EXPECT_EQ(statements("[start, end] { x := 1; y := 2; z := x; };"),
              (std::vector<std::string>{"[all] (unresolved<x> := 1)", "[all] (unresolved<y> := 2)",
                                        "[all] (unresolved<z> := unresolved<x>)"}));
    // y is written before x on purpose of the check: a list sorted by name would come out
    // differently from the written order.
    EXPECT_EQ(statements("[start] { y := 2; x := 1; }; [0] { w := x; };"),
              (std::vector<std::string>{"[start] (unresolved<y> := 2)", "[start] (unresolved<x> := 1)",
                                        "[0] (unresolved<w> := unresolved<x>)"}));
    auto& ef = env.expression_factory;
    auto text = [](Node* e) {
        std::ostringstream out;
        out << print_expression(e);
        return out.str();
    };
    // The block stands between two single statements, so its two statements must land in the
    // middle of the body, after c and before d.
    auto p = read("action a() { [start] c; [end] { y := 2; x := 1; }; [end] d; };");
    std::vector<std::string> body;
    for (Node* e : p->actions.at("a")->expressions) body.push_back(text(e));
    EXPECT_EQ(body, (std::vector<std::string>{"[start] unresolved<c>", "[end] (unresolved<y> := 2)",
                                              "[end] (unresolved<x> := 1)", "[end] unresolved<d>"}));
    // The problem is a temporary that ends with this line, while q is used below. That relies on
    // the nodes being held by env's expression factory and not by the problem.
    Node* q = *read("forall(T t) { [start] c; [end] { y := 2; x := 1; }; [end] d; };")->expressions.begin();
    ASSERT_TRUE(ef.is_forall(q));
    std::vector<std::string> quantified;
    // Iterating over a node visits its children, which for a forall are the statements of its
    // body.
    for (Node* e : *q) quantified.push_back(text(e));
    // The same body was written in the action and in the forall, so both must give the same four
    // statements in the same order.
    EXPECT_EQ(quantified, body);
}

TEST_F(AnmlGrammar, IntervalsAndQualifiers) {
    // Each bracket keeps its own kind when start and end are replaced by all: [start, end) becomes
    // [all) and (start, end] becomes (all]. A label is printed behind contains and its inner
    // interval, directly before the statement it names.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[all] x;", "[all] unresolved<x>"},
        {"(all) x;", "(all) unresolved<x>"},
        {"[start + 1] x;", "[(start + 1)] unresolved<x>"},
        {"[start, end) x;", "[all) unresolved<x>"},
        {"(start, end] x;", "(all] unresolved<x>"},
        {"[all) x;", "[all) unresolved<x>"},
        {"(all] x;", "(all] unresolved<x>"},
        {"[1, 2] x;", "[1, 2] unresolved<x>"},
        {"[#t] x;", "[#t] unresolved<x>"},
        {"[all] contains x;", "[all] contains unresolved<x>"},
        {"[start, end] contains [5] l: x;", "[all] contains [5] l: unresolved<x>"},
        {"[all] contains l: x;", "[all] contains l: unresolved<x>"},
        {"start(l) < start(m);", "(start(l) < start(m))"},
        {"action a() { duration :in [1, 2]; };", ""},
    };
    for (const auto& [text, printed] : cases) {
        if (printed.empty()) continue;
        EXPECT_EQ(statements(text), std::vector<std::string>{printed}) << text;
    }
}

TEST_F(AnmlGrammar, LabelsOnlyGoOnContainsIntervals) {
    EXPECT_EQ(read_error("fluent boolean x;\n[start, end] l: x;"),
              "ParserError: A label can only be put on a 'contains' interval at line 2");
    EXPECT_EQ(read_error("[start] l: x;"), "ParserError: A label can only be put on a 'contains' interval at line 1");
}

// A forall stands for one statement per value of its parameters, and a
// label names one statement: every copy would take the same label.
TEST_F(AnmlGrammar, NoLabelInsideAForall) {
    // The text ends just before the line number, so each case appends only the number it expects.
    const std::string refused =
        "ParserError: The label 'w' cannot be put inside a forall, which stands for a statement per value at line ";
    const std::pair<std::string, std::string> cases[] = {
        {"type T;\nforall(T x) { [all] contains w: p(x); };", refused + "2"},
        {"type T;\nforall(T x) { forall(T y) {\n[all] contains [2] w: p(x, y); }; };", refused + "3"},
        {"type T;\naction a() { duration := 1;\nforall(T x) { [all] contains w: p(x); }; };", refused + "3"},
        // Named at the label's own line, not where the forall opens or
        // closes.
        {"type T;\naction a() { duration := 1;\n  forall(T x) {\n    [all] contains w: p(x);\n    [start] p(x);\n"
         "    [start] p(x);\n  };\n};",
         refused + "4"},
        {"type T;\nforall(T x) {\n  forall(T y) {\n    [start] p(x, y);\n  };\n  [all] contains w: p(x);\n};",
         refused + "6"},
        {"type T;\nforall(T x) {\n  [all] contains\n    w: p(x);\n};", refused + "4"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(read_error(text), error) << text;
    // Only the label is refused: the same contains interval without one is accepted inside a
    // forall and gives a single statement.
    EXPECT_EQ(statements("type T;\nforall(T x) { [all] contains p(x); };").size(), 1u);
    // A label after a forall, at any depth of nesting before it, is read.
    EXPECT_EQ(statements("type T;\nforall(T x) { forall(T y) { p(x, y); }; };\n[all] contains w: q;").size(), 2u);
}

TEST_F(AnmlGrammar, ArithmeticGroupsFromTheLeftLogicFromTheRightAndByLevel) {
    // Grouping changes the value: with 7, 2 and 1, a - b - c must be (7 - 2) - 1 = 4, not 7 - (2 -
    // 1) = 6. Some operators have no node of their own: a != b becomes not (a == b), -y becomes y
    // * -1, and xor is built from or, and and not. Set elements keep their written order, and a *
    // argument is read as a name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a - b - c;", "((unresolved<a> - unresolved<b>) - unresolved<c>)"},
        {"a / b / c;", "((unresolved<a> / unresolved<b>) / unresolved<c>)"},
        {"a - b + c;", "((unresolved<a> - unresolved<b>) + unresolved<c>)"},
        {"a / b * c;", "((unresolved<a> / unresolved<b>) * unresolved<c>)"},
        {"a - b * c / d - e;",
         "((unresolved<a> - ((unresolved<b> * unresolved<c>) / unresolved<d>)) - unresolved<e>)"},
        {"a - (b - c);", "(unresolved<a> - (unresolved<b> - unresolved<c>))"},
        {"a + b * c;", "(unresolved<a> + (unresolved<b> * unresolved<c>))"},
        {"a or b and c;", "(unresolved<a> or (unresolved<b> and unresolved<c>))"},
        {"a implies b implies c;", "(unresolved<a> implies (unresolved<b> implies unresolved<c>))"},
        {"not a == b;", "(not (unresolved<a> == unresolved<b>))"},
        {"a != b;", "(not (unresolved<a> == unresolved<b>))"},
        {"a xor b;",
         "((unresolved<a> or unresolved<b>) and (not (unresolved<a> and unresolved<b>)))"},
        {"(A union B) subset C;", "((unresolved<A> union unresolved<B>) subset unresolved<C>)"},
        {"x in (A \\ B);", "(unresolved<x> in (unresolved<A> \\ unresolved<B>))"},
        {"x in A \\ B;", "syntax error"},
        {"{3, 1, 2};", "{3, 1, 2}"},
        {"{};", "{}"},
        {"f(a, *);", "unresolved<f>(unresolved<a>, unresolved<*>)"},
        {"f((x := 1));", "unresolved<f>((unresolved<x> := 1))"},
        {"x := (y := 2);", "(unresolved<x> := (unresolved<y> := 2))"},
        {"x := a and b;", "(unresolved<x> := (unresolved<a> and unresolved<b>))"},
        {"x := -y;", "(unresolved<x> := (unresolved<y> * -1))"},
        {"x := -o.f(y);", "(unresolved<x> := (unresolved<o>.unresolved<f>(unresolved<y>) * -1))"},
        {"x :+= 2; ", "(unresolved<x> :+= 2)"},
        {"x :-= 2.5; ", "(unresolved<x> :-= 5/2)"},
        {"a.b.c;", "unresolved<a>.unresolved<b>.unresolved<c>"},
        {"sqrt(x, 3);", "(sqrt(unresolved<x>, 3))"},
        {"duration := 4;", "(duration := 4)"},
        {"true or false;", "(true or false)"},
    };
    for (const auto& [text, printed] : cases) {
        // "syntax error" in the second column is a marker for texts that must be refused, not a
        // printed expression.
        if (printed == "syntax error") {
            EXPECT_EQ(read_error(text), "ParserError: syntax error at line 1") << text;
            continue;
        }
        const auto result = statements(text);
        // result[0] is read next, so an empty result has to stop the test here.
        ASSERT_EQ(result.size(), 1u) << text;
        EXPECT_EQ(result[0], printed) << text;
    }
}

TEST_F(AnmlGrammar, XorMakesItsNodesInAFixedOrder) {
    auto p = read("a xor b;");
    auto& ef = env.expression_factory;
    Node* top = *p->expressions.begin();
    ASSERT_TRUE(ef.is_and(top));
    // a xor b is (a or b) and not (a and b): child 0 of the top node is the or, child 1 is the
    // not, and the inner and is the not's only operand.
    Node* either = top->child(0);
    Node* not_both = top->child(1);
    Node* both = not_both->child(0);
    // Ids are taken to grow as nodes are made, so the expected order is: inner and, not, or, outer
    // and. C++ leaves the order in which function arguments are evaluated open, so building these
    // nodes in nested calls could number them differently from one compiler to another.
    EXPECT_LT(both->id, not_both->id);
    EXPECT_LT(not_both->id, either->id);
    EXPECT_LT(either->id, top->id);
}

TEST_F(AnmlGrammar, AllMakesTheEndAnchorFirst) {
    // In an environment used before, the anchors might already exist, and their ids would then
    // tell nothing about this read.
    Environment fresh;
    auto p = testing::read_anml(fresh, "[all] x;");
    auto& ef = fresh.expression_factory;
    // The calls rely on the factory handing back the anchors that the read made, so their ids show
    // which came first.
    EXPECT_LT(ef.make_end_anchor()->id, ef.make_start_anchor()->id);
}

TEST_F(AnmlGrammar, ActionsKeepParametersAndBodyInWrittenOrder) {
    auto p = read("action a(integer i, boolean b) { [start] x := i; duration :in [1, 2]; };"
                  "process p() { x :+= 1; };");
    const auto& a = p->actions.at("a");
    ASSERT_EQ(a->parameters().size(), 2u);
    EXPECT_EQ(a->parameters()[0]->name(), "i");
    EXPECT_EQ(a->parameters()[1]->name(), "b");
    EXPECT_FALSE(a->is_process());
    // The duration is an ordinary statement of the body and keeps its written place, here after
    // the assignment.
    EXPECT_EQ(printed_statements(*a),
              (std::vector<std::string>{"[start] (unresolved<x> := unresolved<i>)", "(duration :in [1, 2])"}));
    EXPECT_TRUE(p->actions.at("p")->is_process());
    // The statements of an action or process belong to it alone and must not show up among those
    // of the problem.
    EXPECT_TRUE(p->expressions.empty());
}

TEST_F(AnmlGrammar, ActionCostAnnotations) {
    AnmlParser parser(env);
    // Only action a has the full form, "cost" with one value. A cost without a value, one with two
    // values, and an annotation of another name leave their actions in the problem.
    std::istringstream in("action a() :: (\"cost\", 3) { }; action b() :: (\"cost\") { };"
                          "action c() :: (\"cost\", 1, 2) { }; action d() :: (\"price\", 1) { };");
    auto p = parser.read(in);
    EXPECT_EQ(p->actions.size(), 4u);
    EXPECT_TRUE(p->metrics.empty());  // costs without the metric request add nothing
    // On an action such forms are passed over silently, unlike unsupported annotations at the
    // level of the problem, which warn.
    EXPECT_TRUE(env.warnings.warnings().empty());
}

TEST_F(AnmlGrammar, QuantifierCollectsItsBody) {
    auto p = read("forall(T t) { [end] f(t); [all] { g(t); }; };");
    // The two statements of the body become children of the quantifier and are not added to the
    // problem as well, which leaves one expression.
    ASSERT_EQ(p->expressions.size(), 1u);
    Node* q = *p->expressions.begin();
    auto& ef = env.expression_factory;
    ASSERT_TRUE(ef.is_forall(q));
    ASSERT_EQ(ef.get_parameters_from_forall(q).size(), 1u);
    EXPECT_EQ(ef.get_parameters_from_forall(q)[0]->name(), "t");
    // The inner block is dissolved, so the children are f(t) and g(t), the latter with the block's
    // [all]. The ASSERT protects the child accesses below.
    ASSERT_EQ(q->arity, 2u);
    std::ostringstream body;
    body << print_expression(q->child(0)) << "; " << print_expression(q->child(1));
    EXPECT_EQ(body.str(), "[end] unresolved<f>(unresolved<t>); [all] unresolved<g>(unresolved<t>)");
}

TEST_F(AnmlGrammar, DeepInputReadsWithoutStackLimit) {
    std::string text = "fluent integer x;\n";
    // Each statement has a time and a value of its own, so no two are equal and none can merge
    // with another.
    for (int i = 0; i < 20000; ++i) text += "[" + std::to_string(i) + "] x := " + std::to_string(i) + ";\n";
    auto p = read(text);
    // The fluent is declared without a value and so adds no statement: the count is exactly that
    // of the loop.
    EXPECT_EQ(p->expressions.size(), 20000u);
}

TEST_F(AnmlGrammar, ExceptionsFromActionsLeaveTheParse) {
    // The error is raised while the type body is half read, with an action already finished inside
    // it. It must reach the caller as a RedefinitionError and not be turned into a syntax error.
    EXPECT_EQ(read_error("type T with { fluent boolean a; action x() { [start] a; }; fluent integer a; };"),
              "RedefinitionError: Name 'a' already defined in this scope at line 1");
    EXPECT_EQ(read_error("action a(integer i, boolean i) { };"),
              "RedefinitionError: Parameter 'i' already defined for this action at line 1");
}

TEST_F(AnmlGrammar, CostRequestPricesEveryActionAfterTheParse) {
    AnmlParser parser(env);
    // The cost request is the last statement, after the four actions have been read, so their
    // prices can only be settled once the whole text is known.
    std::istringstream in("::(\"metric\", \"minimize-makespan\");"
                          "action a() :: (\"cost\", 3) { }; action b() { }; action c() { };"
                          "type R with { action d() { }; };"
                          "::(\"metric\", \"minimize-action-cost\", 1);");
    auto p = parser.read(in);
    ASSERT_EQ(p->metrics.size(), 2u);
    EXPECT_EQ(p->metrics[0]->kind, model::MINIMIZE_MAKESPAN);
    // An ASSERT, because the unchecked cast below is right only for this kind of metric.
    ASSERT_EQ(p->metrics[1]->kind, model::MINIMIZE_ACTION_COST);
    // The cast pointer is a temporary, but the reference stays valid since p still holds the
    // metric that owns costs.
    const auto& costs = std::static_pointer_cast<model::MinimizeActionCost>(p->metrics[1])->costs;
    ASSERT_EQ(costs.size(), 4u);
    // The costs are compared as node pointers, so the test relies on the factory returning the
    // same node for equal integer constants.
    Node* one = env.expression_factory.make_integer_constant(integer(1));
    Node* three = env.expression_factory.make_integer_constant(integer(3));
    // Action a keeps its own cost of 3. b, c and d have none and take the default of 1, including
    // d, which is declared inside the type R.
    EXPECT_EQ(costs.at(p->actions.at("a")), three);
    EXPECT_EQ(costs.at(p->actions.at("b")), one);
    EXPECT_EQ(costs.at(p->actions.at("c")), one);
    EXPECT_EQ(costs.at(p->user_types.at("R")->actions.at("d")), one);
}

TEST_F(AnmlGrammar, ReaderStateResets) {
    AnmlParser parser(env);
    // Raised outside a read, the message carries no line.
    EXPECT_EQ(error_text([&] { parser.raise_error("syntax error"); }), "ParserError: syntax error");
    parser.do_minimize_cost();
    parser.set_default_cost(env.expression_factory.make_integer_constant(integer(1)));
    // The cost request and the default cost were set by hand above; reset must clear both, and
    // leave no result behind.
    parser.reset();
    EXPECT_FALSE(parser.minimizes_cost());
    EXPECT_EQ(parser.get_default_cost(), nullptr);
    EXPECT_FALSE(parser.result());

    // The text fails only at its very end, when the cost request, the action and its cost have
    // already been taken in, so there is state left over for the next read to trip on.
    std::istringstream bad("::(\"metric\", \"minimize-action-cost\", 1); action a() :: (\"cost\", 2) { }; x x");
    EXPECT_EQ(error_text([&] { parser.read(bad); }), "ParserError: syntax error at line 1");
    std::istringstream good("fluent boolean f;");
    // The same parser reads again without a reset by the caller; none of the action, metric or
    // costs of the failed text may appear.
    auto p = parser.read(good);
    EXPECT_TRUE(p->actions.empty());
    EXPECT_TRUE(p->metrics.empty());
    EXPECT_TRUE(parser.costs().empty());
}

TEST_F(AnmlGrammar, TraceShowsTheParsersSteps) {
    ::testing::internal::CaptureStderr();
    // The flag is a global of the generated parser, so it is raised just for this one read and
    // lowered before anything else is parsed.
    ruvel_anml_parser_debug = 1;
    read("fluent boolean f;");
    ruvel_anml_parser_debug = 0;
    // Fetching the text also ends the capture, which has to happen before a second capture can
    // begin below.
    const std::string trace = ::testing::internal::GetCapturedStderr();
    // The blank after "rule 4" keeps rules such as 40 or 41 from matching. Bison numbers its rules
    // in the order of the grammar, so a rule added near the top can change the number expected
    // here.
    for (const char* line : {"Starting parse", "Entering state 0", "Reducing stack by rule 4 ", "Stack now 0",
                             "Shifting token TK_SEMI"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
    ::testing::internal::CaptureStderr();
    // With the flag back at 0 the same text must write nothing at all to stderr.
    read("fluent boolean f;");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ParserErrorText, IsTheClassNameAndTheMessage) {
    ParserError e("syntax error");
    EXPECT_STREQ(e.what(), "ParserError: syntax error");
    // Pieces are streamed onto a finished error, numbers included, and the result is again a
    // ParserError. The class name must still appear only once, in front.
    ParserError located = ParserError("syntax error") << " at line " << 12;
    // The copy is checked and not the original, since exceptions may be copied when thrown and the
    // appended pieces have to survive that.
    ParserError copy(located);
    EXPECT_STREQ(copy.what(), "ParserError: syntax error at line 12");
}

}  // namespace
}  // namespace ruvel
