// Set tests over set literals are read, once their names are resolved, as
// the formulas over the literals' members that they stand for, whatever the
// members read; tests of set fluents over values and every other use of a
// set stay for the set compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anml_test_support.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/function_value.h"
#include "model/problem_instance.h"
#include "model/set_membership.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;
using testing::printed_statements;

const char* const kFrame = R"(
type L;
instance L l1, l2, l3;
fluent L pos := l2;
fluent set(L) held := {l1};
fluent integer[0, 3] n := 0;
fluent set(integer[0, 1]) seen := {};
action a(L x, L y) { %s; };
)";

std::string with_statement(const std::string& statement) {
    // Fills a copy, so the shared frame keeps its %s for the next test. The marker has to be
    // present: find would otherwise give npos, and replace would throw std::out_of_range.
    std::string text = kFrame;
    text.replace(text.find("%s"), 2, statement);
    return text;
}

// The statement of `a` as read.
std::string read_statement(const std::string& statement) {
    Environment env;
    auto problem = parse_anml(env, with_statement(statement));
    auto statements = printed_statements(*problem->actions.at("a"));
    // A statement that is read as none or as several gives "?", which matches no expected text, so
    // the comparison fails instead of looking at only the first one.
    return statements.size() == 1 ? statements.front() : "?";
}

// A membership becomes one equality per member, joined by "or" in the order written; with no
// member the empty disjunction is false. Union and intersection turn into "or" and "and" of their
// two sides. For `n in seen` the cases come from the element type integer[0, 1] of seen, not from
// the range 0 to 3 of n, so n at 2 or 3 satisfies neither case and the test is false.
TEST(SetLiteralReading, AMembershipIsReadOverTheLiteralsMembers) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[start] x in {pos}", "[start] (x == pos)"},
        {"[start] x in {pos, y, l1}", "[start] ((x == pos) or (x == y) or (x == l1))"},
        {"[start] x in {}", "[start] false"},
        {"[start] not (x in {pos})", "[start] (not (x == pos))"},
        {"[start] n in {n + 1, 2}", "[start] ((n == (n + 1)) or (n == 2))"},
        {"[start] x in (held union {pos})", "[start] ((x in held) or (x == pos))"},
        {"[start] x in ({pos} intersection held)", "[start] ((x == pos) and (x in held))"},
        {"[start] forall(L z) { (z in {pos}) implies z == x; }",
         "[start] forall (L z ) {((z == pos) implies (z == x));}"},
        // The element reads a fluent: the value it holds, among those of
        // the set's element type.
        {"[start] pos in held",
         "[start] (((pos == l1) and (l1 in held)) or ((pos == l2) and (l2 in held)) or ((pos == l3) and (l3 in held)))"},
        {"[start] n in seen", "[start] (((n == 0) and (0 in seen)) or ((n == 1) and (1 in seen)))"},
    };
    for (const auto& [statement, read] : cases) EXPECT_EQ(read_statement(statement), read) << statement;
}

// A subset test asks the membership question for each left member and joins the answers by "and",
// so an empty left side gives true. Equality is the subset test both ways, left in right first.
// Nothing is simplified on the way: `l1 == l1` stays in the expected text. A left member that is a
// parameter, as x, needs no split into cases, while pos does.
TEST(SetLiteralReading, SubsetsAndEqualitiesAreReadOverTheMembers) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[start] {x, l1} subset {pos, l1}", "[start] (((x == pos) or (x == l1)) and ((l1 == pos) or (l1 == l1)))"},
        {"[start] {} subset {pos}", "[start] true"},
        {"[start] {x} subset held", "[start] (x in held)"},
        {"[start] {pos} subset held",
         "[start] (((pos == l1) and (l1 in held)) or ((pos == l2) and (l2 in held)) or ((pos == l3) and (l3 in held)))"},
        // A set fluent holds each value under its membership.
        {"[start] held subset {pos}",
         "[start] (((l1 in held) implies (l1 == pos)) and ((l2 in held) implies (l2 == pos)) and ((l3 in held) "
         "implies (l3 == pos)))"},
        {"[start] {x} == {pos}", "[start] ((x == pos) and (pos == x))"},
        {"[start] held == {pos}",
         "[start] ((((l1 in held) implies (l1 == pos)) and ((l2 in held) implies (l2 == pos)) and ((l3 in held) "
         "implies (l3 == pos))) and (((pos == l1) and (l1 in held)) or ((pos == l2) and (l2 in held)) or ((pos == "
         "l3) and (l3 in held))))"},
    };
    for (const auto& [statement, read] : cases) EXPECT_EQ(read_statement(statement), read) << statement;
}

TEST(SetLiteralReading, TestsOfSetFluentsOverValuesAndSetValuesStay) {
    // The statements are written exactly as the printer gives them, outer parentheses included,
    // because each one serves both as the input and as the expected output.
    for (const char* statement : {"[start] (x in held)", "[start] (held subset {l1})", "[start] (held == {l1})",
                                  "[start] (x in (held union held))", "[end] (held := {pos})",
                                  "[end] (held := (held union {pos}))"})
        EXPECT_EQ(read_statement(statement), statement);
}

TEST(SetLiteralReading, AConstantsValueReadsItsSetTest) {
    Environment env;
    auto problem = parse_anml(env, R"(
type L;
instance L l1, l2;
constant L c := l2;
constant boolean in_both := l1 in {l1, l2};
constant boolean holds_c := c in {l1};
)");
    model::ExpressionFactory& f = env.expression_factory;
    // The expected nodes come from the factory of the environment that parsed the text. in_both is
    // true because l1 is among l1 and l2; holds_c is false because c is l2, so its value has to be
    // looked up before it is compared with l1.
    EXPECT_EQ(problem->constants.at("in_both")->value()->assignment({}), f.make_boolean_constant(true));
    EXPECT_EQ(problem->constants.at("holds_c")->value()->assignment({}), f.make_boolean_constant(false));
}

TEST(SetLiteralReading, ATestOfTooManyComparisonsIsRefused) {
    // Distinct members on each side, one equality per pair.
    auto members = [](int count) {
        // For a count of 3 this gives "n, n + 1, n + 2": the loop starts at 1 because the bare n
        // is already the first member.
        std::string text = "n";
        for (int i = 1; i < count; ++i) text += ", n + " + std::to_string(i);
        return text;
    };
    auto test_of = [&](int count) {
        return with_statement("[start] {" + members(count) + "} subset {" + members(count) + "}");
    };
    Environment env;
    // 400 members on each side make 160000 equalities, above the bound of 100000; the 300 used at
    // the end make 90000, below it.
    const std::string error = error_text([&] { parse_anml(env, test_of(400)); });
    // rfind from position 0 can match only at the very start, so this is a prefix test. Just the
    // ends of the message are compared, since its middle prints the long set test.
    EXPECT_EQ(error.rfind("InvalidParameterError: The set test ({n, (n + 1), ", 0), 0u) << error.substr(0, 200);
    const std::string tail =
        " is read as more than 100000 comparisons of elements: write it over fewer elements of the action a at line 8";
    // The size is checked first because the subtraction in the next check is unsigned and would
    // wrap around for a shorter message.
    ASSERT_GE(error.size(), tail.size());
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
    // Within the bound it is read.
    EXPECT_NO_THROW(parse_anml(env, test_of(300)));
}

}  // namespace
}  // namespace ruvel
