// The relaxed heuristics read temporal states: an idle action rests at its
// first stage, a running one stands at the stage its pending events give.
// Also the size heuristic and the dropping of actions a static fact rules out.
#include <gtest/gtest.h>

#include "compilers/grounder.h"
#include "core/free_vars.h"
#include "planners/tp/ftp_fixture.h"
#include "planners/tp/hsize.h"
#include "planners/tp/static_facts_compiler.h"
#include "planners/tp/temporal_heuristics.h"

namespace ruvel::testing {
namespace {

using tp::ftp::FtpPlanner;
template <typename T>
using FtpState = tp::ftp::SearchState<T>;

const char* const kOneAction =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "action a() { duration := 2; [start] p := true; [end] q := true; };\n"
    "goal [end] q;\n";

class TemporalHeuristics : public FtpTest {
protected:
    // The states along the one plan of kOneAction: initial, a opened, its
    // start effect applied, its end effect applied (the goal group left).
    std::vector<std::unique_ptr<FtpState<double>>> walk(FtpPlanner& p) {
        model::ExpressionFreeVars fv(env);
        std::vector<std::unique_ptr<FtpState<double>>> states;
        states.emplace_back(p.initial_state<double>());
        states.emplace_back(p.get_new_state(states.back().get(), p.problem->actions.at("a"), fv, false));
        for (int i = 0; i < 2; ++i)
            states.emplace_back(p.get_new_state(states.back().get(), states.back()->todo_groups.back().front(), fv, false));
        return states;
    }
    std::vector<double> values(const std::vector<std::string>& heuristic) {
        env.configuration.set_value("ftp-heuristic", heuristic);
        FtpPlanner p(env, read(kOneAction), nullptr);
        p.initialize_heuristic();
        std::vector<double> out;
        for (const auto& s : walk(p)) out.push_back((*p.heuristics.at(0))(*s));
        return out;
    }
};

TEST_F(TemporalHeuristics, ReadTheStageOfEveryRunningAction) {
    // hadd counts the rest of a's chain once per goal atom it serves; FF
    // counts each relaxed part once.
    EXPECT_EQ(values({"hadd"}), (std::vector<double>{3, 5, 3, 0}));
    EXPECT_EQ(values({"hff"}), (std::vector<double>{3, 2, 1, 0}));
    EXPECT_EQ(values({"hmax"}), (std::vector<double>{3, 2, 1, 0}));
    EXPECT_EQ(values({"hsize"}), (std::vector<double>{1, 2, 2, 1}));
}

TEST_F(TemporalHeuristics, DeclareADeadEndWhenTheGoalIsOutOfReach) {
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd", "hff", "hmax"});
    FtpPlanner p(env, read("fluent boolean q := false;\nfluent boolean r := false;\n"
                           "action a() { duration := 2; [start] r; [end] q := true; };\n"
                           "action b() { duration := 2; [start] r; [end] r := true; };\ngoal [end] q;\n"),
                 nullptr);
    p.initialize_heuristic();
    std::unique_ptr<FtpState<double>> s(p.initial_state<double>());
    for (const auto& h : p.heuristics) EXPECT_EQ((*h)(*s), -1);
}

// The heuristics that narrow the openable actions keep those whose effects
// feed the value of a relevant effect or a relevant duration.
TEST_F(TemporalHeuristics, KeepActionsFeedingAnEffectValueOrADuration) {
    const std::string copy =
        "fluent integer[0, 10] x := 0;\n"
        "fluent integer[0, 10] y := 0;\n"
        "action copy() { duration := 1; [end] x := y; };\n"
        "action set_y() { duration := 1; [end] y := 5; };\n"
        "goal [end] x == 5;\n";
    // job fits the window [2, 7] only once shorten has cut its length.
    const std::string shorten =
        "fluent integer[0, 10] len := 6;\n"
        "fluent boolean open := false;\n"
        "fluent boolean done := false;\n"
        "fluent boolean shortened := false;\n"
        "[2] open := true;\n"
        "[7] open := false;\n"
        "action shorten() { duration := 1; [start] not shortened; [end] len := 3; [end] shortened := true; };\n"
        "action job() { duration := len; [all] open; [end] done := true; };\n"
        "goal [end] done;\n";
    const std::vector<std::vector<std::string>> heuristics = {
        {"hadd"}, {"hff"}, {"hadd", "hmax"}, {"hff", "hlandmarks"}, {"hadd", "hff", "hsize"}};
    for (const auto& names : heuristics) {
        SCOPED_TRACE(names.front() + " of " + std::to_string(names.size()));
        env.configuration.set_value("ftp-heuristic", names);
        auto plan = solve(copy);
        ASSERT_TRUE(plan);
        EXPECT_NE(text(plan).find("set_y()"), std::string::npos) << text(plan);
        plan = solve(shorten);
        ASSERT_TRUE(plan);
        EXPECT_NE(text(plan).find("shorten() [1]"), std::string::npos) << text(plan);
        EXPECT_NE(text(plan).find("job() [3]"), std::string::npos) << text(plan);
    }
}

// A simulated effect may read any value of the state, so once it matters
// every action that changes a value stays openable.
TEST_F(TemporalHeuristics, KeepEveryActionARelevantSimulatedEffectMayRead) {
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"});
    auto problem = read(
        "fluent integer[0, 10] x := 0;\n"
        "fluent integer[0, 10] y := 0;\n"
        "action copy() { duration := 1; };\n"
        "action set_y() { duration := 1; [end] y := 5; };\n"
        "goal [end] x == 5;\n");
    model::ExpressionFactory& f = env.expression_factory;
    auto copied = std::make_shared<model::SimulatedEffectImpl>();
    copied->timing = f.make_point_interval(f.make_end_anchor());
    copied->fluents = {f.make_fluent_reference(problem->fluents.at("x"), {})};
    Node* y = f.make_fluent_reference(problem->fluents.at("y"), {});
    copied->function = [y](const ruvel::SearchState* state, const FluentIndex& index, const std::vector<Node*>&) {
        return std::vector<Node*>{state->value(index.at(y))};
    };
    problem->actions.at("copy")->add_simulated_effect(copied);
    FtpPlanner p(env, problem, nullptr);
    p.initialize_heuristic();
    std::vector<std::string> kept;
    for (const auto& action : p.actions) kept.push_back(action->name());
    EXPECT_EQ(kept, (std::vector<std::string>{"copy", "set_y"}));
    // The replay knows no simulated effects: the validator alone judges.
    auto plan = p.solve();
    ASSERT_TRUE(plan);
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(std::static_pointer_cast<TimeTriggeredPlan>(plan), &reason))
        << reason << "\n" << text(plan);
}

TEST_F(TemporalHeuristics, LandmarksOfAStateWithoutAnEvaluatedParentComeFromAnAncestor) {
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hlandmarks"});
    FtpPlanner p(env, read(kOneAction), nullptr);
    p.initialize_heuristic();
    auto states = walk(p);
    Heuristic& h = *p.heuristics.at(0);
    const double initial = h(*states[0]);
    EXPECT_GT(initial, 0);
    // states[1] and states[2] are never evaluated.
    EXPECT_LE(h(*states[3]), initial);
}

TEST_F(TemporalHeuristics, StaticFactsGoIntoTheGroundActions) {
    const std::string roads =
        "type L;\ninstance L a, b, c;\n"
        "fluent boolean road(L x, L y);\nfluent boolean blocked(L x);\nfluent boolean at(L x);\n"
        "fluent integer[0, 20] length(L x, L y);\n"
        "[start] { road(a, a) := false; road(a, b) := true; road(a, c) := false;\n"
        "          road(b, a) := false; road(b, b) := false; road(b, c) := true;\n"
        "          road(c, a) := false; road(c, b) := false; road(c, c) := true;\n"
        "          blocked(a) := false; blocked(b) := false; blocked(c) := true;\n"
        "          at(a) := true; at(b) := false; at(c) := false;\n"
        "          length(a, b) := 7; length(b, c) := 4; };\n"
        "action go(L x, L y) { duration == length(x, y); [start] at(x) and road(x, y) and not blocked(y);\n"
        "                      [start] at(x) := false; [end] at(y) := true; };\n";
    auto problem = read(roads + "goal [end] at(b);\n");
    model::Grounder grounder(problem, false, false);
    auto ground = grounder.get_result_problem();
    ASSERT_EQ(ground->actions.size(), 9u);
    // Only go(a, b) stays: the other roads are missing or blocked, and c to c
    // has no length. Its road and blockage conditions are gone, its duration
    // is the constant 7.
    tp::StaticFactsCompiler statics(ground);
    auto result = statics.get_result_problem();
    EXPECT_TRUE(statics.changed());
    ASSERT_EQ(result->actions.size(), 1u);
    std::vector<std::string> texts;
    for (Node* x : result->actions.begin()->second->expressions) texts.push_back(str(x));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "(duration == 7)"), texts.end()) << texts.front();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[start] at(a)"), texts.end()) << texts.front();

    // Nothing static in the way: the problem is kept as it is.
    tp::StaticFactsCompiler again(result);
    EXPECT_EQ(again.get_result_problem(), result);
    EXPECT_FALSE(again.changed());

    // Plans of the rewritten actions map back to the problem's actions.
    auto plan = solve(problem);
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: go(a, b) [7]\n");
}

// A condition over the run open at its ends that static facts make false
// rules the action out only when every duration it may take is above 0: at
// duration 0 the open run holds no instant and reads nothing.
TEST_F(TemporalHeuristics, StaticFactsRuleOutAnActionByItsConditionOverTheOpenRun) {
    struct Case {
        const char* duration;
        std::size_t actions_left;
    };
    const Case cases[] = {
        {"duration := 2;", 0},
        {"duration == length;", 0},
        {"duration >= 1 and duration <= 3;", 0},
        {"duration > 0 and duration <= 3;", 0},
        {"duration >= 0 and duration <= 3;", 1},
    };
    for (const Case& c : cases) {
        auto problem = read(std::string("fluent boolean open := false;\nfluent boolean done := false;\n") +
                            "constant integer length := 5;\n" +
                            "action go() { " + c.duration + " (start, end) open; [end] done := true; };\n" +
                            "goal [end] done;\n");
        model::Grounder grounder(problem, false, false);
        tp::StaticFactsCompiler statics(grounder.get_result_problem());
        EXPECT_EQ(statics.get_result_problem()->actions.size(), c.actions_left) << c.duration;
    }
}

}  // namespace
}  // namespace ruvel::testing
