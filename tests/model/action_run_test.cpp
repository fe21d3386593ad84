// Where an action's statements fall in its run and which durations that
// leaves it: the reasons an action never runs, read from its statements and
// duration constraints.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;

std::string reason_of(Environment& env, const std::string& action_body) {
    auto problem = parse_anml(env, "fluent boolean p := false;\nfluent integer[0, 5] n := 0;\naction a() { " +
                                       action_body + " };\n");
    return model::never_runs_reason(env, *problem->actions.at("a"));
}

TEST(ActionRunTest, NamesTheStatementThatLeavesEveryDurationOutside) {
    struct Case {
        const char* body;
        const char* reason;  // "" when the action may run
    };
    const Case cases[] = {
        {"duration := 2; [end - 3] p := true;", "[(end - 3)] (p := true) falls before its start"},
        {"duration := 3; [end - 3] p := true;", ""},
        {"duration := 2; [start + 5] p;", "[(start + 5)] p falls after its end"},
        {"duration := 2; [start - 1] p := true;", "[(start - 1)] (p := true) falls before its start"},
        {"duration := 2; [start + 1, end + 1] p;", "[(start + 1), (end + 1)] p falls after its end"},
        {"duration := 2; [all] p; [end] p := true;", ""},
        // A number is a time from the start.
        {"duration := 2; [3] p := true;", "[3] (p := true) falls after its end"},
        // A range keeps the durations that hold the statements.
        {"duration >= 1; duration <= 4; [end - 3] p := true;", ""},
        {"duration >= 1; duration <= 2; [end - 3] p := true;", "[(end - 3)] (p := true) falls before its start"},
        {"duration >= 1; duration < 3; [end - 3] p := true;", "[(end - 3)] (p := true) falls before its start"},
        {"duration > 3; [end - 3] p := true;", ""},
        {"[start + 1] p := true;", ""},
        // Constraints that allow no duration are asked first, whatever the
        // statements break.
        {"duration := 1; duration := 2; [end - 3] p := true;", "no duration meets its duration constraints"},
        {"duration := -2; [end] n := 1; [end] n := 2;", "no duration meets its duration constraints"},
        {"duration := -1; [end] p := true;", "no duration meets its duration constraints"},
        {"duration < 0;", "no duration meets its duration constraints"},
        {"duration > 2; duration <= 2;", "no duration meets its duration constraints"},
        // Writes of one fluent at one instant.
        {"duration := 1; [end] n := 1; [end] n := 2;", "[end] (n := 1) and [end] (n := 2) happen at the same time"},
        {"duration := 1; n := 1; [start] n := 2;", "(n := 1) and [start] (n := 2) happen at the same time"},
        {"duration := 1; [end] n :+= 1; [end] n :+= 2;",
         "[end] (n :+= 1) and [end] (n :+= 2) happen at the same time"},
        {"duration := 2; [start + 1] n := 1; [end - 1] n := 2;",
         "at duration 2, [(start + 1)] (n := 1) and [(end - 1)] (n := 2) happen at the same time"},
        // Named in the order of the action's statements.
        {"duration := 2; [end - 1] n := 2; [start + 1] n := 1;",
         "at duration 2, [(end - 1)] (n := 2) and [(start + 1)] (n := 1) happen at the same time"},
        {"duration >= 1; duration <= 3; [start + 1] n := 1; [end - 1] n := 2;", ""},
        {"duration := 1; [end] n := 1; [end] p := true;", ""},
        // An uncertain duration never runs when none of its values does, or
        // when two writes meet at one of them.
        {"duration :in [1, 2]; [end - 3] p := true;", "[(end - 3)] (p := true) falls before its start"},
        {"duration :in [2, 4]; [start + 1] p := true; [end - 1] p;", ""},
        {"duration :in [2, 4]; [start + 2] n := 1; [end] n := 2;",
         "at duration 2, [(start + 2)] (n := 1) and [end] (n := 2) happen at the same time"},
        {"duration :in [1, 3]; [start + 1] n := 1; [end - 1] n := 2;",
         "at duration 2, [(start + 1)] (n := 1) and [(end - 1)] (n := 2) happen at the same time"},
        {"duration :in [2, 3]; [start + 2] n := 1; [end - 2] n := 2;", ""},
        // A time written as a chain is the time it folds to.
        {"duration := 5; [end - 2 - 1] p := true;", ""},
        {"duration := 2; [end - 2 - 1] p := true;", "[(end - 3)] (p := true) falls before its start"},
        {"duration := 2; [start + 1 - 2] p := true;", "[(start - 1)] (p := true) falls before its start"},
        {"duration := 2; [start + 1 + 1 + 1] p;", "[(start + 3)] p falls after its end"},
    };
    for (const Case& c : cases) {
        Environment env;
        EXPECT_EQ(reason_of(env, c.body), c.reason) << c.body;
    }
}

// A statement that the shortest duration leaves outside the run, while a
// longer one keeps it inside, cannot be read for every duration: refused.
TEST(ActionRunTest, RefusesAnUncertainDurationWhoseShortestValuePutsAStatementOutsideTheRun) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"duration :in [1, 4]; [end - 3] p := true;",
         "Action a cannot run for every duration it may take: at duration 1, [(end - 3)] (p := true) falls before "
         "its start"},
        {"duration :in [1, 2]; [start + 2] p := true;",
         "Action a cannot run for every duration it may take: at duration 1, [(start + 2)] (p := true) falls after "
         "its end"},
        {"duration :in [2, 4]; [start + 3] p;",
         "Action a cannot run for every duration it may take: at duration 2, [(start + 3)] p falls after its end"},
    };
    for (const Case& c : cases) {
        Environment env;
        try {
            reason_of(env, c.body);
            ADD_FAILURE() << "no refusal: " << c.body;
        } catch (const InternalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Given the problem, a write under a forall is each write it stands for,
// named by the quantified statement as written; without it, only the
// statement's own time counts.
TEST(ActionRunTest, WritesUnderAForallAreTheWritesTheyStandFor) {
    struct Case {
        const char* body;
        const char* reason;  // with the problem; "" when the action may run
    };
    const Case cases[] = {
        {"duration := 1; [end] forall(L y) { r(y) := true; }; [end] r(l1) := false;",
         "[end] forall (L y ) {(r(y) := true);} and [end] (r(l1) := false) happen at the same time"},
        {"duration := 1; [end] forall(L y) { r(y) := true; }; [end] forall(L y) { r(y) := true; };",
         "[end] forall (L y ) {(r(y) := true);} and [end] forall (L y ) {(r(y) := true);} happen at the same time"},
        {"duration := 1; [start] forall(L x) { forall(L y) { s(x, y) := true; }; }; [start] s(l2, l1) := true;",
         "[start] forall (L x ) {forall (L y ) {(s(x, y) := true);};} and [start] (s(l2, l1) := true) happen at the "
         "same time"},
        {"duration := 2; [start + 1] forall(L y) { r(y) := true; }; [end - 1] r(l2) := false;",
         "at duration 2, [(start + 1)] forall (L y ) {(r(y) := true);} and [(end - 1)] (r(l2) := false) happen at "
         "the same time"},
        {"duration := 1; forall(L y) { [end - 2] r(y) := true; };",
         "forall (L y ) {[(end - 2)] (r(y) := true);} falls before its start"},
        {"duration := 1; [start] forall(L y) { r(y) := true; }; [end] forall(L y) { r(y) := false; };", ""},
        {"duration := 1; [end] forall(N z) { q(z) := true; }; [end] forall(N z) { q(z) := true; };", ""},
    };
    for (const Case& c : cases) {
        Environment env;
        auto problem = parse_anml(env, std::string("type L; type N; instance L l1, l2;\nfluent boolean r(L x);\n"
                                                   "fluent boolean s(L x, L y);\nfluent boolean q(N z);\n"
                                                   "action a() { ") +
                                           c.body + " };\n");
        const model::ActionImpl& a = *problem->actions.at("a");
        EXPECT_EQ(model::never_runs_reason(env, a, {}, problem.get()), c.reason) << c.body;
        EXPECT_EQ(model::never_runs_reason(env, a), "") << c.body;
    }
    // A parameter of the action meets an instance of the forall once bound.
    Environment env;
    auto problem = parse_anml(env,
                              "type L; instance L l1, l2;\nfluent boolean r(L x);\n"
                              "action a(L x) { duration := 1; [end] forall(L y) { r(y) := true; }; [end] r(x) := true; };\n");
    const model::ActionImpl& a = *problem->actions.at("a");
    EXPECT_EQ(model::never_runs_reason(env, a, {}, problem.get()), "");
    Node* l2 = env.expression_factory.make_instance_reference(problem->instance_map.at("l2"));
    EXPECT_EQ(model::never_runs_reason(env, a, {l2}, problem.get()),
              "[end] forall (L y ) {(r(y) := true);} and [end] (r(x) := true) happen at the same time");
}

// A contains window holds an instant when its upper end lies after its lower
// end, or on it when it keeps its lower end; a duration that leaves a window
// none is no duration of the action.
TEST(ActionRunTest, AContainsWindowThatHoldsNoInstantRulesItsDurationOut) {
    struct Case {
        const char* body;
        const char* reason;  // "" when the action may run
    };
    const Case cases[] = {
        {"duration := 1; (start, start] contains p;", "the window of (start, start] contains p holds no instant"},
        {"duration := 1; [start, start) contains p;", ""},
        {"duration := 1; [start + 1, end - 1] contains p;",
         "the window of [(start + 1), (end - 1)] contains p holds no instant"},
        {"duration := 2; [start + 1, end - 1] contains p;", ""},
        {"duration := 2; (start + 1, end - 1] contains p;",
         "the window of ((start + 1), (end - 1)] contains p holds no instant"},
        {"duration := 1; (start + 1, end) contains p;", "the window of ((start + 1), end) contains p holds no instant"},
        {"duration := 0; (start, end) contains p;", "the window of (all) contains p holds no instant"},
        {"duration := 0; [start, end] contains p;", ""},
        {"duration := 3; [end - 1, end - 2] contains p;",
         "the window of [(end - 1), (end - 2)] contains p holds no instant"},
        // From the end to the start: a greatest duration.
        {"duration := 1; [end - 1, start + 1] contains p;", ""},
        {"duration := 3; [end - 1, start + 1] contains p;",
         "the window of [(end - 1), (start + 1)] contains p holds no instant"},
        {"duration >= 3; [end - 1, start + 1] contains p;",
         "the window of [(end - 1), (start + 1)] contains p holds no instant"},
        // A range keeps the durations that hold the window.
        {"duration <= 3; (start, end) contains p;", ""},
        {"duration >= 1; duration <= 3/2; [start + 1, end - 1] contains p;",
         "the window of [(start + 1), (end - 1)] contains p holds no instant"},
        // The shortest duration names what it breaks first.
        {"duration <= 1; [start + 1, end - 1] contains p;", "[(start + 1), (end - 1)] contains p falls after its end"},
        {"duration >= 2; duration <= 2; (start + 1, end - 1) contains p;",
         "the window of ((start + 1), (end - 1)) contains p holds no instant"},
        // A plain condition over no instant reads nothing.
        {"duration := 1; [start + 1, end - 1] p;", ""},
        // A point window holds its instant.
        {"duration := 1; [end] contains p;", ""},
    };
    for (const Case& c : cases) {
        Environment env;
        EXPECT_EQ(reason_of(env, c.body), c.reason) << c.body;
    }
}

// The durations the windows leave, for the planners that choose one.
TEST(ActionRunTest, ReadsTheDurationsItsWindowsLeave) {
    struct Case {
        const char* body;
        rational least;
        bool excluded;
        const char* longest;  // "" for none, "<2" for a strict bound
        bool never;
    };
    const Case cases[] = {
        {"[all] contains p;", rational(0), false, "", false},
        {"(all) contains p;", rational(0), true, "", false},
        {"[start + 1, end - 1] contains p; [start + 1] p;", rational(2), false, "", false},
        {"(start + 1, end - 1] contains p;", rational(2), true, "", false},
        // A statement that needs more than the window's least duration.
        {"(start, end) contains p; [start + 1] p;", rational(1), false, "", false},
        {"[end - 1, start + 1] contains p;", rational(1), false, "2", false},
        {"(end - 1, start + 1] contains p;", rational(1), false, "<2", false},
        {"[end - 1, start] contains p;", rational(1), false, "1", false},
        {"(end - 1, start] contains p;", rational(1), false, "<1", true},
        {"(start, start] contains p;", rational(0), false, "", true},
    };
    for (const Case& c : cases) {
        Environment env;
        auto problem = parse_anml(env, std::string("fluent boolean p := false;\naction a() { ") + c.body + " };\n");
        model::ActionRun run(env, *problem->actions.at("a"));
        EXPECT_EQ(run.least_duration(), c.least) << c.body;
        EXPECT_EQ(run.least_excluded(), c.excluded) << c.body;
        std::string longest;
        if (const auto& most = run.longest_duration()) longest = (most->strict ? "<" : "") + most->value.str();
        EXPECT_EQ(longest, c.longest) << c.body;
        EXPECT_EQ(run.never_runs(), c.never) << c.body;
    }
}

}  // namespace
}  // namespace ruvel
