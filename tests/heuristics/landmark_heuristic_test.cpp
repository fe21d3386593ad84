#include "heuristics/landmark_heuristic.h"

#include <unordered_map>

#include "heuristic_fixture.h"

namespace ruvel::testing {
namespace {

using Dnf = HLandmarks::Dnf;

// Keeps the reached landmarks by state address; a state without a recorded
// parent starts a path.
class PathLandmarks : public HLandmarks {
public:
    using HLandmarks::HLandmarks;

    bool is_initial_state(const SearchState& state) const override { return !parents.count(&state); }
    const std::set<Node*>& parent_reached(const SearchState& state) const override {
        return reached.at(parents.at(&state));
    }
    void set_reached(const SearchState& state, std::set<Node*>& landmarks) override { reached[&state] = landmarks; }

    std::unordered_map<const SearchState*, const SearchState*> parents;
    std::unordered_map<const SearchState*, std::set<Node*>> reached;
};

class LandmarkTest : public HeuristicTest {
protected:
    // A heuristic initialised on the state where the listed booleans hold.
    std::unique_ptr<PathLandmarks> make(const Dnf& goal, const std::vector<Step>& list,
                                        const std::vector<std::string>& initially = {}) {
        auto h = std::make_unique<PathLandmarks>(env, index, goal, steps(list));
        h->initialize(h->fluents_value(state(index, initially)));
        return h;
    }
    std::vector<std::string> orderings(const HLandmarks& h) {
        std::vector<std::string> result;
        for (const auto& [x, y] : h.orderings()) result.push_back(text(x) + " < " + text(y));
        std::sort(result.begin(), result.end());
        return result;
    }
    // Evaluates `s` as the child of `parent` (or as a root).
    double eval(PathLandmarks& h, const SearchState& s, const SearchState* parent) {
        if (parent != nullptr) h.parents[&s] = parent;
        return h(s);
    }

    FluentIndex index = full_index();
};

TEST_F(LandmarkTest, LandmarksOfADnfFollowAtomPositions) {
    auto h = make({}, {});
    EXPECT_TRUE(h->landmarks_from_dnf({}).empty());
    EXPECT_EQ(sorted_texts(h->landmarks_from_dnf({{v("a"), v("b")}})), (std::vector<std::string>{"a", "b"}));
    Dnf two{{v("a"), v("b")}, {v("c")}};
    auto landmarks = h->landmarks_from_dnf(two);
    ASSERT_EQ(landmarks.size(), 2u);
    Node* first = *two[0].begin();
    Node* second = *std::next(two[0].begin());
    EXPECT_TRUE(ef.is_or(landmarks[0]));
    EXPECT_EQ(sorted_texts(std::vector<Node*>(landmarks[0]->begin(), landmarks[0]->end())),
              sorted_texts(std::vector<Node*>{first, v("c")}));
    EXPECT_EQ(landmarks[1], second);
}

TEST_F(LandmarkTest, AChainGivesOrderedFactLandmarks) {
    auto h = make({{v("c")}}, {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}});
    EXPECT_EQ(sorted_texts(h->landmarks()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(orderings(*h), (std::vector<std::string>{"a < b", "a < c", "b < c"}));
    EXPECT_EQ(texts(h->goal_landmarks()), std::vector<std::string>{"c"});
    std::vector<std::string> achievers;
    for (const auto& a : h->first_achievers(v("b"), h->fluents_value(state(index, {})))) {
        achievers.push_back(a.action()->name());
    }
    EXPECT_EQ(achievers, std::vector<std::string>{"y"});
}

TEST_F(LandmarkTest, CountsLandmarksNotReachedOrNeededAgainAlongAPath) {
    auto h = make({{v("c")}}, {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}});
    SearchState root = state(index, {});
    SearchState with_a = state(index, {"a"});
    SearchState a_lost = state(index, {});
    SearchState with_b = state(index, {"a", "b"});
    SearchState goal = state(index, {"c"});
    SearchState goal_lost = state(index, {});
    EXPECT_EQ(eval(*h, root, nullptr), 3);
    EXPECT_EQ(eval(*h, with_a, &root), 2);
    // a was reached but is false again, and b and c ordered after it are not reached.
    EXPECT_EQ(eval(*h, a_lost, &with_a), 3);
    EXPECT_EQ(eval(*h, with_b, &with_a), 1);
    EXPECT_EQ(eval(*h, goal, &with_b), 0);
    // The goal landmark was reached, but the goal needs it again.
    EXPECT_EQ(eval(*h, goal_lost, &goal), 1);
}

TEST_F(LandmarkTest, OnlyTheFirstOfTwoOrderedLandmarksIsReachedInOneState) {
    auto h = make({{v("c")}}, {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}});
    SearchState root = state(index, {});
    SearchState all = state(index, {"a", "b", "c"});
    EXPECT_EQ(eval(*h, root, nullptr), 3);
    EXPECT_EQ(eval(*h, all, &root), 2);
    EXPECT_EQ(h->reached.at(&all), std::set<Node*>{v("a")});
    // On the initial state a true landmark ordered after another stays unreached.
    SearchState b_first = state(index, {"b"});
    EXPECT_EQ(eval(*h, b_first, nullptr), 3);
}

TEST_F(LandmarkTest, AnUnreachableLandmarkIsOrderedBeforeItselfAndNeverReached) {
    auto h = make({{v("d")}}, {{"x", {}, {add("a")}}});
    EXPECT_EQ(orderings(*h), std::vector<std::string>{"d < d"});
    SearchState root = state(index, {});
    SearchState d_true = state(index, {"d"});
    EXPECT_EQ(eval(*h, root, nullptr), 1);
    EXPECT_EQ(eval(*h, d_true, &root), 1);
}

TEST_F(LandmarkTest, TheExplorationEndsBesideACounterWithoutBounds) {
    auto x = mf.make_fluent("x", mf.make_integer_type(), {}, {});
    Node* xv = ef.make_fluent_reference(x, {});
    index.emplace(xv, index.size());
    PathLandmarks h(env, index, {{v("d")}}, steps({{"inc", {}, {set(xv, ef.make_plus(xv, i(1)))}}}));
    h.initialize(h.fluents_value(state(index, {}, {{xv, i(0)}})));
    EXPECT_EQ(orderings(h), std::vector<std::string>{"d < d"});
}

TEST_F(LandmarkTest, ALandmarkTrueInitiallyIsNotExpanded) {
    auto h = make({{v("a"), v("b")}}, {{"x", {v("e")}, {add("a")}}, {"y", {}, {add("b")}}}, {"a"});
    EXPECT_EQ(sorted_texts(h->landmarks()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(h->orderings().empty());
}

TEST_F(LandmarkTest, AFactLandmarkAndADisjunctionContainingItDoNotCoexist) {
    // g needs a or b, j needs a: whichever is expanded first, a stays and the
    // disjunction goes (dropped as a candidate or replaced by the fact).
    auto h = make({{v("g"), v("h")}}, {{"make_g", {either(v("a"), v("b"))}, {add("g")}},
                                       {"make_h", {v("a")}, {add("h")}},
                                       {"make_a", {v("e")}, {add("a")}},
                                       {"make_b", {v("e")}, {add("b")}},
                                       {"make_e", {}, {add("e")}}});
    EXPECT_EQ(sorted_texts(h->landmarks()), (std::vector<std::string>{"a", "e", "g", "h"}));
}

TEST_F(LandmarkTest, AFactLandmarkReplacesAnExpandedDisjunctionAndItsOrderings) {
    // The goal landmarks come in the goal disjunct's order: the first (G1)
    // needs a or b, the second (G2) needs c, which needs a. The disjunction
    // is expanded before c brings the fact a, which then replaces it.
    Dnf goal{{v("g"), v("h")}};
    auto probe = make(goal, {});
    Node* g1 = probe->goal_landmarks().at(0);
    Node* g2 = probe->goal_landmarks().at(1);
    auto h = make(goal, {{"make_a", {}, {add("a")}},
                         {"make_e", {}, {add("e")}},
                         {"make_b", {v("e")}, {add("b")}},
                         {"make_c", {v("a")}, {add("c")}},
                         {"make_g1", {either(v("a"), v("b"))}, {set(g1, t())}},
                         {"make_g2", {v("c")}, {set(g2, t())}}});
    EXPECT_EQ(sorted_texts(h->landmarks()), sorted_texts(std::vector<Node*>{v("a"), v("c"), g1, g2}));
    std::vector<std::string> expected{"a < c", "a < " + text(g1), "a < " + text(g2), "c < " + text(g2),
                                      text(g1) + " < " + text(g2)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orderings(*h), expected);
}

TEST_F(LandmarkTest, CanBeTrueOverADnf) {
    auto h = make({}, {});
    PossibleValues values{{v("a"), {t()}}, {v("b"), {f()}}};
    AllValuesEvaluator evaluator(env, values);
    EXPECT_FALSE(h->can_be_true(evaluator, Dnf{}));
    EXPECT_TRUE(h->can_be_true(evaluator, Dnf{{}}));
    EXPECT_FALSE(h->can_be_true(evaluator, Dnf{{v("a"), v("b")}}));
    EXPECT_TRUE(h->can_be_true(evaluator, Dnf{{v("b")}, {v("a"), no(v("b"))}}));
    EXPECT_EQ(h->get_num_assignments(values), 2u);
}

// An unset fluent has no value: a landmark that reads it does not hold, and
// its achievers are the actions that give it one.
TEST_F(LandmarkTest, AnUnsetValueIsNoValue) {
    auto h = make({{v("c")}}, {{"x", {}, {add("c")}}});
    SearchState partial(index.size(), 1);
    EXPECT_EQ((*h)(partial), 1.0);
    auto values = h->fluents_value(partial);
    values[v("a")] = f();
    auto achievers = h->first_achievers(v("c"), values);
    ASSERT_EQ(achievers.size(), 1u);
    EXPECT_EQ(achievers[0].action()->name(), "x");
}

}  // namespace
}  // namespace ruvel::testing
