// The compiled exploration must answer as the evaluation over value sets. An
// action whose condition is numeric cannot be compiled and makes a heuristic
// evaluate expressions; when that condition never holds, the action changes
// nothing, so the same problem with and without it must give the same
// results along both ways.
#include "heuristics/fact_layers.h"

#include <random>

#include "heuristic_fixture.h"
#include "heuristics/landmark_heuristic.h"
#include "heuristics/max_heuristic.h"

namespace ruvel::testing {
namespace {

// Holds one reached set for the whole heuristic instead of one per state. Each evaluation
// overwrites `last`, and the next one reads it as its parent's set, so the states form a single
// path in the order they are evaluated. Two instances can only be compared when they are given the
// same states in the same order.
class RootLandmarks : public HLandmarks {
public:
    using HLandmarks::HLandmarks;
    // The root is known by its address, not its contents: an equal copy of the state is no root,
    // and while `root` is null no state is.
    bool is_initial_state(const SearchState& state) const override { return &state == root; }
    const std::set<Node*>& parent_reached(const SearchState&) const override { return last; }
    void set_reached(const SearchState&, std::set<Node*>& landmarks) override { last = landmarks; }
    const SearchState* root = nullptr;
    std::set<Node*> last;
};

class CompiledExploration : public HeuristicTest {
protected:
    // A random literal over a..f and pos.
    Node* literal(std::mt19937& random) {
        const char* names[] = {"a", "b", "c", "d", "e", "f"};
        switch (random() % 4) {
            case 0: return v(names[random() % 6]);
            case 1: return no(v(names[random() % 6]));
            case 2: return eq(posv(), inst(random() % 2 ? r1 : r2));
            // Drawing from a, b and c alone makes these three more frequent as positive conditions
            // than d, e and f.
            default: return v(names[random() % 3]);
        }
    }
    Node* effect(std::mt19937& random) {
        const char* names[] = {"a", "b", "c", "d", "e", "f"};
        switch (random() % 5) {
            case 0: return set(posv(), inst(random() % 2 ? r1 : r2));
            case 1: return set(v(names[random() % 6]), f());
            case 2: {
                Node* x = v(names[random() % 6]);
                // Target and value are the same node, the one effect here whose value is not a
                // constant. It is what the two SelfAssignment modes are about.
                return set(x, x);
            }
            // Draws 3 and 4 both end here, so two effects in five make a boolean true and only one
            // in five makes it false.
            default: return set(v(names[random() % 6]), t());
        }
    }
    std::vector<Node*> literals(std::mt19937& random, std::size_t most) {
        std::vector<Node*> result;
        // The count runs from 0 to `most` inclusive, so the list may be empty.
        std::size_t k = random() % (most + 1);
        for (std::size_t i = 0; i < k; ++i) result.push_back(literal(random));
        return result;
    }
};

TEST_F(CompiledExploration, AnswersAsTheEvaluationOverValueSets) {
    // The fixed seed and the plain remainders give the same problems on each run, so the problem
    // number in a failure message is enough to find it again.
    std::mt19937 random(2024);
    FluentIndex index = full_index();
    // n is 0 in the states built below and no action assigns it, so n > 10 never holds.
    Node* blocked = ef.make_gt(nv(), i(10));
    std::size_t compared = 0;
    for (int problem = 0; problem < 40; ++problem) {
        std::vector<ActionPtr> actions;
        std::size_t count = 3 + random() % 5;
        for (std::size_t k = 0; k < count; ++k) {
            std::vector<Node*> effects{effect(random)};
            if (random() % 2) effects.push_back(effect(random));
            // Two effects on one fluent at one time are refused: keep the first.
            if (effects.size() == 2 && effects[0]->child(0) == effects[1]->child(0)) effects.pop_back();
            actions.push_back(step("p" + std::to_string(problem) + "_" + std::to_string(k), literals(random, 2), effects));
        }
        std::vector<ActionPtr> with_blocker = actions;
        // The blocked action would make a true, so wrongly taking its condition as possible could
        // change the results.
        with_blocker.push_back(step("p" + std::to_string(problem) + "_blocked", {blocked}, {set(v("a"), t())}));
        std::vector<Node*> goals = literals(random, 2);
        // Without goals HMax is 0 whatever the actions are, and the comparison would show nothing.
        if (goals.empty()) goals.push_back(literal(random));
        HLandmarks::Dnf goal_dnf{std::unordered_set<Node*>(goals.begin(), goals.end())};

        auto plain = classical(actions);
        // If the plain actions did not compile, both sides would be evaluated the same way and the
        // equalities below would prove nothing.
        ASSERT_TRUE(FactLayers(env, plain, FactLayers::SelfAssignment::AnyValue).compiled());
        ASSERT_TRUE(FactLayers(env, plain, FactLayers::SelfAssignment::CurrentValues).compiled());
        HMax compiled(env, index, goals, plain);
        HMax evaluated(env, index, goals, classical(with_blocker));
        // The vector is filled before an address is taken from it, since a later push_back could
        // move the states and leave `root` dangling.
        std::vector<SearchState> states;
        for (int s = 0; s < 4; ++s) {
            std::vector<std::string> true_ones;
            for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
                if (random() % 2) true_ones.push_back(name);
            }
            states.push_back(state(index, true_ones, {{posv(), inst(random() % 2 ? r1 : r2)}}));
        }
        for (const auto& s : states) EXPECT_EQ(compiled(s), evaluated(s)) << "problem " << problem;

        RootLandmarks fast(env, index, goal_dnf, classical(actions));
        RootLandmarks slow(env, index, goal_dnf, classical(with_blocker));
        fast.initialize(fast.fluents_value(states[0]));
        slow.initialize(slow.fluents_value(states[0]));
        // The sets hold node pointers. They can be compared directly because both heuristics build
        // their expressions in the same environment.
        EXPECT_EQ(fast.landmarks(), slow.landmarks()) << "problem " << problem;
        EXPECT_EQ(fast.orderings(), slow.orderings()) << "problem " << problem;
        fast.root = &states[0];
        slow.root = &states[0];
        // states[0] comes first and is the root; states[1] then counts as its child, and so on,
        // though no action need lead from one to the next.
        for (const auto& s : states) EXPECT_EQ(fast(s), slow(s)) << "problem " << problem;
        compared += fast.landmarks().size();
    }
    // Over 40 problems this asks for more than one landmark per problem on average, so that the
    // equalities are not met by nearly empty sets.
    EXPECT_GT(compared, 40u);
}

TEST_F(CompiledExploration, CompilesLiteralsAndConstantEffectsOnly) {
    auto simple = classical({step("x", {v("a"), no(v("b")), eq(posv(), inst(r1))}, {set(v("c"), t()), set(posv(), inst(r2))})});
    EXPECT_TRUE(FactLayers(env, simple, FactLayers::SelfAssignment::AnyValue).compiled());
    struct Case {
        std::string name;
        std::vector<Node*> conditions;
        std::vector<Node*> effects;
    };
    std::vector<Case> refused = {
        {"disjunctive condition", {either(v("a"), v("b"))}, {set(v("c"), t())}},
        {"numeric condition", {ef.make_gt(nv(), i(1))}, {set(v("c"), t())}},
        {"numeric equality", {eq(nv(), i(1))}, {set(v("c"), t())}},
        {"value read from a fluent", {}, {set(v("c"), v("a"))}},
        {"argument read from a fluent", {}, {set(at_of(posv()), t())}},
    };
    // Each case puts one refused feature in an action of its own, so a failure names the feature
    // that was wrongly compiled.
    for (const auto& c : refused) {
        auto actions = classical({step("y", c.conditions, c.effects)});
        EXPECT_FALSE(FactLayers(env, actions, FactLayers::SelfAssignment::AnyValue).compiled()) << c.name;
    }
}

TEST_F(CompiledExploration, RefusesValuesItCannotReadAsFacts) {
    auto actions = classical({step("x", {v("a")}, {set(v("b"), t())})});
    FactLayers facts(env, actions, FactLayers::SelfAssignment::AnyValue);
    ASSERT_TRUE(facts.compiled());
    PossibleValues values{{v("a"), {t()}}, {v("b"), {f()}}};
    EXPECT_TRUE(facts.start(values));
    // The two facts are a = true and b = false. The action needs a and adds b = true, which makes
    // three after one layer, and it is applicable from layer 0 because a holds at the start.
    EXPECT_EQ(facts.count(), 2u);
    facts.next_layer();
    EXPECT_EQ(facts.count(), 3u);
    EXPECT_EQ(facts.applicable_since(0), 0u);
    // In turn: a has no entry, an empty set of values, a null value, and a number in place of a
    // boolean.
    for (auto broken : {PossibleValues{{v("b"), {f()}}}, PossibleValues{{v("a"), {}}}, PossibleValues{{v("a"), {nullptr}}},
                        PossibleValues{{v("a"), {i(1)}}}}) {
        EXPECT_FALSE(facts.start(broken));
    }
}

}  // namespace
}  // namespace ruvel::testing
