/*
 * Checks the additive and the FF heuristic on small hand-built problems over one-letter Boolean
 * atoms, a number n and a user-typed pos. A test turns short step lists into actions, builds an
 * evaluator from a fluent index, a goal in disjunctive form and those actions, then calls it on
 * states given by their true atoms. Expected values are either worked out by hand or taken from a
 * second evaluator that computes them another way. Evaluators are often reused over several states
 * on purpose, so that data left by one evaluation is present in the next. Other tests look at the
 * parts around the value: initial costs, the choice of a disjunct, reachable and useful actions,
 * and the moment an error appears.
 */
#include "heuristics/additive_heuristic.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/free_vars.h"
#include "heuristic_fixture.h"
#include "heuristics/ff_heuristic.h"
#include "model/expression_evaluator.h"

namespace ruvel::testing {
namespace {

using Dnf = HAdd::Dnf;

// Seeds through the virtual hook with the base costs unchanged, as a
// subclass that adds costs does.
class HookedFF : public HFF {
public:
    using HFF::HFF;
    CostTable initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator) override {
        return HFF::initial_predicates_cost(state, evaluator);
    }
};

// Seeds through the virtual hook, which makes the additive value run the
// passes rather than the propagation in cost order.
class HookedAdd : public HAdd {
public:
    using HAdd::HAdd;
    CostTable initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator) override {
        return HAdd::initial_predicates_cost(state, evaluator);
    }
};

class AdditiveTest : public HeuristicTest {
protected:
    // A deletion is an assignment of false, so it can support a negated literal such as the goal
    // "not b" in the "negative goal" case.
    Node* del(const std::string& name) { return set(v(name), f()); }
    // Sorted, so that a comparison does not depend on the iteration order of the set; expected
    // lists must be written in name order too.
    static std::vector<std::string> names(const HAdd::ActionSet& actions) {
        std::vector<std::string> result;
        for (const auto& a : actions) result.push_back(a->name());
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(AdditiveTest, ValuesOfSmallProblems) {
    // A value of -1 means that no goal disjunct can be reached. Atoms missing from `true_in_state`
    // are false, and an empty goal costs 0.
    struct Case {
        std::string name;
        std::vector<Step> steps;
        Dnf goal;
        std::vector<std::string> true_in_state;
        double additive;
        double ff;
    };
    // The additive value sums the costs of the atoms, FF counts the actions of one extracted
    // relaxed plan. With the shared supporter, a costs 1 and b and c cost 2 each, so the sum is 4,
    // while the plan x, y, z has 3 actions. With equal goal disjuncts, a and b cost 1 + 1 and d
    // costs 2; the first disjunct wins the tie and x alone gives FF 1. The false n > 3 adds 1 to
    // the additive value but no action to the plan, hence 2 and 1.
    std::vector<Case> cases = {
        {"empty goal", {{"x", {}, {add("a")}}}, {}, {}, 0, 0},
        {"goal holds", {{"x", {}, {add("a")}}}, {{v("a"), no(v("b"))}}, {"a"}, 0, 0},
        {"goal atom nobody adds", {{"x", {}, {add("a")}}}, {{v("a"), v("b")}}, {}, -1, -1},
        {"one action adds both goal atoms", {{"x", {}, {add("a"), add("b")}}}, {{v("a"), v("b")}}, {}, 2, 1},
        {"chain", {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}},
         {{v("c")}}, {}, 3, 3},
        {"shared supporter counted once by ff",
         {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("a")}, {add("c")}}},
         {{v("b"), v("c")}}, {}, 4, 3},
        {"condition true in the state", {{"y", {v("a")}, {add("b")}}}, {{v("b")}}, {"a"}, 1, 1},
        {"condition nobody adds", {{"y", {v("a")}, {add("b")}}}, {{v("b")}}, {}, -1, -1},
        {"negative goal", {{"x", {v("a")}, {del("b")}}}, {{no(v("b"))}}, {"a", "b"}, 1, 1},
        {"cheapest condition disjunct", {{"x", {}, {add("a")}}, {"y", {either(v("a"), v("c"))}, {add("b")}}},
         {{v("b")}}, {"c"}, 1, 1},
        {"equal goal disjuncts: the first is extracted",
         {{"x", {}, {add("a"), add("b")}}, {"y", {}, {add("c")}}, {"z", {v("c")}, {add("d")}}},
         {{v("a"), v("b")}, {v("d")}}, {}, 2, 1},
        {"cheaper second goal disjunct",
         {{"x", {}, {add("a"), add("b")}}, {"y", {}, {add("c")}}, {"z", {v("c")}, {add("d")}}},
         {{v("a"), v("b"), v("e")}, {v("d")}}, {}, 2, 2},
        {"numeric condition false in the state costs 1",
         {{"x", {ef.make_gt(nv(), i(3))}, {add("a")}}, {"y", {}, {set(nv(), i(5))}}}, {{v("a")}}, {}, 2, 1},
        {"user-typed literal", {{"x", {eq(posv(), inst(r1))}, {set(posv(), inst(r2))}}, {"y", {eq(posv(), inst(r2))}, {add("a")}}},
         {{v("a")}}, {}, 2, 2},
        {"user-typed literal written object first",
         {{"x", {eq(posv(), inst(r1))}, {set(posv(), inst(r2))}}, {"y", {eq(inst(r2), posv())}, {add("a")}}},
         {{v("a")}}, {}, 2, 2},
    };
    FluentIndex index = full_index();
    for (const auto& c : cases) {
        auto actions = steps(c.steps);
        SearchState s = state(index, c.true_in_state);
        HAdd additive(env, index, c.goal, actions);
        HFF ff(env, index, c.goal, actions);
        // The hooked variant must agree with the plain one, which shows that overriding the
        // seeding changes how the value is computed but not the value.
        HookedFF hooked(env, index, c.goal, actions);
        EXPECT_EQ(additive(s), c.additive) << c.name;
        EXPECT_EQ(ff(s), c.ff) << c.name;
        // With false as second argument FF skips the plan extraction's result and returns the
        // additive value.
        EXPECT_EQ(ff(s, false), c.additive) << c.name;
        EXPECT_EQ(hooked(s), c.ff) << c.name;
        EXPECT_EQ(hooked(s, false), c.additive) << c.name;
    }
}

TEST_F(AdditiveTest, PropagationInCostOrderGivesThePassesValues) {
    // Cycles, atoms reached by several routes at different depths, disjunctive
    // conditions, deletions, a numeric condition and goals of several atoms
    // (one of them reached early, one late), under several states.
    const std::vector<std::vector<Step>> problems = {
        {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("a"), add("c")}},
         {"w", {v("c")}, {add("d")}}, {"u", {v("a"), v("b"), v("c")}, {add("e")}}, {"s", {v("d")}, {add("e")}}},
        {{"x", {either(v("a"), v("f"))}, {add("b")}}, {"y", {both(v("b"), v("g"))}, {add("c")}},
         {"z", {}, {add("g")}}, {"w", {v("c")}, {del("a"), add("d")}}, {"u", {no(v("d"))}, {add("h")}}},
        {{"x", {ef.make_gt(nv(), i(3))}, {add("a")}}, {"y", {}, {set(nv(), i(5))}}, {"z", {v("a")}, {add("b")}},
         {"w", {v("b")}, {add("c")}}, {"u", {v("e")}, {add("c")}}},
    };
    // Each goal is tried with each problem, including pairs where nothing adds an atom: h has no
    // supporter in the first problem, so both sides must then agree on unreachability as well.
    const std::vector<Dnf> goals = {
        {{v("e")}}, {{v("d"), v("e")}}, {{v("a"), v("d")}, {v("c"), v("h")}}, {{v("c"), no(v("a"))}}, {{v("h")}}};
    const std::vector<std::vector<std::string>> states = {{}, {"a"}, {"c"}, {"f"}, {"e", "g"}, {"a", "b", "c", "d"}};
    FluentIndex index = full_index();
    for (std::size_t p = 0; p < problems.size(); ++p) {
        auto actions = steps(problems[p]);
        for (std::size_t g = 0; g < goals.size(); ++g) {
            // Both evaluators live through all states of a goal, so a value must not depend on
            // what the evaluation of an earlier state left behind.
            HAdd ordered(env, index, goals[g], actions);
            HookedAdd passes(env, index, goals[g], actions);
            for (const auto& true_ones : states) {
                SearchState s = state(index, true_ones);
                // The last number in the message is how many atoms are true in the state, which is
                // 1 for {a}, {c} and {f} alike.
                EXPECT_EQ(ordered(s), passes(s)) << "problem " << p << ", goal " << g << ", " << true_ones.size();
            }
        }
    }
}

TEST_F(AdditiveTest, EvaluationFromAnEarlierStateGivesTheFullValue) {
    // Cycles, several routes to an atom, disjunctive conditions whose cheapest
    // disjunct changes, deletions, a numeric condition, a user-typed literal.
    // States follow one another by a few changed values, as successors do,
    // with a jump now and then; some are announced as parents first.
    const std::vector<std::vector<Step>> problems = {
        {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("a"), add("c")}},
         {"w", {v("c")}, {add("d")}}, {"u", {v("a"), v("b"), v("c")}, {add("e")}}, {"s", {v("d")}, {add("e")}}},
        {{"x", {either(v("a"), v("f"))}, {add("b")}}, {"y", {both(v("b"), v("g"))}, {add("c")}},
         {"z", {either(v("h"), v("c"))}, {add("g"), del("a")}}, {"w", {either(v("c"), v("e"))}, {del("a"), add("d")}},
         {"u", {no(v("d"))}, {add("h")}}, {"t", {either(no(v("b")), v("d"))}, {add("f"), add("e")}}},
        {{"x", {ef.make_gt(nv(), i(3))}, {add("a")}}, {"y", {v("h")}, {set(nv(), i(5))}}, {"z", {v("a")}, {add("b")}},
         {"w", {eq(posv(), inst(r2))}, {add("c")}}, {"u", {v("e")}, {add("c"), set(posv(), inst(r1))}},
         {"v", {v("b")}, {set(posv(), inst(r2)), add("h")}}},
    };
    const std::vector<Dnf> goals = {{{v("e")}}, {{v("d"), v("e")}}, {{v("a"), v("d")}, {v("c"), v("h")}},
                                    {{v("c"), no(v("a"))}}, {{v("h"), v("b")}, {v("f")}}};
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h"};
    FluentIndex index = full_index();
    // The fixed seed makes every run visit the same states, so the problem, goal and k of a
    // failure identify it. The sequence runs on across goals and problems; adding one shifts the
    // states of those after it.
    std::uint64_t random = 99;
    // A linear congruential generator; the unsigned product wraps modulo 2^64 by design. The shift
    // drops the low bits, which repeat with short periods in such a generator. `bound` must not be
    // zero.
    auto next = [&](std::uint64_t bound) {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        return (random >> 33) % bound;
    };
    for (std::size_t p = 0; p < problems.size(); ++p) {
        auto actions = steps(problems[p]);
        for (std::size_t g = 0; g < goals.size(); ++g) {
            HAdd from_base(env, index, goals[g], actions);
            HookedAdd full(env, index, goals[g], actions);
            // Both containers outlive the inner loop, so each state is the previous one with a few
            // changes, which is what evaluation from an earlier state relies on. Until n or pos is
            // first drawn, the state is built without a value for it here.
            std::vector<std::string> true_ones;
            std::map<Node*, Node*> values;
            for (int k = 0; k < 300; ++k) {
                // About one state in ten is a jump of 8 changes, the others make 1 to 3. These are
                // upper limits on the difference, since drawing the same letter twice restores it.
                const std::size_t changes = next(10) == 0 ? 8 : 1 + next(3);
                for (std::size_t c = 0; c < changes; ++c) {
                    // With 8 letters the draw is 0 to 9: 0 to 7 flip an atom, 8 sets n and 9 sets
                    // pos.
                    const std::size_t which = next(letters.size() + 2);
                    if (which == letters.size()) {
                        // Values run from 0 to 5, so n > 3 holds for 4 and 5 and its cost changes
                        // between states.
                        values[nv()] = i(static_cast<long>(next(6)));
                    } else if (which == letters.size() + 1) {
                        values[posv()] = inst(next(2) ? r1 : r2);
                    } else {
                        // Flips the atom: a true one is removed from the list, a false one is
                        // appended.
                        auto it = std::find(true_ones.begin(), true_ones.end(), letters[which]);
                        if (it == true_ones.end())
                            true_ones.push_back(letters[which]);
                        else
                            true_ones.erase(it);
                    }
                }
                SearchState s = state(index, true_ones, values);
                // Stops at the first difference, because later values may build on the state that
                // went wrong and would only repeat the failure.
                ASSERT_EQ(from_base(s), full(s)) << "problem " << p << ", goal " << g << ", state " << k;
                // Announces roughly a third of the states after their evaluation, so the next
                // state is evaluated sometimes with and sometimes without a prepared parent.
                if (next(3) == 0) from_base.prepare(s);
            }
        }
    }
}

TEST_F(AdditiveTest, ANumericConditionKeepsItsStateCostWhateverTheActions) {
    // y makes n > 3 true, but the condition of x keeps the cost it has in the
    // state: the relaxation does not follow numeric values.
    auto actions = steps({{"x", {ef.make_gt(nv(), i(3))}, {add("a")}}, {"y", {}, {set(nv(), i(5))}},
                          {"z", {v("a")}, {add("b")}}});
    FluentIndex index = full_index();
    HAdd additive(env, index, {{v("b")}}, actions);
    // With n = 0 the condition n > 3 costs 1, x brings a to 2 and z brings b to 3. With n = 4 the
    // condition costs 0 and b comes to 2.
    EXPECT_EQ(additive(state(index, {})), 3);
    EXPECT_EQ(additive(state(index, {}, {{nv(), i(4)}})), 2);
}

TEST_F(AdditiveTest, SupportersOfAnEarlierEvaluationAreNeverCounted) {
    // Each state leaves supporters behind. When a holds, its supporter x of
    // the first state must not enter the relaxed plan; when b holds, the
    // entries b -> y and a -> w of earlier states form a cycle that must
    // neither count nor trap the walk.
    auto actions = steps({{"x", {v("c")}, {add("a")}},
                          {"w", {v("b")}, {add("a")}},
                          {"y", {v("a")}, {add("b")}},
                          {"goal", {v("b")}, {add("d")}}});
    FluentIndex index = full_index();
    // One evaluator serves all four states; a new one for each would have no old supporters and
    // the test would show nothing.
    HFF ff(env, index, {{v("d")}}, actions);
    EXPECT_EQ(ff(state(index, {"c"})), 3);  // x, y, goal
    EXPECT_EQ(ff(state(index, {"a"})), 2);  // y, goal
    EXPECT_EQ(ff(state(index, {"b"})), 1);  // goal
    // Repeats the first state after the others, so the entries left by the state with b must not
    // alter the plan either.
    EXPECT_EQ(ff(state(index, {"c"})), 3);
}

TEST_F(AdditiveTest, RecordingCollectsReachableActions) {
    auto actions = steps({{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"never", {v("e")}, {add("c")}}});
    FluentIndex index = full_index();
    HAdd additive(env, index, {{v("b")}}, actions);
    additive(state(index, {}));
    // Recording is off by default, so an ordinary evaluation leaves the set empty.
    EXPECT_TRUE(additive.reachable().empty());
    additive(state(index, {}), true);
    EXPECT_EQ(names(additive.reachable()), (std::vector<std::string>{"x", "y"}));
    // With e true, "never" becomes applicable and is recorded although it only adds c, which the
    // goal b does not need: the set holds what is reachable, not what is useful.
    additive(state(index, {"e"}), true);
    EXPECT_EQ(names(additive.reachable()), (std::vector<std::string>{"never", "x", "y"}));
}

TEST_F(AdditiveTest, UsefulActionsLeadToAGoalFluent) {
    auto actions = steps({{"make_a", {v("c")}, {add("a")}},
                          {"make_c", {v("d")}, {add("c")}},
                          {"make_d", {}, {add("d")}},
                          {"unrelated", {}, {add("h")}},
                          {"needs_h", {v("h")}, {add("g")}}});
    FluentIndex index = full_index();
    HAdd additive(env, index, {{v("a")}}, actions);
    // Goes backwards from the goal: make_a adds a and reads c, make_c adds c and reads d, make_d
    // adds d. needs_h only adds g, which nothing on this path reads, so neither it nor the action
    // that adds h counts.
    EXPECT_EQ(names(additive.useful_actions()), (std::vector<std::string>{"make_a", "make_c", "make_d"}));
    model::ExpressionFreeVars free_vars(env);
    HAdd two_goals(env, index, {{v("a"), v("b")}, {no(v("a"))}}, actions);
    std::vector<std::string> goal_fluents;
    for (const auto& fluent : two_goals.subgoals(free_vars)) goal_fluents.push_back(fluent->name());
    std::sort(goal_fluents.begin(), goal_fluents.end());
    // Subgoals come once per goal literal over all disjuncts, without merging: a and b from the
    // first, a again from the negated literal of the second.
    EXPECT_EQ(goal_fluents, (std::vector<std::string>{"a", "a", "b"}));
}

// What a useful action reads outside its condition makes the fluents read
// relevant too: its effects' values and targets' arguments, its duration
// constraints, and, through a simulated effect, the whole state. An action
// made from another (a part of a relaxation) reads what its source reads.
TEST_F(AdditiveTest, UsefulActionsFollowWhatEffectsAndDurationsRead) {
    Node* duration = ef.make_duration_anchor();
    auto set_b = step("set_b", {}, {add("b")});
    auto set_n = step("set_n", {}, {set(nv(), i(3))});
    auto move = step("move", {}, {set(posv(), inst(r2))});
    auto unrelated = step("unrelated", {}, {add("h")});
    auto copy_b = step("copy_b", {}, {set(v("a"), v("b"))});
    auto mark_where = step("mark_where", {}, {set(at_of(posv()), t())});
    // The duration equals n, so the action that sets n becomes useful although no condition
    // mentions n.
    auto timed = action("timed", {eq(duration, nv()), at_end(add("a"))});
    auto simulating = action("simulating", {}, {simulated({v("a")})});
    auto part = step("part", {}, {add("a")});
    // The part itself reads nothing; only the entry in `made_from` that links it to this source
    // brings in the read of n.
    auto source = action("source", {eq(duration, nv())});
    struct Case {
        const char* what;
        std::vector<ActionPtr> actions;
        Dnf goal;
        HAdd::MadeFrom made_from;
        std::vector<std::string> useful;
    };
    // Relevance goes by fluent: mark_where writes at(pos) and counts for the goal at(r2), and its
    // argument pos then makes move useful. In the last case "both" also writes b, but writing is
    // no reading, so set_b stays out.
    const std::vector<Case> cases = {
        {"effect value", {copy_b, set_b, unrelated}, {{v("a")}}, {}, {"copy_b", "set_b"}},
        {"argument of an effect's target",
         {mark_where, move, unrelated},
         {{at_of(inst(r2))}},
         {},
         {"mark_where", "move"}},
        {"duration constraint", {timed, set_n, unrelated}, {{v("a")}}, {}, {"set_n", "timed"}},
        {"simulated effect", {simulating, set_n, unrelated}, {{v("a")}}, {}, {"set_n", "simulating", "unrelated"}},
        {"part without its source", {part, set_n}, {{v("a")}}, {}, {"part"}},
        {"part with its source", {part, set_n}, {{v("a")}}, {{source, {part}}}, {"part", "set_n"}},
        {"targets are no reads", {step("both", {}, {add("a"), add("b")}), set_b}, {{v("a")}}, {}, {"both"}},
    };
    for (const Case& c : cases) {
        HAdd additive(env, full_index(), c.goal, classical(c.actions));
        EXPECT_EQ(names(additive.useful_actions(c.made_from)), c.useful) << c.what;
    }
}

TEST_F(AdditiveTest, CostOfADnfTakesTheFirstCheapestReachableDisjunct) {
    // An atom missing from the table is unreachable, and so is a disjunct that contains one. For
    // the tie, a and c give 1 + 0 and a alone gives 1, so index 0 is kept; only a strictly lower
    // cost moves the choice.
    HAdd::CostTable costs{{v("a"), 1}, {v("b"), 2}, {v("c"), 0}};
    struct Case {
        std::string name;
        Dnf dnf;
        std::size_t index;
        double cost;
    };
    // Index 0 is also returned for an empty formula and when nothing is reachable; the cost, 0 or
    // -1, tells the two apart.
    std::vector<Case> cases = {
        {"empty", {}, 0, 0},
        {"empty disjunct", {{}}, 0, 0},
        {"sum", {{v("a"), v("b")}}, 0, 3},
        {"unreachable skipped", {{v("d")}, {v("b")}}, 1, 2},
        {"first of equal", {{v("a"), v("c")}, {v("a")}}, 0, 1},
        {"strictly cheaper later", {{v("b")}, {v("a")}}, 1, 1},
        {"none reachable", {{v("d")}, {v("a"), v("e")}}, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HAdd::cost(costs, c.dnf), std::make_pair(c.index, c.cost)) << c.name;
    }
}

TEST_F(AdditiveTest, InitialCostsHoldTheStateLiteralsAndTheOtherAtoms) {
    Node* numeric = ef.make_gt(nv(), i(3));
    // Neither this nor the numeric comparison is a plain literal, so each is evaluated in the
    // state: a holds and b does not, which makes the negated conjunction true at cost 0, while n >
    // 3 is false and costs 1.
    Node* compound = no(both(v("a"), v("b")));
    auto actions = steps({{"x", {numeric, compound}, {add("c")}}});
    FluentIndex index = full_index();
    HAdd additive(env, index, {{v("c"), eq(nv(), i(0))}}, actions);
    SearchState s = state(index, {"a"}, {{posv(), inst(r2)}});
    ExpressionEvaluator evaluator(env, index, s);
    auto costs = additive.initial_predicates_cost(s, evaluator);
    // Turned into sorted text, as the order of the table is of no interest. The cast keeps "0"
    // from being printed with decimals, and would cut off a fraction.
    std::vector<std::string> described;
    for (const auto& [atom, cost] : costs) described.push_back(text(atom) + " " + std::to_string(int(cost)));
    std::sort(described.begin(), described.end());
    // A false literal has no entry at all: c is a goal atom, yet only "not c" appears. A false
    // numeric atom does appear, with cost 1.
    std::vector<std::string> expected{"(n == 0) 0",  "(n > 3) 1",        "(not (a and b)) 0", "(pos == r2) 0",
                                      "a 0",         "(not at(r1)) 0",   "(not at(r2)) 0",    "(not b) 0",
                                      "(not c) 0",   "(not d) 0",        "(not e) 0",         "(not f) 0",
                                      "(not g) 0",   "(not h) 0"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(described, expected);
}

// A heuristic that seeds one more atom, as the temporal planner's variant does.
class SeedingAdd : public HAdd {
public:
    SeedingAdd(Environment& env, const FluentIndex& index, const Dnf& goal, const std::vector<ClassicalAction>& actions,
               Node* seeded)
        : HAdd(env, index, goal, actions), seeded_(seeded) {}
    CostTable initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator) override {
        CostTable costs = HAdd::initial_predicates_cost(state, evaluator);
        // Replaces any cost already there, so the atom counts as free even in a state where it is
        // false.
        costs[seeded_] = 0.0;
        return costs;
    }

private:
    Node* seeded_;
};

TEST_F(AdditiveTest, EvaluationsStartFromTheOverriddenInitialCosts) {
    auto actions = steps({{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}});
    FluentIndex index = full_index();
    SeedingAdd seeded(env, index, {{v("b")}}, actions, v("a"));
    // From the plain initial costs b would take x and y, a value of 2. With a seeded at 0 only y
    // is left.
    EXPECT_EQ(seeded(state(index, {})), 1);
}

TEST_F(AdditiveTest, ErrorsOfAddedAtomsWaitForTheFirstEvaluationThatProcessesTheAction) {
    // The counter has no bounds, so the atoms that an assignment to flag(counter) may add cannot
    // be listed.
    auto counter = mf.make_fluent("counter", mf.make_integer_type(), {}, {});
    auto flag = mf.make_fluent("flag", boolean, {}, {std::make_shared<model::ParameterImpl>("k", mf.make_integer_type())});
    Node* c = ef.make_fluent_reference(counter, {});
    Node* flag_c = ef.make_fluent_reference(flag, {c});
    auto bad = mf.make_action("bad", {}, false, {}, {at_start(v("e")), at_start(set(flag_c, t()))}, {});
    auto prob = problem({bad});
    std::vector<ClassicalAction> actions{ClassicalAction(prob, bad)};
    FluentIndex index = full_index();
    // Construction must succeed even though the action's added atoms cannot be worked out.
    HAdd additive(env, index, {{v("a")}}, actions);
    // With e false the condition of "bad" is never met, so its effects are not looked at and the
    // goal is simply unreachable. With e true the same evaluator reaches the action and raises the
    // error.
    EXPECT_EQ(additive(state(index, {})), -1);
    EXPECT_EQ(error_text([&] { additive(state(index, {"e"})); }), "InvalidParameterError: No lower bound exists.");
}

}  // namespace
}  // namespace ruvel::testing
