// The frame of the temporal planner: its compiler chain and refusals, the
// heuristics it sets up and the values it gives states, and the retry
// without weak equality.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "compilers/empty_conditions_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/partial_order_compiler.h"
#include "heuristics/custom_heuristic.h"
#include "planners/tp/ftp_fixture.h"
#include "planners/tp/hsize.h"
#include "planners/tp/temporal_heuristics.h"
#include "planners/common/numeric_effects_compiler.h"

namespace ruvel::testing {
namespace {

using tp::ftp::FtpPlanner;

// A plan must run work inside lamp: light holds only between lamp's two effects, and 2 units fit
// into 6. The other two actions are there to be narrowed away. Nothing reads other, which idle
// sets; loop assigns done, so it seems to serve the goal, but it needs never at its start and only
// its own end makes that true.
const char* const kLamp =
    "fluent boolean light := false;\n"
    "fluent boolean done := false;\n"
    "action lamp() { duration := 6; [start] light := true; [end] light := false; };\n"
    "action work() { duration := 2; [all] light; [end] done := true; };\n"
    "fluent boolean other := false;\n"
    "fluent boolean never := false;\n"
    "action idle() { duration := 1; [start] other := true; };\n"
    "action loop() { duration := 1; [start] never; [end] never := true; [end] done := true; };\n"
    "goal [end] done;\n";

class TpPlannerTest : public FtpTest {
protected:
    // The choice stays in env for the planners a test builds later, so a test that wants another
    // set, or none, has to call this again before it builds the next one.
    void heuristics(std::vector<std::string> names) { env.configuration.set_value("ftp-heuristic", names); }
};

TEST_F(TpPlannerTest, AppliesOnlyTheCompilersAProblemNeeds) {
    FtpPlanner ground(env, read(kLamp), nullptr);
    // ASSERT stops the test here on a wrong size, since the lines below index into the chain. Each
    // dynamic_cast gives null for another class, so the checks pin both the kind and the place of
    // a compiler.
    ASSERT_EQ(ground.transformers.size(), 3u);
    EXPECT_TRUE(dynamic_cast<model::FreeVarParamsCompiler*>(ground.transformers[0].get()));
    EXPECT_TRUE(dynamic_cast<model::EmptyConditionsCompiler*>(ground.transformers[1].get()));
    EXPECT_TRUE(dynamic_cast<model::PartialOrderCompiler*>(ground.transformers[2].get()));
    // Construction alone narrows nothing: all four actions of kLamp are still there, as the cut
    // comes with initialize_heuristic.
    EXPECT_EQ(ground.actions.size(), 4u);

    FtpPlanner lifted(env, read(example("match_and_fuse.anml")), nullptr);
    // One step more than for kLamp, whose actions have no parameters: the grounder takes the
    // second place, right after the free variable compiler.
    ASSERT_EQ(lifted.transformers.size(), 4u);
    EXPECT_TRUE(dynamic_cast<model::Grounder*>(lifted.transformers[1].get()));

    // A metric is dropped before the compilers, which would refuse it, and
    // increase effects become assignments.
    FtpPlanner counted(env,
                       read("fluent integer[0, 5] n := 0;\n"
                            "action inc() { duration := 1; [end] n :+= 1; };\n"
                            "goal [end] n == 1;\n"
                            "::(\"metric\", \"minimize-makespan\");\n"),
                       nullptr);
    // inc has no parameters, so the fourth step is not the grounder but the compiler for the
    // increase effect, which sits in the same second place.
    ASSERT_EQ(counted.transformers.size(), 4u);
    EXPECT_TRUE(counted.problem->metrics.empty());
    EXPECT_TRUE(dynamic_cast<planning::NumericEffectsCompiler*>(counted.transformers[1].get()));
}

TEST_F(TpPlannerTest, RefusesWhatTheSearchCannotHandle) {
    auto nested = read("type Lamp with { fluent boolean on; };\ninstance Lamp l;\n[start] l.on := false;\ngoal [end] l.on;\n");
    auto custom = [](const SearchState*, const FluentIndex&) { return 0.0; };
    // The constructor itself must throw. The same problem passes below with a null heuristic, so
    // it is the pair of nested fluents and custom heuristic that is refused, not the nesting.
    EXPECT_EQ(error_text([&] { FtpPlanner p(env, nested, custom); }),
              "InternalError: Custom heuristic is not supported in non-flat problems!");
    EXPECT_EQ(error_text([&] { FtpPlanner p(env, nested, nullptr); }), "no error");
    EXPECT_EQ(error_text([&] {
                  FtpPlanner p(env, read("fluent boolean p := false;\nprocess grow() { [start] p := true; };\n"), nullptr);
              }),
              "InternalError: Processes are not supported!");
}

TEST_F(TpPlannerTest, BuildsTheHeuristicsInAFixedOrder) {
    auto problem = read(kLamp);
    auto custom = [](const SearchState*, const FluentIndex&) { return 0.0; };
    struct Case {
        std::vector<std::string> names;
        bool with_custom;
        std::vector<std::string> kinds;
    };
    // The expected kinds follow the planner's order, not that of the option: hmax before hadd
    // comes out as hadd, hmax. A name given twice counts once, rlvalue adds no entry at all, and a
    // custom heuristic comes first although no option names it.
    const Case cases[] = {
        {{"hmax", "hadd"}, false, {"hadd", "hmax"}},
        {{"hadd", "hadd"}, false, {"hadd"}},
        {{"blind"}, false, {"blind"}},
        {{"rlvalue"}, false, {}},
        {{"hlandmarks", "hff", "hsize", "blind"}, true, {"custom", "blind", "hsize", "hff", "hlandmarks"}},
    };
    for (const Case& c : cases) {
        heuristics(c.names);
        FtpPlanner p(env, problem, c.with_custom ? tp::CustomHeuristic(custom) : nullptr);
        p.initialize_heuristic();
        std::vector<std::string> kinds;
        for (const auto& h : p.heuristics) {
            Heuristic* raw = h.get();
            // The blind heuristic is stored as a null pointer. It needs a branch of its own, as a
            // null matches no cast and would drop out of kinds. The casts also succeed for a base
            // class of the object, so the first branch that matches gives the name.
            if (raw == nullptr) kinds.push_back("blind");
            else if (dynamic_cast<HCustom*>(raw)) kinds.push_back("custom");
            else if (dynamic_cast<tp::HSize*>(raw)) kinds.push_back("hsize");
            else if (dynamic_cast<tp::HFF*>(raw)) kinds.push_back("hff");
            else if (dynamic_cast<tp::HAdd*>(raw)) kinds.push_back("hadd");
            else if (dynamic_cast<tp::HLandmarks*>(raw)) kinds.push_back("hlandmarks");
            else if (dynamic_cast<tp::HMax*>(raw)) kinds.push_back("hmax");
        }
        EXPECT_EQ(kinds, c.kinds) << c.names.front();
    }
}

TEST_F(TpPlannerTest, OpensOnlyActionsThatLeadTowardsTheGoal) {
    auto problem = read(kLamp);
    auto names = [](const FtpPlanner& p) {
        std::vector<std::string> out;
        for (const auto& a : p.actions) out.push_back(a->name());
        return out;
    };
    heuristics({"hadd"});
    FtpPlanner additive(env, problem, nullptr);
    additive.initialize_heuristic();
    // idle leads nowhere, loop can never start.
    EXPECT_EQ(names(additive), (std::vector<std::string>{"lamp", "work"}));
    // The max heuristic narrows nothing.
    heuristics({"hmax"});
    // Built from the same problem as the planner above. Four actions here also show that narrowing
    // changed that planner's own list and not the shared problem.
    FtpPlanner max(env, problem, nullptr);
    max.initialize_heuristic();
    EXPECT_EQ(names(max).size(), 4u);
}

TEST_F(TpPlannerTest, BuildsNoLandmarksWithoutAnInitialState) {
    heuristics({"hlandmarks", "hsize"});
    // "[0] p" is a condition and assigns nothing, so p has no start value and no action could give
    // it one. Of the two heuristics asked for only hsize is set up, and solve returns no plan
    // instead of failing.
    FtpPlanner p(env, read("fluent boolean p := false;\n[0] p;\ngoal [end] p;\n"), nullptr);
    p.initialize_heuristic();
    ASSERT_EQ(p.heuristics.size(), 1u);
    EXPECT_TRUE(dynamic_cast<tp::HSize*>(p.heuristics[0].get()));
    EXPECT_FALSE(p.solve());
}

TEST_F(TpPlannerTest, WeighsHeuristicValuesAgainstThePathCost) {
    double value = 4;
    // Captured by reference, so each case below changes what the one planner's heuristic returns
    // without building the planner again.
    auto custom = [&value](const SearchState*, const FluentIndex&) { return value; };
    heuristics({"blind"});
    FtpPlanner p(env, read(kLamp), custom);
    p.initialize_heuristic();
    struct Case {
        double weight, h, f0;
        bool alive;
    };
    // With g = 2 the expected f is (1 - weight) * g + weight * h: 0.5 * 2 + 0.5 * 4 = 3, then 4 at
    // weight 1 and 2 at weight 0. An h of -1 marks a dead end; its f0 is never compared.
    const Case cases[] = {{0.5, 4, 3, true}, {1, 4, 4, true}, {0, 4, 2, true}, {0.5, -1, 0, false}};
    for (const Case& c : cases) {
        // Set after the planner was built and still expected to count, so the weight must not be
        // fixed at construction.
        env.configuration.set_value("weight", c.weight);
        value = c.h;
        auto* s = p.initial_state<double>();
        s->set_g(2);
        const bool alive = p.set_heuristics(s);
        EXPECT_EQ(alive, c.alive);
        if (!alive) continue;
        EXPECT_EQ(s->f(0), c.f0) << c.weight;
        // Index 1 because the custom heuristic comes first. The value is g at every weight:
        // weighing an h of 0 would give 0 at weight 1, not 2.
        EXPECT_EQ(s->f(1), 2);  // blind: g
        delete s;
    }
    // Without heuristics f[0] is g.
    heuristics({});
    FtpPlanner plain(env, read(kLamp), nullptr);
    plain.initialize_heuristic();
    auto* s = plain.initial_state<double>();
    s->set_g(7);
    EXPECT_TRUE(plain.set_heuristics(s));
    // The weight is still 0.5 from the last case, so 7 shows that g is not scaled here.
    EXPECT_EQ(s->f(0), 7);
    delete s;
}

TEST_F(TpPlannerTest, RefusesAWeightOutsideZeroToOne) {
    // A NaN would leave the open lists without an order.
    struct Case {
        double weight;
        std::string error;
    };
    // Both bounds are allowed. NaN needs its own case because every ordered comparison with it is
    // false, so a check for "below 0 or above 1" would let it through.
    const Case cases[] = {
        {std::nan(""), "InvalidParameterError: The option \"weight\" must be within [0, 1], found: nan"},
        {-0.5, "InvalidParameterError: The option \"weight\" must be within [0, 1], found: -0.5"},
        {1.5, "InvalidParameterError: The option \"weight\" must be within [0, 1], found: 1.5"},
        {0, "no error"},
        {1, "no error"},
    };
    heuristics({"hadd"});
    auto problem = read(kLamp);
    for (const Case& c : cases) {
        env.configuration.set_value("weight", c.weight);
        EXPECT_EQ(error_text([&] { FtpPlanner(env, problem, nullptr).solve(); }), c.error) << c.weight;
    }
}

TEST_F(TpPlannerTest, RefusesAPlanEpsilonOfZeroOrLess) {
    // The option is given as text and may be a fraction; the message must repeat it as written.
    // Here construction alone has to throw, without a call to solve.
    for (const char* epsilon : {"0", "-1/100"}) {
        env.configuration.set_value("plan-epsilon", std::string(epsilon));
        EXPECT_EQ(error_text([&] { FtpPlanner p(env, read(kLamp), nullptr); }),
                  std::string("InvalidParameterError: The option \"plan-epsilon\" must be positive, found: ") +
                      epsilon);
    }
}

TEST_F(TpPlannerTest, FreesTheInitialStateWhenItsHeuristicsFail) {
    // A leak of the initial state shows under the leak sanitizer.
    const std::string counter =
        "fluent integer[0, 10] pos;\n"
        "action step() { duration := 1; [end] pos :+= 1; };\n"
        "goal [end] pos == 2;\n";
    // pos has no value, which no heuristic reads as an error: the counter
    // has no plan.
    heuristics({"hmax"});
    // Two checks in one: the inner one wants no plan, the outer one no exception.
    EXPECT_EQ(error_text([&] { EXPECT_FALSE(FtpPlanner(env, read(counter), nullptr).solve()); }), "no error");

    heuristics({"blind"});
    // The return type is spelled out because the body only throws; without it the lambda would
    // return void and not fit the heuristic's signature.
    auto throwing = [](const SearchState*, const FluentIndex&) -> double { throw std::runtime_error("refused"); };
    EXPECT_EQ(error_text([&] { FtpPlanner(env, read(kLamp), throwing).solve(); }), "refused");
    // The lamp problem has a plan, but a negative value for the initial state ends the search
    // before any action is opened.
    auto dead_end = [](const SearchState*, const FluentIndex&) { return -1.0; };
    EXPECT_FALSE(FtpPlanner(env, read(kLamp), dead_end).solve());
}

TEST_F(TpPlannerTest, SearchesAgainWithoutWeakEqualityWhenItFindsNothing) {
    // q starts false and no action assigns it, so a can never start and the search runs dry.
    const std::string none = "fluent boolean p := false;\nfluent boolean q := false;\n"
                             "action a() { duration := 1; [start] q; [end] p := true; };\ngoal [end] p;\n";
    // Each search logs this line once, so the count tells how many searches ran. The comparison
    // adds 0 or 1 per line.
    auto starts = [](const InfoRecords& log) {
        int n = 0;
        for (const auto& line : log.lines()) n += line == "Start FTP";
        return n;
    };
    {
        // Each block has its own log, made before solve, so the counts of one case do not run into
        // the next.
        InfoRecords log;
        env.configuration.set_value("weak-equality", true);
        EXPECT_FALSE(solve(none));
        EXPECT_EQ(starts(log), 2);
        EXPECT_NE(std::find(log.lines().begin(), log.lines().end(),
                            "Weak Equality detected unsolvability. Resorting to tree-search!"),
                  log.lines().end());
    }
    {
        InfoRecords log;
        // Weak equality is still on from the block above, but a plan found by the first search
        // leaves no reason for a second.
        EXPECT_TRUE(solve("fluent boolean p := false;\naction a() { duration := 1; [end] p := true; };\ngoal [end] p;\n"));
        EXPECT_EQ(starts(log), 1);
    }
    {
        InfoRecords log;
        env.configuration.set_value("weak-equality", false);
        EXPECT_FALSE(solve(none));
        // With weak equality off from the start the first failure is final.
        EXPECT_EQ(starts(log), 1);
    }
}

}  // namespace
}  // namespace ruvel::testing
