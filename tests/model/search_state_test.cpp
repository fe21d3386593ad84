/*
 * Checks SearchState, the expression evaluators that read fluent values, and check_domain. A state
 * holds one value node per position, and a FluentIndex turns a fluent reference into a position,
 * so positions have a meaning only together with the index. Copies share their values until one of
 * them is written. ExpressionEvaluator reads fluents through index and state,
 * ExpressionEvaluatorFromMap from a map of fluent to value; Evaluation fills both from the same
 * state so that tests can compare them. ExpressionEvaluator keeps the results it has computed, so
 * a changed state needs a new evaluator.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/expression_evaluator.h"
#include "model/search_state.h"
#include "model_fixture.h"

namespace ruvel::testing {
namespace {

// Index: x -> 0, at(r1) -> 1, at(r2) -> 2, cell(0..3) -> 3..6, where cell's
// parameter has the integer type [0, 3].
class States : public ModelFixture {
protected:
    // Positions must run from 0 to 6 without a gap, since filled() makes a state of exactly seven
    // values and later checks count on cell(3) being the last.
    States() {
        slot_type = mf.make_integer_type(integer(0), integer(3));
        x_fluent = mf.make_fluent("x", integer_type, {}, {});
        cell = mf.make_fluent("cell", integer_type, {}, {param("i", slot_type)});
        x = ef.make_fluent_reference(x_fluent, {});
        at1 = ef.make_fluent_reference(at, {o1()});
        at2 = ef.make_fluent_reference(at, {ef.make_instance_reference(r2)});
        index = {{x, 0}, {at1, 1}, {at2, 2}};
        for (long k = 0; k < 4; ++k) index[cell_at(k)] = 3 + k;
    }

    // Equal expressions share one node, so the helpers can be called again anywhere and their
    // results compared as pointers.
    Node* i(long v) { return ef.make_integer_constant(integer(v)); }
    Node* o1() { return ef.make_instance_reference(r1); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* fa() { return ef.make_boolean_constant(false); }
    Node* cell_at(long k) { return ef.make_fluent_reference(cell, {i(k)}); }
    Node* cell_of(Node* arg) { return ef.make_fluent_reference(cell, {arg}); }
    std::string print(Node* n) { return text(print_expression(n)); }

    // x = 3, at(r1) = true, at(r2) = false, cell(k) = 10 k.
    SearchState filled() {
        // Seven values and one f entry. Each fluent is set once, because set_value refuses a
        // position that already has a value.
        SearchState s(7, 1);
        s.set_value(index, x, i(3));
        s.set_value(index, at1, t());
        s.set_value(index, at2, fa());
        for (long k = 0; k < 4; ++k) s.set_value(index, cell_at(k), i(10 * k));
        return s;
    }

    std::shared_ptr<model::IntegerTypeBase> slot_type;
    std::shared_ptr<model::FluentImpl> x_fluent, cell;
    Node *x, *at1, *at2;
    FluentIndex index;
};

TEST_F(States, NewStateHasUnsetValuesAndZeroBookkeeping) {
    SearchState s(3, 2);
    EXPECT_EQ(s.assignments(), (std::vector<Node*>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(s.g(), 0.0);
    EXPECT_EQ(s.f(0), 0.0);
    EXPECT_EQ(s.f(1), 0.0);
    s.set_g(2.5);
    s.set_f(1.5, 1);
    const SearchState& view = s;
    // f can be replaced through a const reference, as is needed for a state held as a key in a
    // set; this cannot disturb the set, because hash and equality leave f out.
    view.override_f(4.0, 0);
    EXPECT_EQ(s.g(), 2.5);
    EXPECT_EQ(s.f(0), 4.0);
    EXPECT_EQ(s.f(1), 1.5);
    SearchState copy(s);
    EXPECT_EQ(copy.g(), 2.5);
    EXPECT_EQ(copy.f(0), 4.0);
    EXPECT_EQ(copy, s);
}

TEST_F(States, CopiesShareValuesUntilEitherWrites) {
    SearchState source = filled();
    SearchState copy(source);
    // The same address proves that the two states use one vector.
    EXPECT_EQ(&copy.assignments(), &source.assignments());  // shared, not copied
    struct Case {
        std::string label;
        std::function<void(SearchState&)> write;
    };
    // One write goes through the index, the other straight to position 0; both have to give the
    // writer its own values first.
    const std::vector<Case> cases = {
        {"override_value", [&](SearchState& s) { s.override_value(index, x, i(1)); }},
        {"set_value_at", [&](SearchState& s) { s.set_value_at(0, i(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool write_copy : {true, false}) {
            // A fresh pair for each round, since the first write already separates the two.
            SearchState a = filled();
            SearchState b(a);
            c.write(write_copy ? b : a);
            const SearchState& written = write_copy ? b : a;
            const SearchState& other = write_copy ? a : b;
            EXPECT_EQ(written.value(0), i(1));
            EXPECT_EQ(other.value(0), i(3));
            EXPECT_NE(&written.assignments(), &other.assignments());
            EXPECT_FALSE(written == other);
        }
    }
    // set_value into an unset slot of a copy leaves the source unset.
    SearchState empty(7, 1);
    SearchState filled_copy(empty);
    filled_copy.set_value(index, x, i(2));
    EXPECT_EQ(empty.value(0), nullptr);
    EXPECT_EQ(filled_copy.value(0), i(2));
}

TEST_F(States, HashCombinesValueSerialNumbersInPositionOrder) {
    EXPECT_EQ(SearchState(0, 0).hash(), 0u);
    EXPECT_EQ(SearchState(1, 0).hash(), 0x9e3779b9u);
    SearchState s = filled();
    std::uint64_t expected = 0;
    // The order of positions matters, and so do node ids, which follow creation; the hash
    // therefore depends on when values were made and not on their text. An unset value has no node
    // to ask, so this loop needs a filled state.
    for (Node* v : s.assignments()) expected = hash_combine(expected, v->id);
    EXPECT_EQ(s.hash(), expected);
    EXPECT_EQ(std::hash<SearchState>()(s), expected);
}

TEST_F(States, EqualityComparesValuesOnly) {
    SearchState a = filled();
    // Three f entries against one in `a`: neither g nor the number or contents of f count for
    // equality.
    SearchState b(7, 3);
    // Another history: overrides in another order, then other bookkeeping.
    for (long k = 3; k >= 0; --k) b.override_value(index, cell_at(k), i(10 * k));
    b.override_value(index, at2, fa());
    b.override_value(index, at1, t());
    b.override_value(index, x, i(3));
    b.set_g(7);
    b.set_f(1, 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // A state reached again with other bookkeeping is found in the set, so a search can recognise
    // it as already visited.
    std::unordered_set<SearchState> closed{a};
    EXPECT_EQ(closed.count(b), 1u);
    b.override_value(index, x, i(4));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(SearchState(2, 0) == SearchState(3, 0));
}

TEST_F(States, FluentAccessThroughTheIndexReportsEachFault) {
    SearchState s(7, 1);
    Node* stranger = cell_at(5);  // ground, but not in the index
    struct Case {
        std::string label;
        std::function<void()> run;
        std::string error;
    };
    std::vector<Case> cases = {
        {"value of an unknown fluent", [&] { s.value(index, stranger); },
         "InternalError: Found an unexpected fluent: " + print(stranger)},
        {"set_value of an unknown fluent", [&] { s.set_value(index, stranger, i(1)); },
         "InternalError: Found an unexpected fluent: " + print(stranger)},
        {"override_value of an unknown fluent", [&] { s.override_value(index, stranger, i(1)); },
         "InternalError: Found an unexpected fluent: " + print(stranger)},
        {"value of an unset fluent", [&] { s.value(index, x); },
         "InternalError: Found an uninitialized fluent: " + print(x)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_text<InternalError>(c.run), c.error);
    }
    EXPECT_EQ(s, SearchState(7, 1));  // nothing changed

    s.set_value(index, x, i(3));
    EXPECT_EQ(s.value(index, x), i(3));
    EXPECT_EQ(s.value(0), i(3));
    // Refused although the value is the same: what counts is that the position is filled.
    EXPECT_EQ(error_text<InternalError>([&] { s.set_value(index, x, i(3)); }),
              "InternalError: Found a double-initialization of fluent: " + print(x));
    EXPECT_EQ(s.value(index, x), i(3));
    s.override_value(index, x, i(3));
    s.override_value(index, x, i(4));
    EXPECT_EQ(s.value(index, x), i(4));
    // Writing null makes the fluent unset again. Reading by position then returns null, whereas
    // reading by index and fluent raises the uninitialized error seen above.
    s.override_value(index, x, nullptr);
    EXPECT_EQ(s.value(0), nullptr);
}

TEST_F(States, PositionsBeyondTheValuesAreRangeErrors) {
    SearchState small(2, 0);  // the index reaches position 6
    // The index knows cell(3) at position 6, so the lookup succeeds and the range check on the two
    // values has to catch it.
    EXPECT_THROW(small.value(index, cell_at(3)), std::out_of_range);
    EXPECT_THROW(small.set_value(index, cell_at(3), i(1)), std::out_of_range);
    EXPECT_THROW(small.override_value(index, cell_at(3), i(1)), std::out_of_range);
    EXPECT_THROW(small.value(2), std::out_of_range);
    EXPECT_EQ(small, SearchState(2, 0));
}

TEST_F(States, AsExpressionConjoinsTheValuesAndTheMarker) {
    SearchState s = filled();
    std::vector<Node*> expected;
    for (const auto& [fluent, position] : index) expected.push_back(ef.make_equals(fluent, s.value(position)));
    // The marker is an equality that is always true, 5 = 5: it leaves the meaning alone but makes
    // the expressions of equal states with different markers distinct.
    expected.push_back(ef.make_equals(i(5), i(5)));
    EXPECT_EQ(s.as_expression(index, ef, 5), ef.make_and(expected));
    EXPECT_NE(s.as_expression(index, ef, 0), s.as_expression(index, ef, 5));

    FluentIndex empty;
    EXPECT_EQ(SearchState(0, 0).as_expression(empty, ef, 0), ef.make_and({ef.make_equals(i(0), i(0))}));

    // A fluent without a value has no equality.
    SearchState unset(7, 0);
    // Skipping the unset values leaves the marker alone, the same result as for an empty index.
    EXPECT_EQ(unset.as_expression(index, ef, 0), ef.make_and({ef.make_equals(i(0), i(0))}));
}

class Evaluation : public States {
protected:
    Evaluation() {
        // c(i: [0, 3]) holds only the default 7; speed(r1) = 5 beside the default 3.
        c = mf.make_constant("c", integer_type, {}, {param("i", slot_type)},
                             {{"", std::make_shared<model::FunctionValueImpl>(i(7))}});
        // The table belongs to the fixture's speed constant, so the entry added here is what a
        // reference to speed(r1) reads.
        speed_value->add_assignment({o1()}, i(5));
        unset_constant = mf.make_constant("u", integer_type, {}, {}, {});
        // Has an entry for r1 and no default, so partial(r2) has no value at all; u has no table.
        partial_table = std::make_shared<model::FunctionValueImpl>();
        partial_table->add_assignment({o1()}, i(1));
        partial = mf.make_constant("partial", integer_type, {}, {param("r", robot)}, {{"", partial_table}});
        state = filled();
        // Copies the values, so later changes to state do not reach the map; state has to be
        // filled first.
        for (const auto& [fluent, position] : index) values[fluent] = state.value(position);
    }

    std::shared_ptr<model::ConstantImpl> c, unset_constant, partial;
    std::shared_ptr<model::FunctionValueImpl> partial_table;
    SearchState state{0, 0};
    ExpressionEvaluatorFromMap::ValueMap values;
};

struct Evaluated {
    std::string label;
    std::function<Node*()> build;
    std::function<Node*()> result;
};

TEST_F(Evaluation, BothEvaluatorsFoldGroundExpressions) {
    // With x = 3, cell(x - 1) becomes cell(2) and yields 20. The constant c with x - 3 becomes
    // c(0), which has no entry and falls back to 7.
    std::vector<Evaluated> cases = {
        {"zero-ary fluent", [&] { return x; }, [&] { return i(3); }},
        {"sum", [&] { return ef.make_plus(x, i(1)); }, [&] { return i(4); }},
        {"conjunction", [&] { return ef.make_and(at1, ef.make_not(at2)); }, [&] { return t(); }},
        {"comparison", [&] { return ef.make_gt(x, i(2)); }, [&] { return t(); }},
        {"argument computed from the state", [&] { return cell_of(ef.make_minus(x, i(1))); }, [&] { return i(20); }},
        {"argument at the upper bound", [&] { return cell_at(3); }, [&] { return i(30); }},
        {"constant with an entry", [&] { return ef.make_constant_reference(speed, {o1()}); }, [&] { return i(5); }},
        {"constant falling back to its default",
         [&] { return ef.make_constant_reference(speed, {ef.make_instance_reference(r2)}); }, [&] { return i(3); }},
        {"default-only constant", [&] { return ef.make_constant_reference(c, {i(2)}); }, [&] { return i(7); }},
        {"default-only constant with a state argument", [&] { return ef.make_constant_reference(c, {ef.make_minus(x, i(3))}); },
         [&] { return i(7); }},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        Node* e = cs.build();
        // New evaluators for each case, so that nothing remembered from an earlier case can supply
        // the answer.
        ExpressionEvaluator from_state(env, index, state);
        ExpressionEvaluatorFromMap from_map(env, values);
        EXPECT_EQ(from_state(e), cs.result());
        EXPECT_EQ(from_map(e), cs.result());
    }
}

TEST_F(Evaluation, StateEvaluatorRefusesArgumentsOutsideTheirParameterType) {
    // cell(5) is not in the index: the bound test comes before any lookup.
    std::vector<Node*> cases = {cell_at(5), cell_of(ef.make_plus(x, i(2))), cell_at(-1),
                                ef.make_constant_reference(c, {i(4)})};
    // The computed argument x + 2 = 5 is tested like a written one, and c(4) is refused although
    // its default would give a value.
    for (Node* e : cases) {
        SCOPED_TRACE(print(e));
        ExpressionEvaluator evaluator(env, index, state);
        EXPECT_EQ(error_text<OutOfBoundsValue>([&] { evaluator(e); }), "OutOfBoundsValue: ");
    }
}

TEST_F(Evaluation, MapEvaluatorLooksArgumentsUpWithoutABoundTest) {
    // Puts a cell outside [0, 3] in the map; x + 2 = 5 then finds it, and c(4) falls back to 7,
    // where the state evaluator raises OutOfBoundsValue.
    values[cell_at(5)] = i(50);
    ExpressionEvaluatorFromMap evaluator(env, values);
    EXPECT_EQ(evaluator(cell_of(ef.make_plus(x, i(2)))), i(50));
    EXPECT_EQ(evaluator(ef.make_constant_reference(c, {i(4)})), i(7));
    // A reference the map does not hold is reported instead of being read.
    Node* missing = cell_at(9);
    EXPECT_EQ(error_text<InternalError>([&] { evaluator(missing); }),
              "InternalError: Found an unexpected fluent: " + print(missing));
}

// A float fluent or constant holds a real even when its value was written as
// a whole number: its quotient is exact. Integers divide truncated toward 0.
TEST_F(Evaluation, QuotientsFollowTheTypeOfTheValuesRead) {
    auto real = mf.make_rational_type();
    // The type is rational but the stored value is the integer node 1, so the division has to go
    // by the declared type.
    auto real_constant = mf.make_constant("k", real, {}, {}, {{"", std::make_shared<model::FunctionValueImpl>(i(1))}});
    auto real_fluent = mf.make_fluent("y", real, {}, {});
    Node* y = ef.make_fluent_reference(real_fluent, {});
    values[y] = i(3);
    Node* k = ef.make_constant_reference(real_constant, {});
    auto q = [&](int n, int d) { return ef.make_rational_constant(rational(integer(n), integer(d))); };
    ExpressionEvaluator from_state(env, index, state);
    ExpressionEvaluatorFromMap from_map(env, values);
    for (auto* evaluate : std::initializer_list<model::ExpressionSimplifier*>{&from_state, &from_map}) {
        EXPECT_EQ((*evaluate)(ef.make_div(k, i(2))), q(1, 2));
        // (3 - 10) / 2 is -7 / 2, cut to -3; rounding down would give -4.
        EXPECT_EQ((*evaluate)(ef.make_div(ef.make_minus(x, i(10)), i(2))), i(-3));
        // The sum k + 1 is 2 but stays real because k is, so 3 / 2 is not cut to 1.
        EXPECT_EQ((*evaluate)(ef.make_div(x, ef.make_plus(k, i(1)))), q(3, 2));
    }
    EXPECT_EQ(from_map(ef.make_div(y, i(2))), q(3, 2));
    // A divisor 0 in the state: no value, the quotient named as given.
    Node* by_zero = ef.make_div(i(1), ef.make_minus(x, i(3)));
    for (auto* evaluate : std::initializer_list<model::ExpressionSimplifier*>{&from_state, &from_map}) {
        try {
            (*evaluate)(by_zero);
            ADD_FAILURE() << "no division by zero";
        } catch (const DivisionByZero& e) {
            // The error names the expression as written, 1 / (x - 3), not the evaluated 1 / 0.
            EXPECT_EQ(e.quotient, by_zero);
        }
    }
}

TEST_F(Evaluation, EvaluatorsReportWhatCannotBeEvaluated) {
    auto p = param("p", robot);
    Node* parameter = ef.make_parameter_reference(p);
    Node* symbol = ef.make_unresolved_symbol("s", {});
    Node* no_table = ef.make_constant_reference(unset_constant, {});
    Node* no_entry = ef.make_constant_reference(partial, {ef.make_instance_reference(r2)});
    struct Case {
        Node* e;
        std::string error;
    };
    std::vector<Case> cases = {
        {ef.make_equals(at1, ef.make_fluent_reference(at, {parameter})),
         "InternalError: Found a parameter reference while FTP planning!"},
        {ef.make_and(at1, symbol), "InternalError: Found an unresolved symbol while planning!"},
        {no_table, "InvalidParameterError: Found uninitialized constant in the model: " + print(no_table)},
        {no_entry, "InvalidParameterError: Found uninitialized constant in the model: " + print(no_entry)},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(print(cs.e));
        ExpressionEvaluator from_state(env, index, state);
        ExpressionEvaluatorFromMap from_map(env, values);
        // RuvelError is named as the common base, since the cases raise both InternalError and
        // InvalidParameterError.
        EXPECT_EQ(error_text<RuvelError>([&] { from_state(cs.e); }), cs.error);
        EXPECT_EQ(error_text<RuvelError>([&] { from_map(cs.e); }), cs.error);
    }
}

TEST_F(Evaluation, ResultsAreMemoizedForTheEvaluatorsLife) {
    ExpressionEvaluator evaluator(env, index, state);
    Node* sum = ef.make_plus(x, i(1));
    EXPECT_EQ(evaluator(sum), i(4));
    state.override_value(index, x, i(10));
    EXPECT_EQ(evaluator(sum), i(4));
    // A new expression, but its x comes from memory: 3 + 2 = 5, where the changed state would give
    // 12.
    EXPECT_EQ(evaluator(ef.make_plus(x, i(2))), i(5));  // x itself was memoized
    // A new evaluator starts with no results and reads x = 10, hence 11.
    ExpressionEvaluator fresh(env, index, state);
    EXPECT_EQ(fresh(sum), i(11));
}

struct Domain {
    std::string label;
    std::function<std::shared_ptr<model::TypeBase>()> type;
    std::function<Node*()> value;
    bool fits;
};

TEST_F(Evaluation, CheckDomainTestsInclusiveNumericBounds) {
    auto q = [&](long n, long d) { return ef.make_rational_constant(rational(integer(n), integer(d))); };
    auto int_range = [&] { return std::shared_ptr<model::TypeBase>(slot_type); };
    // The flag tells which bound is given: true for the lower, false for the upper.
    auto int_from = [&] { return std::shared_ptr<model::TypeBase>(mf.make_integer_type(integer(2), true)); };
    auto int_to = [&] { return std::shared_ptr<model::TypeBase>(mf.make_integer_type(integer(2), false)); };
    auto unbounded = [&] { return std::shared_ptr<model::TypeBase>(integer_type); };
    auto rat_range = [&] {
        return std::shared_ptr<model::TypeBase>(
            mf.make_rational_type(rational(integer(1), integer(2)), rational(integer(3), integer(2))));
    };
    auto rat_unbounded = [&] { return std::shared_ptr<model::TypeBase>(mf.make_rational_type()); };
    auto boolean_type = [&] { return std::shared_ptr<model::TypeBase>(boolean); };
    auto robot_type = [&] { return std::shared_ptr<model::TypeBase>(robot); };
    // Bounds alone are compared. 5/2 passes for the integer range [0, 3] although it is no
    // integer, and 7/2 fails because it exceeds 3. A type without bounds accepts a value without
    // looking at it, even an instance for an integer type.
    std::vector<Domain> cases = {
        {"integer at the lower bound", int_range, [&] { return i(0); }, true},
        {"integer at the upper bound", int_range, [&] { return i(3); }, true},
        {"integer below", int_range, [&] { return i(-1); }, false},
        {"integer above", int_range, [&] { return i(4); }, false},
        {"rational inside an integer range", int_range, [&] { return q(5, 2); }, true},
        {"rational above an integer range", int_range, [&] { return q(7, 2); }, false},
        {"lower bound only", int_from, [&] { return i(1); }, false},
        {"lower bound only, large", int_from, [&] { return i(1000); }, true},
        {"upper bound only", int_to, [&] { return i(3); }, false},
        {"unbounded integer type accepts anything unread", unbounded, [&] { return o1(); }, true},
        {"integer in a rational range", rat_range, [&] { return i(1); }, true},
        {"integer above a rational range", rat_range, [&] { return i(2); }, false},
        {"rational at a rational bound", rat_range, [&] { return q(1, 2); }, true},
        {"unbounded rational type", rat_unbounded, [&] { return t(); }, true},
        {"Boolean type", boolean_type, [&] { return i(9); }, true},
        {"user type", robot_type, [&] { return i(9); }, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        EXPECT_EQ(check_domain(ef, cs.value(), cs.type()), cs.fits);
    }
}

}  // namespace
}  // namespace ruvel::testing
