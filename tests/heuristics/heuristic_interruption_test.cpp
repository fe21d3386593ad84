// Building a heuristic over tens of thousands of actions takes a good part
// of a second: the copy of the actions each heuristic keeps, the tables of
// its relaxation and its landmarks all ask the thread's interruption check
// as they go, and stop with CallInterrupted when it asks to.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/interruption.h"
#include "counting_interruption_check.h"
#include "heuristic_fixture.h"
#include "heuristics/additive_heuristic.h"
#include "heuristics/fact_layers.h"
#include "heuristics/ff_heuristic.h"
#include "heuristics/landmark_heuristic.h"
#include "heuristics/max_heuristic.h"

namespace ruvel::testing {
namespace {

// The landmark count without the paths of a search: no state has a parent.
class Landmarks : public HLandmarks {
public:
    using HLandmarks::HLandmarks;
    bool is_initial_state(const SearchState&) const override { return true; }
    const std::set<Node*>& parent_reached(const SearchState&) const override { return none_; }
    void set_reached(const SearchState&, std::set<Node*>&) override {}

private:
    std::set<Node*> none_;
};

class HeuristicInterruption : public HeuristicTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }

    // 600 actions, more than two periods of the polls: each needs b and sets
    // a, and a few make b.
    std::vector<ClassicalAction> many_actions() {
        std::vector<Step> list;
        for (int k = 0; k < 600; ++k) list.push_back({"s" + std::to_string(k), {v("b")}, {add("a")}});
        list.push_back({"make_b", {v("c")}, {add("b")}});
        return steps(list);
    }
};

TEST_F(HeuristicInterruption, EveryHeuristicAsksTheCheckWhileItIsBuilt) {
    const auto actions = many_actions();
    const FluentIndex index = full_index();
    const std::vector<Node*> goals{v("a")};
    const ClassicalAction::Dnf dnf{{v("a")}};
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"copy of the actions", [&] { copy_actions(actions); }},
        {"fact layers",
         [&] {
             auto own = actions;
             FactLayers layers(env, own, FactLayers::SelfAssignment::AnyValue);
         }},
        {"hmax", [&] { HMax heuristic(env, index, goals, actions); }},
        {"hadd", [&] { HAdd heuristic(env, index, dnf, actions); }},
        {"hff", [&] { HFF heuristic(env, index, dnf, actions); }},
        {"hlandmarks", [&] { Landmarks heuristic(env, index, dnf, actions); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked at least once per period of 256 actions, without stopping.
        CountingCheck counting;
        set_interruption_check(CountingCheck::answer, &counting);
        c.build();
        EXPECT_GE(counting.calls, 2);
        // A check that asks to stop ends the building.
        CountingCheck stopping{0, 1};
        set_interruption_check(CountingCheck::answer, &stopping);
        EXPECT_THROW(c.build(), CallInterrupted);
        EXPECT_EQ(stopping.calls, 1);
        set_interruption_check(nullptr, nullptr);
    }
}

TEST_F(HeuristicInterruption, FindingLandmarksAsksTheCheckForEachLandmark) {
    // A chain of landmarks a <- b <- c <- d, each found from its achievers.
    auto actions = steps({{"make_a", {v("b")}, {add("a")}},
                          {"make_b", {v("c")}, {add("b")}},
                          {"make_c", {v("d")}, {add("c")}}});
    const FluentIndex index = full_index();
    Landmarks heuristic(env, index, {{v("a")}}, actions);
    const auto values = heuristic.fluents_value(state(index, {"d"}));
    CountingCheck counting;
    set_interruption_check(CountingCheck::answer, &counting);
    heuristic.initialize(values);
    // One question per landmark taken from the queue at least.
    EXPECT_GE(counting.calls, 3);
    CountingCheck stopping{0, 1};
    set_interruption_check(CountingCheck::answer, &stopping);
    Landmarks again(env, index, {{v("a")}}, actions);
    EXPECT_THROW(again.initialize(values), CallInterrupted);
}

}  // namespace
}  // namespace ruvel::testing
