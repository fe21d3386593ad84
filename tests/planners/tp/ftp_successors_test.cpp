// Successors of the forward planner's states, the openable action sets, the
// temporal pruning and the plan replay, each on a small problem; and the
// whole search under every option, each plan replayed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/errors.h"
#include "core/free_vars.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

using tp::ftp::FtpPlanner;
template <typename T>
using FtpState = tp::ftp::SearchState<T>;

// Each test drives the planner by hand: it builds one from ANML text, takes the initial state, and
// asks get_new_state for successors. The states come back as raw pointers that the test owns,
// hence the unique_ptr wrappers; a refused step comes back as nullptr. The environment is shared
// by all planners of one test, so an option set in one loop round stays set until it is written
// again.
class FtpSuccessors : public FtpTest {
protected:
    // Passes no heuristic of its own. Options that shape construction have to be in env before
    // this call: ftp-diamond, for one, decides openable_sets, which a test reads without ever
    // searching.
    std::unique_ptr<FtpPlanner> planner(const std::string& anml) {
        return std::make_unique<FtpPlanner>(env, read(anml), nullptr);
    }
    static std::shared_ptr<model::ActionImpl> action(FtpPlanner& p, const std::string& name) {
        return p.problem->actions.at(name);
    }
    // Applies the first pending occurrence of the last group until it is gone.
    FtpState<double>* finish_last_group(FtpPlanner& p, FtpState<double>* s, model::ExpressionFreeVars& fv) {
        // Needs a non-null state with at least one pending group, and takes ownership of it: each
        // state is deleted once its successor is made, so a caller that wants to keep its state
        // passes a copy. The result is the state with one group fewer, or nullptr as soon as an
        // event is refused, with the last state already deleted.
        const std::size_t groups = s->todo_groups.size();
        while (s != nullptr && s->todo_groups.size() == groups) {
            // The successor is made before the delete below because both the parent state and the
            // event handed over are read from s.
            auto* next = p.get_new_state(s, s->todo_groups.back().front(), fv, false);
            delete s;
            s = next;
        }
        return s;
    }
    // Counts the path's links from the newest step back to the first; a state with a null path
    // gives 0.
    static std::size_t path_length(const FtpState<double>& s) {
        std::size_t n = 0;
        for (const auto* p = s.path.get(); p != nullptr; p = p->parent_ptr()) ++n;
        return n;
    }
};

// a gives p at its start and q at its end, 2 later; b gives r at its start; c gives nothing but
// needs q at its start. So c can open only after both of a's effects are applied, while a and b
// can open from the initial state.
const char* const kTwoSwitches =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "fluent boolean r := false;\n"
    "action a() { duration := 2; [start] p := true; [end] q := true; };\n"
    "action b() { duration := 1; [start] r := true; };\n"
    "action c() { duration := 1; [start] q; };\n"
    "goal [end] q and r;\n";

TEST_F(FtpSuccessors, OpensAnActionAgainOnlyWhenItsEventsAreApplied) {
    auto p = planner(kTwoSwitches);
    model::ExpressionFreeVars fv(env);
    std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
    std::unique_ptr<FtpState<double>> s1(p->get_new_state(s0.get(), action(*p, "a"), fv, false));
    ASSERT_TRUE(s1);
    // Opening is a single step here: a's two effects are still pending, and g counts only the
    // opening.
    EXPECT_EQ(s1->g(), 1);
    EXPECT_EQ(s1->open_actions(), s0->open_actions() + 1);
    // The first a still has its chain of events pending, so a second opening of the same action is
    // refused.
    EXPECT_EQ(p->get_new_state(s1.get(), action(*p, "a"), fv, false), nullptr);
    // c needs q, which only a's end gives: refused, and s0 is unchanged.
    const std::size_t next = s0->next_index;
    EXPECT_EQ(p->get_new_state(s0.get(), action(*p, "c"), fv, false), nullptr);
    // A refused opening must not use up an index of the parent, since the search goes on to try
    // other successors from that same state.
    EXPECT_EQ(s0->next_index, next);

    // A copy goes in because the helper deletes what it is given, while s1 stays owned by its
    // unique_ptr.
    FtpState<double>* done = finish_last_group(*p, new FtpState<double>(*s1), fv);
    ASSERT_NE(done, nullptr);
    std::unique_ptr<FtpState<double>> again(p->get_new_state(done, action(*p, "a"), fv, false));
    EXPECT_TRUE(again);
    // Same action as the one refused from s0; the difference is that a's end has now made q true.
    std::unique_ptr<FtpState<double>> now(p->get_new_state(done, action(*p, "c"), fv, false));
    EXPECT_TRUE(now);
    delete done;
}

// wait has neither conditions nor effects, so nothing is left pending after its opening. With no
// chain to wait for, it may open again at once, and simultaneity finds no start event to add to
// the step: g is 1 with the option on or off.
TEST_F(FtpSuccessors, OpensAnActionWithoutEventsWithoutAChain) {
    for (bool simultaneity : {false, true}) {
        env.configuration.set_value("simultaneity", simultaneity);
        auto p = planner("fluent boolean p := false;\naction wait() { duration := 3; };\n"
                         "action raise() { duration := 1; [end] p := true; };\ngoal [end] p;\n");
        model::ExpressionFreeVars fv(env);
        std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
        std::unique_ptr<FtpState<double>> s1(p->get_new_state(s0.get(), action(*p, "wait"), fv, false));
        ASSERT_TRUE(s1);
        EXPECT_EQ(s1->todo_groups.size(), s0->todo_groups.size());
        EXPECT_EQ(s1->g(), 1);
        std::unique_ptr<FtpState<double>> s2(p->get_new_state(s1.get(), action(*p, "wait"), fv, false));
        EXPECT_TRUE(s2);
    }
}

TEST_F(FtpSuccessors, AppliesSimultaneousEventsInOneStepWhenAsked) {
    for (bool simultaneity : {false, true}) {
        env.configuration.set_value("simultaneity", simultaneity);
        auto p = planner(kTwoSwitches);
        model::ExpressionFreeVars fv(env);
        std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
        std::unique_ptr<FtpState<double>> s1(p->get_new_state(s0.get(), action(*p, "a"), fv, false));
        ASSERT_TRUE(s1);
        // With simultaneity the opening takes a's effect at the start, p := true, along with it: 2
        // steps. The effect at the end, q := true, falls 2 later and stays pending, so the count
        // is not 3.
        EXPECT_EQ(s1->g(), simultaneity ? 2 : 1);
        EXPECT_EQ(path_length(*s1), simultaneity ? 2u : 1u);
    }
}

TEST_F(FtpSuccessors, OpensASetOfActionsWithTheirEffectsAtStart) {
    auto p = planner(kTwoSwitches);
    model::ExpressionFreeVars fv(env);
    std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
    std::unique_ptr<FtpState<double>> s(
        p->get_new_state(s0.get(), FtpPlanner::ActionSet{action(*p, "a"), action(*p, "b")}, fv, false));
    ASSERT_TRUE(s);
    // Two openings plus the two effects at the start, p := true and r := true, make 4. a's effect
    // q := true is still to come.
    EXPECT_EQ(s->g(), 4);
    EXPECT_EQ(path_length(*s), 4u);
}

// A durative condition guards its fluent as soon as its action opens, not from some later event.
// The refusal comes when a conflicting effect is applied, not when the action that holds this
// effect opens.
TEST_F(FtpSuccessors, KeepsADurativeConditionInForceFromTheOpening) {
    auto p = planner(
        "fluent boolean p := true;\n"
        "action hold() { duration := 5; [start, end] p; };\n"
        "action drop() { duration := 1; [start] p := false; };\n"
        "goal [end] p;\n");
    model::ExpressionFreeVars fv(env);
    std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
    std::unique_ptr<FtpState<double>> held(p->get_new_state(s0.get(), action(*p, "hold"), fv, false));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->active_conditions.size(), 1u);
    // Opening drop is still allowed, because its p := false is only pending at this point.
    std::unique_ptr<FtpState<double>> both(p->get_new_state(held.get(), action(*p, "drop"), fv, false));
    ASSERT_TRUE(both);
    // The last group is drop's, and its first event writes p := false while hold still needs p.
    EXPECT_EQ(p->get_new_state(both.get(), both->todo_groups.back().front(), fv, false), nullptr);
}

// Two of the problem's timed effects on one fluent at one instant after 0
// never reach the search: the planner refuses them when it is built. Those
// on other fluents or at other instants are not pruned.
TEST_F(FtpSuccessors, PrunesNoTimedEffectsOnOtherFluentsOrAtOtherInstants) {
    auto with = [](const char* timed) {
        // put() keeps the goal open whatever value the timed effects leave.
        return std::string("fluent integer[0, 5] x := 0;\nfluent integer[0, 5] y := 0;\n") + timed +
               "action put() { duration := 1; [end] x := 2; };\ngoal [end] x == 2;\n";
    };
    // Both spellings, [5] and [start + 5], mean the same instant, so these are two effects on x at
    // time 5.
    EXPECT_THROW(planner(with("[5] x := 1;\n[start + 5] x := 2;\n")), InvalidParameterError);
    // The first text keeps the instant and changes the fluent, the second keeps the fluent and
    // moves the instant to 6; either difference alone is enough.
    for (const char* timed : {"[5] x := 1;\n[start + 5] y := 2;\n", "[5] x := 1;\n[6] x := 2;\n"}) {
        auto p = planner(with(timed));
        model::ExpressionFreeVars fv(env);
        std::unique_ptr<FtpState<double>> s0(p->initial_state<double>());
        ASSERT_TRUE(s0) << timed;
        // Taken before the check to compare afterwards: asking whether a state should be pruned
        // must leave its temporal network as it was, as the search may go on from that state.
        const auto labels = s0->tn->labels;
        EXPECT_FALSE(p->to_prune_for_temporal_reason(s0.get(), fv)) << timed;
        EXPECT_EQ(s0->tn->labels, labels);
    }
}

TEST_F(FtpSuccessors, BuildsOpenableSetsOfCompatibleActions) {
    const std::string three =
        "fluent boolean x := false;\nfluent boolean y := false;\nfluent boolean z := false;\n"
        "action p() { duration := 1; [start] x := true; };\n"
        "action q() { duration := 1; [start] y := true; };\n"
        "action r() { duration := 1; [start] z := true; };\n"
        "goal [end] x and y and z;\n";
    // Members are sorted inside each set, so the expected text does not depend on the order within
    // a set. The order of the sets themselves is kept and is part of what the cases check.
    auto names = [](const FtpPlanner& p) {
        std::vector<std::string> out;
        for (const auto& set : p.openable_sets) {
            std::vector<std::string> members;
            for (const auto& a : set) members.push_back(a->name());
            std::sort(members.begin(), members.end());
            std::string joined;
            for (const auto& m : members) joined += m;
            out.push_back(joined);
        }
        return out;
    };
    struct Case {
        long k;
        std::vector<std::string> sets;
    };
    // A negative k turns the sets off, a positive k bounds their size, and 0 sets no bound. Three
    // compatible actions give 3 single sets for 1, 3 + 3 = 6 sets for 2, and all 7 non-empty
    // subsets for 0.
    const Case cases[] = {
        {-1, {}},
        {1, {"r", "q", "p"}},
        {2, {"r", "q", "qr", "p", "pr", "pq"}},
        {0, {"r", "q", "qr", "p", "pr", "pq", "pqr"}},
    };
    for (const Case& c : cases) {
        env.configuration.set_value("ftp-diamond", c.k);
        // Has to exist before the planner is built, since the messages checked below are written
        // during construction.
        InfoRecords log;
        auto p = planner(three);
        EXPECT_EQ(names(*p), c.sets) << c.k;
        const auto lines = log.lines();
        if (c.k < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], " -> FTP Diamond is enabled!");
            // The factor is the number of sets, single actions included: k = 2 reports 6.
            EXPECT_EQ(lines[1], " -> The compressed branching factor for action opening will be " +
                                    std::to_string(c.sets.size()) + ".");
        }
    }
}

TEST_F(FtpSuccessors, TellsMutexActionsByTheirEffectsAtOneOffset) {
    model::ExpressionFactory& f = env.expression_factory;
    struct Case {
        const char* first;
        const char* second;
        bool mutex;
    };
    // Two actions are mutex when one writes, at the same offset from the start, what the other
    // writes or reads: x against x in the first case, n written and read at start + 1 in the
    // fourth. Writes at both ends do not count although both durations are 3, nor do two
    // conditions that read y. The fifth case repeats the first's writes behind a durative
    // condition, and the expected answer is no.
    const Case cases[] = {
        {"[start] x := true;", "[start] x := false;", true},
        {"[end] x := true;", "[end] x := false;", false},
        {"[start] y;", "[start] y;", false},
        {"[start + 1] n := 1;", "[start + 1] m := n;", true},
        {"[start, end] y; [start] x := true;", "[start] x := false;", false},
        {"", "[start] x := true;", false},
    };
    for (const Case& c : cases) {
        // touch writes y, so y is not a constant of the problem and the conditions on it remain
        // conditions on a changing fluent.
        auto p = planner(std::string("fluent boolean x := false;\nfluent boolean y := true;\n") +
                         "fluent integer[0, 5] n := 0;\nfluent integer[0, 5] m := 0;\n" +
                         "action a() { duration := 3; " + c.first + " };\n" + "action b() { duration := 3; " +
                         c.second + " };\naction touch() { duration := 1; [end] y := true; };\ngoal [end] x;\n");
        model::ExpressionFreeVars fv(env);
        EXPECT_EQ(p->action_mutex_relation(action(*p, "a"), action(*p, "b"), fv), c.mutex) << c.first << c.second;
        // The relation has to be symmetric, so each pair is asked in both orders.
        EXPECT_EQ(p->action_mutex_relation(action(*p, "b"), action(*p, "a"), fv), c.mutex) << c.first << c.second;
    }
    // A simulated effect takes part with its own time and fluents.
    auto problem = read(
        "fluent boolean x := false;\n"
        "action a() { duration := 3; [start] x := true; };\n"
        "action b() { duration := 3; };\n"
        "goal [end] x;\n");
    // Only a time and the fluents are given, with no values: that is enough to clash with a's
    // write of x at the start. It is added before the planner is built, so that the planner sees
    // it.
    auto se = std::make_shared<model::SimulatedEffectImpl>();
    se->timing = f.make_point_interval(f.make_start_anchor());
    se->fluents = {f.make_fluent_reference(problem->fluents.at("x"), {})};
    problem->actions.at("b")->add_simulated_effect(se);
    FtpPlanner p(env, problem, nullptr);
    model::ExpressionFreeVars fv(env);
    EXPECT_TRUE(p.action_mutex_relation(action(p, "a"), action(p, "b"), fv));
}

TEST_F(FtpSuccessors, ReplayRefusesAPathItCannotFollowAndRestoresTheOptions) {
    env.configuration.set_value("simultaneity", true);
    env.configuration.set_value("ftp-deordering-plan", true);
    auto p = planner(kTwoSwitches);
    std::unique_ptr<FtpState<double>> goal(p->initial_state<double>());
    // An effect of a, which was never opened on this path.
    goal->add_to_path({p->action_events.at(action(*p, "a")).front(), 9});
    // rfind with position 0 matches only at the beginning of the text, so this compares the prefix
    // and leaves the event's details open.
    EXPECT_EQ(error_text([&] { p->build_plan(goal.get()); }).rfind(
                  "InternalError: The plan replay found no pending chain for the event (EFFECT", 0),
              0u);
    // The replay must hand the configuration back even when it throws: simultaneity as set above,
    // and ftp-deordering still off although ftp-deordering-plan is on.
    EXPECT_TRUE(env.configuration.get_boolean_value("simultaneity"));
    EXPECT_FALSE(env.configuration.get_boolean_value("ftp-deordering"));

    // Opening c, whose start condition q does not hold there: refused for a
    // path found with exact times; one found in doubles gives no plan, and
    // the search starts again with exact times.
    std::unique_ptr<FtpState<rational>> blocked(p->initial_state<rational>());
    blocked->add_to_path({p->action_start_end.at(action(*p, "c")).first, 2});
    EXPECT_EQ(error_text([&] { p->build_plan(blocked.get()); }).rfind(
                  "InternalError: The plan replay rejected the event (START_ACTION", 0),
              0u);
    EXPECT_TRUE(env.configuration.get_boolean_value("simultaneity"));
    EXPECT_FALSE(env.configuration.get_boolean_value("ftp-deordering"));
    std::unique_ptr<FtpState<double>> in_doubles(p->initial_state<double>());
    in_doubles->add_to_path({p->action_start_end.at(action(*p, "c")).first, 2});
    EXPECT_EQ(p->build_plan(in_doubles.get()), nullptr);
    // Returning without a plan is another way out of the replay, and the option has to survive it
    // too.
    EXPECT_TRUE(env.configuration.get_boolean_value("simultaneity"));
}

// Every combination a user may ask for still gives plans that replay.
TEST_F(FtpSuccessors, FindsPlansThatReplayUnderEveryOption) {
    struct Case {
        const char* option;
        std::vector<std::string> heuristics;
    };
    // An empty option name stands for the default options, so the first five cases vary the
    // heuristic alone, one of them with two heuristics together. The other four each switch on one
    // option with hadd.
    const Case cases[] = {
        {"", {"hadd"}},          {"", {"hff"}},           {"", {"hmax"}},
        {"", {"hlandmarks"}},    {"", {"hsize", "hadd"}}, {"ftp-deordering", {"hadd"}},
        {"ftp-deordering-plan", {"hadd"}}, {"simultaneity", {"hadd"}}, {"weak-equality", {"hadd"}},
    };
    for (const char* problem : {"match_and_fuse.anml", "window"}) {
        // "window" names no example file but the text given here: w holds from 5 to 12 and work
        // needs it for all of its 4 units, so work has to start between 5 and 12 - 4 = 8. The name
        // goes through std::string because comparing two const char* would compare addresses.
        const std::string text = std::string(problem) == "window"
                                     ? "fluent boolean w := false;\nfluent boolean done := false;\n[5] w := true;\n"
                                       "[12] w := false;\naction work() { duration := 4; [all] w; [end] done := true; };\n"
                                       "goal [end] done;\n"
                                     : example(problem);
        for (const Case& c : cases) {
            if (*c.option) env.configuration.set_value(c.option, true);
            env.configuration.set_value("ftp-heuristic", c.heuristics);
            EXPECT_TRUE(solve(text)) << problem << " " << c.option << " " << c.heuristics.front();
            // Switched off again because env outlives the round; otherwise later cases would run
            // with several options at once. The heuristic needs no reset, since each case writes
            // its own.
            if (*c.option) env.configuration.set_value(c.option, false);
        }
        // Covers sets without a size bound and sets of at most two actions, with the heuristic
        // left by the last case, hadd.
        for (long k : {0L, 2L}) {
            env.configuration.set_value("ftp-diamond", k);
            EXPECT_TRUE(solve(text)) << problem << " diamond " << k;
            // Back to -1, which turns the sets off, so that the next problem's cases start without
            // them.
            env.configuration.set_value("ftp-diamond", -1L);
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
