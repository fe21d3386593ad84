/*
 * Builds expressions over a small hand-filled map from ground fluent references to sets of
 * possible values, and checks the set of results that the evaluator derives from them. The fixture
 * refills the map for each test, and eval() reads it through a new evaluator, so a memoized answer
 * does not carry over from one call to the next. Results are compared as sorted texts, which makes
 * the order within a set irrelevant. Further tests cover the errors, the memoization, and the
 * helpers that prune sets by type, widen growing number sets to any_number() and form cartesian
 * products.
 */
#include "heuristics/all_values_evaluator.h"

#include <functional>

#include "heuristic_fixture.h"
#include "model/constant.h"
#include "model/function_value.h"

namespace ruvel::testing {
namespace {

class AllValues : public HeuristicTest {
protected:
    AllValues() {
        // The argument type of cell is 0..2, yet the map below also holds an entry for cell(3).
        // That entry lets a test show that an argument outside the type is dropped even when the
        // map has a value for it.
        cell = mf.make_fluent("cell", boolean, {},
                              {std::make_shared<model::ParameterImpl>("i", mf.make_integer_type(integer(0), integer(2)))});
        values[v("a")] = {t()};
        values[v("b")] = {t(), f()};
        values[v("c")] = {};  // no possible value at all
        // Two occurrences of this fluent in one expression vary independently: n - n ranges over
        // 1-1, 1-3, 3-1 and 3-3, not just 0.
        values[nv()] = {i(1), i(3)};
        values[posv()] = {inst(r1), inst(r2)};
        // The two robots get opposite truth values, so a reference whose argument ranges over both
        // must yield both, and reading just one of them would show.
        values[at_of(inst(r1))] = {f()};
        values[at_of(inst(r2))] = {t()};
        values[ef.make_fluent_reference(cell, {i(1)})] = {t()};
        values[ef.make_fluent_reference(cell, {i(2)})] = {t()};
        values[ef.make_fluent_reference(cell, {i(3)})] = {f()};
    }

    std::vector<std::string> eval(Node* e) {
        AllValuesEvaluator evaluator(env, values);
        return sorted_texts(evaluator(e));
    }

    std::shared_ptr<FluentImpl> cell;
    PossibleValues values;
};

// Operands combine by trying their values against each other. For x + (x + 10) the inner sum gives
// 11 and 13, then 1+11, 1+13, 3+11 and 3+13 give 12, 14, 14 and 16, and the set keeps 14 once.
TEST_F(AllValues, EvaluatesEveryRuleOverThePossibleValues) {
    Node* x = nv();
    // This fluent has an entry whose set is empty, which is not the same as having no entry. The
    // empty set passes through not, sums and implications as an empty result, while an and that
    // contains it yields false.
    Node* empty = v("c");
    struct Case {
        std::string name;
        Node* expression;
        std::vector<std::string> expected;
    };
    // For references with computed arguments, the arguments are evaluated first and then filtered.
    // With x in {1, 3}, cell(x + 2) asks for 3 and 5, both outside 0..2, so nothing is left;
    // cell(x - 2) asks for -1 and 1, and just cell(1) counts. The integer quotient 7 / -2 is -3.5
    // and truncates to -3, where rounding down would give -4.
    std::vector<Case> cases = {
        {"and of nothing", ef.make_and(std::vector<Node*>{}), {"true"}},
        {"or of nothing", ef.make_or(std::vector<Node*>{}), {"false"}},
        {"plus of nothing", ef.make_plus(std::vector<Node*>{}), {"0"}},
        {"times of nothing", ef.make_times(std::vector<Node*>{}), {"1"}},
        {"and with a surely true child", both(v("a"), v("b")), {"false", "true"}},
        {"and with a never true child", both(v("b"), at_of(inst(r1))), {"false"}},
        {"and with an empty child", both(v("a"), empty), {"false"}},
        {"or with an empty child", either(at_of(inst(r1)), empty), {"true"}},
        {"or of false", either(at_of(inst(r1)), at_of(inst(r1))), {"false"}},
        {"not of an empty set", no(empty), {}},
        {"sum with an empty set", ef.make_plus(empty, i(1)), {}},
        {"not", no(v("b")), {"false", "true"}},
        {"implication from false", ef.make_imply(at_of(inst(r1)), v("b")), {"true"}},
        {"implication", ef.make_imply(v("b"), at_of(inst(r1))), {"false", "true"}},
        {"implication with an empty operand", ef.make_imply(at_of(inst(r1)), empty), {}},
        {"iff", ef.make_iff(v("a"), v("b")), {"false", "true"}},
        {"x < 2 over {1, 3}", ef.make_lt(x, i(2)), {"false", "true"}},
        {"x >= 1 over {1, 3}", ef.make_ge(x, i(1)), {"true"}},
        {"x > 5/2 over {1, 3}", ef.make_gt(x, q(5, 2)), {"false", "true"}},
        {"sum of fluents", ef.make_plus(x, ef.make_plus(x, i(10))), {"12", "14", "16"}},
        {"integer plus a half", ef.make_plus(i(1), q(1, 2)), {"3/2"}},
        {"integer quotient truncates", ef.make_div(i(7), i(-2)), {"-3"}},
        {"integer by rational", ef.make_div(i(1), q(2, 1)), {"1/2"}},
        {"difference", ef.make_minus(x, i(1)), {"0", "2"}},
        {"product", ef.make_times(x, q(1, 3)), {"1.0", "1/3"}},
        {"integer equals rational", eq(i(2), q(2, 1)), {"true"}},
        {"two instances", eq(inst(r1), inst(r2)), {"false"}},
        {"user-typed fluent", eq(posv(), inst(r2)), {"false", "true"}},
        {"square root", ef.make_sqrt(i(2), i(3)), {"707/500"}},
        {"argument from a fluent", at_of(posv()), {"false", "true"}},
        {"argument outside its bounds", ef.make_fluent_reference(cell, {ef.make_plus(x, i(2))}), {}},
        {"argument inside its bounds", ef.make_fluent_reference(cell, {ef.make_minus(x, i(2))}), {"true"}},
        // cell(0) has no entry (nothing gives it a value): only cell(2) counts.
        {"ground reference without an entry", ef.make_fluent_reference(cell, {ef.make_minus(nv(), i(1))}), {"true"}},
        {"only ground references without an entry", ef.make_fluent_reference(cell, {ef.make_minus(nv(), i(3))}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.name;
}

// A float fluent or constant holds reals, even the values written as whole
// numbers: their quotients are exact, as the state evaluators compute them.
// Integers divide truncated toward zero.
TEST_F(AllValues, QuotientsFollowTheTypeOfTheValuesRead) {
    auto real = mf.make_rational_type();
    auto y = mf.make_fluent("y", real, {}, {});
    // The values are stored as integer constants on purpose: the exact quotients 1/2 and 3/2 can
    // then come only from the declared type of y, not from how its values are written.
    values[ef.make_fluent_reference(y, {})] = {i(1), i(3)};
    auto k = mf.make_constant("k", real, {}, {}, {{"", std::make_shared<model::FunctionValueImpl>(i(1))}});
    auto two = ef.make_integer_constant(integer(2));
    EXPECT_EQ(eval(ef.make_div(ef.make_fluent_reference(y, {}), two)), (std::vector<std::string>{"1/2", "3/2"}));
    EXPECT_EQ(eval(ef.make_div(ef.make_constant_reference(k, {}), two)), std::vector<std::string>{"1/2"});
    // Here n has an integer type, so 1 / -2 truncates to 0 and 3 / -2 truncates to -1.
    EXPECT_EQ(eval(ef.make_div(nv(), ef.make_integer_constant(integer(-2)))), (std::vector<std::string>{"-1", "0"}));
    // A divisor that may be 0 gives the quotients of its other values only.
    EXPECT_EQ(eval(ef.make_div(nv(), ef.make_minus(nv(), nv()))), (std::vector<std::string>{"-1", "0", "1"}));
    // When 0 is the sole divisor, no quotient remains: the result is an empty set and not an
    // error.
    EXPECT_EQ(eval(ef.make_div(nv(), ef.make_integer_constant(integer(0)))), std::vector<std::string>{});
}

// A fluent read directly without an entry in the map is an error, unlike a reference with computed
// arguments, which skips the ground references that have none. The timed condition reports the
// start expression inside it, so its message equals that of a bare start.
TEST_F(AllValues, ReportsWhatCannotBeEvaluated) {
    auto k = mf.make_constant("k", boolean, {}, {}, {});
    auto table = std::make_shared<model::FunctionValueImpl>();
    auto robots_k = mf.make_constant("rk", boolean, {}, {std::make_shared<model::ParameterImpl>("r", robot)},
                                     {{"", table}});
    // The table is filled after the constant was made from it, and the evaluation below still
    // finds the entry, because both sides share the table through its pointer. Only r1 gets a
    // value; r2 is left out for the checks on absent entries.
    table->add_assignment({inst(r1)}, t());
    struct Case {
        std::string name;
        Node* expression;
        std::string error;
    };
    std::vector<Case> cases = {
        {"missing fluent", v("d"), "InvalidParameterError: Missing value for fluent: d"},
        {"negative square root", ef.make_sqrt(ef.make_minus(i(0), i(4)), i(2)),
         "InvalidParameterError: Trying to compute the square root of a negative value: -4"},
        {"assignment", set(v("a"), t()), "InvalidParameterError: Trying to evaluate an assign expression"},
        {"increase", ef.make_increase(nv(), i(1)), "InvalidParameterError: Trying to evaluate an increase expression"},
        {"start", start(), "InvalidParameterError: Trying to evaluate a start expression"},
        {"temporal expression", at_start(v("a")), "InvalidParameterError: Trying to evaluate a start expression"},
        {"set constant", ef.make_set_constant({i(1)}), "InvalidParameterError: Trying to evaluate a set constant expression"},
        {"parameter", ef.make_parameter_reference(std::make_shared<model::ParameterImpl>("p", boolean)),
         "InvalidParameterError: Trying to evaluate a parameter reference"},
        {"number under not", no(nv()), "InvalidParameterError: A boolean constant was expected"},
    };
    for (const auto& c : cases) {
        // A new evaluator per case keeps an evaluation that was cut short by an exception from
        // influencing the next one.
        AllValuesEvaluator evaluator(env, values);
        EXPECT_EQ(error_text([&] { evaluator(c.expression); }), c.error) << c.name;
    }
    AllValuesEvaluator evaluator(env, values);
    EXPECT_EQ(sorted_texts(evaluator(ef.make_constant_reference(robots_k, {inst(r1)}))), std::vector<std::string>{"true"});
    // A constant entry without a value has no possible value, as a fluent
    // that nothing gives one: no error.
    EXPECT_EQ(sorted_texts(evaluator(ef.make_constant_reference(k, {}))), std::vector<std::string>{});
    EXPECT_EQ(sorted_texts(evaluator(ef.make_constant_reference(robots_k, {inst(r2)}))), std::vector<std::string>{});
    // The argument ranges over r1 and r2. The missing entry of r2 adds nothing and does not spoil
    // the value found for r1.
    EXPECT_EQ(sorted_texts(evaluator(ef.make_constant_reference(robots_k, {posv()}))), std::vector<std::string>{"true"});
}

// A null pointer inside a set is treated like an absent entry and raises the error, whereas an
// empty set is a legal answer. The error also ends the evaluation of the surrounding and, although
// its other child has a value.
TEST_F(AllValues, AnUnsetValueCountsAsMissing) {
    values[v("d")] = {nullptr};
    EXPECT_EQ(error_text([&] { eval(both(v("a"), v("d"))); }), "InvalidParameterError: Missing value for fluent: d");
}

TEST_F(AllValues, AnswersStayThoseOfTheMapWhenFirstAsked) {
    AllValuesEvaluator evaluator(env, values);
    EXPECT_EQ(sorted_texts(evaluator(v("a"))), std::vector<std::string>{"true"});
    // The evaluator sees this insertion only after clear_memoization(): until then the remembered
    // answer is returned. Code that changes the map between evaluations must therefore clear the
    // memo, or it will keep working with old sets.
    values[v("a")].insert(f());
    EXPECT_EQ(sorted_texts(evaluator(v("a"))), std::vector<std::string>{"true"});
    evaluator.clear_memoization();
    EXPECT_EQ(sorted_texts(evaluator(v("a"))), (std::vector<std::string>{"false", "true"}));
}

TEST_F(AllValues, PruningKeepsValuesWithinNumericBounds) {
    ValueSet numbers{i(-1), i(0), i(5), i(6), q(5, 2)};
    // Both bounds are inclusive, so 0 and 5 stay while -1 and 6 go. Only the range is checked: 5/2
    // stays although the type is an integer type.
    prune_impossible_values(ef, numbers, mf.make_integer_type(integer(0), integer(5)));
    EXPECT_EQ(sorted_texts(numbers), (std::vector<std::string>{"0", "5", "5/2"}));
    ValueSet rationals{i(-1), q(1, 2), q(7, 2)};
    prune_impossible_values(ef, rationals, mf.make_rational_type(rational(0), true));
    EXPECT_EQ(sorted_texts(rationals), (std::vector<std::string>{"1/2", "7/2"}));
    ValueSet others{t(), i(9)};
    // A type without numeric bounds removes nothing, not even a number under a boolean type; an
    // unbounded integer type likewise leaves the boolean in place.
    prune_impossible_values(ef, others, boolean);
    EXPECT_EQ(others.size(), 2u);
    prune_impossible_values(ef, others, mf.make_integer_type());
    EXPECT_EQ(others.size(), 2u);
}

// Numbers that could grow without end become any_number(): a fluent that
// may hold any number, a result of too many numbers or too large a number.
TEST_F(AllValues, WidensNumbersThatCouldGrowWithoutEnd) {
    Node* any = any_number(ef);
    auto unbounded = mf.make_integer_type();
    auto fluent_over = [&](const char* name, const std::shared_ptr<model::TypeBase>& type) {
        return mf.make_fluent(name, boolean, {}, {std::make_shared<model::ParameterImpl>("i", type)});
    };
    auto wild_fluent = mf.make_fluent("wild", unbounded, {}, {});
    auto many_fluent = mf.make_fluent("many", unbounded, {}, {});
    Node* wild = ef.make_fluent_reference(wild_fluent, {});
    Node* many = ef.make_fluent_reference(many_fluent, {});
    auto slot = fluent_over("slot", unbounded);
    values[wild] = {any};
    // Fills the set with 0 up to kMaxNumericValues - 1, exactly the largest count that is still
    // kept as separate numbers. One more distinct result must tip it over.
    for (long k = 0; k < static_cast<long>(kMaxNumericValues); ++k) values[many].insert(i(k));
    values[ef.make_fluent_reference(slot, {i(5)})] = {t()};
    values[ef.make_fluent_reference(slot, {i(7)})] = {f()};
    // Gives cell a value at each argument of its type: false at 0, true at 1 and 2. Without this
    // entry, cell(wild) would yield just true, and the case could not show that 0 was tried.
    values[ef.make_fluent_reference(cell, {i(0)})] = {f()};
    auto table = std::make_shared<model::FunctionValueImpl>();
    table->add_assignment({i(1)}, i(10));
    table->add_assignment({i(2)}, i(20));
    auto constant = mf.make_constant("k", unbounded, {}, {std::make_shared<model::ParameterImpl>("i", unbounded)},
                                     {{"", table}});
    // The largest number of kMaxNumericBits bits is below `larger`.
    Node* large = ef.make_integer_constant(integer(2).pow(kMaxNumericBits - 1));
    Node* larger = ef.make_integer_constant(integer(2).pow(kMaxNumericBits));
    Node* empty = v("c");
    const std::vector<std::string> any_text{text(any)};
    const std::vector<std::string> both_truths{"false", "true"};
    struct Case {
        std::string name;
        Node* expression;
        std::vector<std::string> expected;
    };
    // Comparing many + 0 with 0 reveals whether the sums were widened: separate numbers from 0 up
    // give just false, while any_number() would give both truths. Adding n instead yields 1 up to
    // kMaxNumericValues + 2, two too many. An empty operand wins over any_number(), because
    // without a value on one side there is no result at all.
    std::vector<Case> cases = {
        {"sum with any number", ef.make_plus(i(1), wild), any_text},
        {"difference", ef.make_minus(wild, i(1)), any_text},
        {"product", ef.make_times(wild, i(0)), any_text},
        {"quotient", ef.make_div(i(1), wild), any_text},
        {"square root", ef.make_sqrt(wild, i(2)), any_text},
        {"comparison", ef.make_lt(wild, i(2)), both_truths},
        {"equality", eq(wild, i(2)), both_truths},
        {"sum beside an empty set", ef.make_plus(wild, empty), {}},
        {"comparison beside an empty set", ef.make_gt(empty, wild), {}},
        {"the most sums that stay numbers", ef.make_lt(ef.make_plus(many, i(0)), i(0)), {"false"}},
        {"one sum more", ef.make_plus(many, nv()), any_text},
        {"a number of the most bits", ef.make_times(large, i(1)), {text(large)}},
        {"a product of one bit more", ef.make_times(large, i(2)), any_text},
        {"a denominator of one bit more", ef.make_div(q(1, 1), larger), any_text},
        {"argument of an unbounded type: every reference the map holds", ef.make_fluent_reference(slot, {wild}),
         both_truths},
        {"argument of a small type: each of its values", ef.make_fluent_reference(cell, {wild}), both_truths},
        {"argument of a constant: every entry", ef.make_constant_reference(constant, {wild}), {"10", "20"}},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.name;
    AllValuesEvaluator evaluator(env, values);
    EXPECT_EQ(evaluator(ef.make_plus(many, i(0))).size(), kMaxNumericValues);
}

TEST_F(AllValues, PruningTurnsAnyNumberIntoTheValuesOfASmallIntegerType) {
    Node* any = any_number(ef);
    // The wildcard is replaced by the type's values 0, 1 and 2, while 9 is pruned as out of range.
    ValueSet small{any, i(9)};
    prune_impossible_values(ef, small, mf.make_integer_type(integer(0), integer(2)));
    EXPECT_EQ(sorted_texts(small), (std::vector<std::string>{"0", "1", "2"}));
    const long last = static_cast<long>(kMaxNumericValues);
    // In these types the wildcard has to stay. They have no end on at least one side, or are
    // dense, or, as with 0..last, hold last + 1 values, one more than may be listed.
    for (const auto& type : std::vector<std::shared_ptr<model::TypeBase>>{
             mf.make_integer_type(), mf.make_integer_type(integer(0), integer(last)),
             mf.make_integer_type(integer(0), true), mf.make_rational_type(rational(0), rational(1))}) {
        ValueSet kept{any, i(last + 1)};
        prune_impossible_values(ef, kept, type);
        EXPECT_TRUE(kept.count(any)) << text(i(last + 1));
    }
}

TEST_F(AllValues, AFluentsNumbersPastTheMostBecomeAnyNumber) {
    Node* any = any_number(ef);
    ValueSet numbers;
    ValueSet batch;
    for (long k = 0; k < static_cast<long>(kMaxNumericValues); ++k) batch.insert(i(k));
    add_possible_values(ef, numbers, batch);
    EXPECT_FALSE(numbers.count(any));
    add_possible_values(ef, numbers, {i(-1)});
    EXPECT_TRUE(numbers.count(any));
    // The size is recorded instead of assumed, since what matters is that it stops changing: once
    // the wildcard is in the set, further numbers add nothing.
    const std::size_t widened = numbers.size();
    add_possible_values(ef, numbers, {i(-2), q(1, 2)});
    EXPECT_EQ(numbers.size(), widened);
    // Objects are finitely many: they are never widened.
    ValueSet objects;
    // The loop bound is inclusive, so it adds one object more than the limit that would widen a
    // set of numbers.
    for (std::size_t k = 0; k <= kMaxNumericValues; ++k)
        add_possible_values(ef, objects, {inst(mf.make_instance("o" + std::to_string(k), robot))});
    EXPECT_FALSE(objects.count(any));
    EXPECT_EQ(objects.size(), kMaxNumericValues + 1);
}

TEST_F(AllValues, CartesianProductVariesTheLastSetFastest) {
    using Sets = std::vector<std::vector<int>>;
    EXPECT_EQ(cartesian_product(Sets{{1, 2}, {3}, {4, 5}}), (Sets{{1, 3, 4}, {1, 3, 5}, {2, 3, 4}, {2, 3, 5}}));
    // One empty set leaves no way to complete a tuple, so there are none. With no sets at all
    // there is exactly one tuple, the empty one, just as a reference without parameters has one
    // argument list.
    EXPECT_EQ(cartesian_product(Sets{{1, 2}, {}}), Sets{});
    EXPECT_EQ(cartesian_product(Sets{}), Sets{{}});
}

}  // namespace
}  // namespace ruvel::testing
