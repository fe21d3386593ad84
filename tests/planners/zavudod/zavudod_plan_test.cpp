// Partial-order plans of the simple planner: one step per action of the path
// with its duration, and the precedences of writes and reads.
#include "planners/zavudod/zavudod_fixture.h"

#include "model/expression_evaluator.h"
#include "model/model_factory.h"

namespace ruvel::testing {
namespace {

// Builds partial-order plans from action paths the tests choose themselves, so the steps and
// precedences under test do not depend on what a search would find. A path is replayed state by
// state through the planner's `apply`, and `build_plan` then gets just the last state. The planner
// and the states stay in the fixture after `plan_of` returns, because later checks look up
// fluents, extend the path by hand or compare post-conditions with them. The table of durations at
// the end runs the whole `solve` instead, each case in an environment of its own.
class PlanTest : public ZavudodTest {
protected:
    // The plan build_plan makes for the path that applies the named actions
    // in order from the initial state. A name stands for the first action
    // that applies among those whose name starts with it (the compilers may
    // have split an action into several).
    std::shared_ptr<POTPlan> plan_of(const std::string& text, const std::vector<std::string>& path) {
        p = planner(text);
        states.clear();
        states.push_back(p->initial_state());
        for (const auto& name : path) {
            std::unique_ptr<zavudod::SearchState> next;
            for (auto& a : p->actions) {
                // The test on `next` skips the remaining actions once one has applied.
                // `rfind(name, 0)` matches at position 0 alone, so "write_g" does not pick up
                // "read_f1_write_g".
                if (next || a.action()->name().rfind(name, 0) != 0) continue;
                ExpressionEvaluator evaluator(env, p->interpretation, *states.back());
                // A null result means this action does not apply here, and the loop goes on to the
                // next one with the same prefix.
                next = p->apply(a, states.back().get(), evaluator);
            }
            if (!next) throw std::runtime_error(name + " does not apply");
            // The vector holds pointers, so the parent state handed to `apply` keeps its address
            // when the vector grows.
            states.push_back(std::move(next));
        }
        return p->build_plan(*states.back());
    }
    // The plan's precedences as "before < after", sorted.
    static std::vector<std::string> precedences(const POTPlan& plan) { return describe(plan).precedences; }

    std::unique_ptr<Planner> p;
    // One state more than the path has actions: `states[0]` is the initial state and `states[i]`
    // the one after the i-th action.
    std::vector<std::unique_ptr<zavudod::SearchState>> states;
};

// `f` has two references so that the tests can tell a clash on the same reference from one on the
// same fluent with other arguments. No goal is given here; the test that searches adds its own.
const char* const kFluents = R"(
type T; instance T t1, t2;
fluent boolean f(T x);
fluent boolean g := false;
fluent boolean h := false;
fluent integer[0, 10] d := 3;
[start] f(t1) := true;
[start] f(t2) := false;
)";

TEST_F(PlanTest, PrecedencesFollowWritesAndReads) {
    // `write_f1` sets `f(t1)` to the value it already has, and is still expected to be ordered as
    // a writer. `read_g_write_h` needs `g`, which is false at the start, so a path must write `g`
    // first.
    const std::string actions = R"(
action write_f1() { duration := 1; [start] f(t1) := true; };
action write_f2() { duration := 1; [start] f(t2) := true; };
action write_g() { duration := 1; [start] g := true; };
action write_h() { duration := 1; [start] h := true; };
action read_f1_write_g() { duration := 1; [start] f(t1); [start] g := true; };
action read_f1_write_h() { duration := 1; [start] f(t1); [start] h := true; };
action read_g_write_h() { duration := 1; [start] g; [start] h := true; };
action set_d() { duration := 1; [start] d := 5; };
action last_d() { duration := d; [start] h := true; };
action long_read_f1() { duration := 10; [all] f(t1); [end] h := true; };
action clear_f1() { duration := 1; [start] f(t1) := false; };
)";
    const std::string text = std::string(kFluents) + actions;
    struct Case {
        const char* name;
        std::vector<std::string> path;
        std::vector<std::string> precedences;
    };
    // The expected precedences are listed in sorted order, as `precedences` returns them. In
    // "latest writer only", `write_g` and `read_g_write_h` get no direct precedence:
    // `read_f1_write_g` wrote `g` in between and already stands after the one and before the
    // other.
    const std::vector<Case> cases = {
        {"independent writes", {"write_g", "write_h"}, {}},
        {"write after write of one fluent, other arguments",
         {"write_f1", "write_f2"},
         {"write_f1() < write_f2()"}},
        {"read after write", {"write_g", "read_g_write_h"}, {"write_g() < read_g_write_h()"}},
        {"write after read of the same reference",
         {"read_f1_write_g", "write_f1"},
         {"read_f1_write_g() < write_f1()"}},
        {"write after read of another reference", {"read_f1_write_g", "write_f2"}, {}},
        {"latest writer only",
         {"write_g", "read_f1_write_g", "read_g_write_h"},
         {"read_f1_write_g() < read_g_write_h()", "write_g() < read_f1_write_g()"}},
        {"readers since the latest writer",
         {"read_f1_write_g", "read_f1_write_h", "write_f1"},
         {"read_f1_write_g() < write_f1()", "read_f1_write_h() < write_f1()"}},
        {"duration read from a fluent", {"set_d", "last_d"}, {"set_d() < last_d()"}},
        // A writer of f(t2) between the reader and the writer of f(t1) does
        // not order them.
        {"write after read across a write of another reference",
         {"long_read_f1", "write_f2", "clear_f1"},
         {"long_read_f1() < clear_f1()", "write_f2() < clear_f1()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_of(text, c.path);
        EXPECT_EQ(precedences(*plan), c.precedences);
        // Every schedule of the plan runs the path's steps validly.
        EXPECT_EQ(plan_fault(env, p->problem, plan), "");
    }
}

// The compilers turn fluents read by effect values into parameters; an
// action made directly keeps h := g, and g counts as read.
TEST_F(PlanTest, ValueOfAnEffectCountsAsRead) {
    // Called for what it leaves in `p` and `states`; the plan itself is dropped.
    plan_of(std::string(kFluents) + "action write_g() { duration := 1; [start] g := true; };\n", {"write_g"});
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* g = ef.make_fluent_reference(p->problem->fluents.at("g"), {});
    Node* h = ef.make_fluent_reference(p->problem->fluents.at("h"), {});
    ClassicalAction h_from_g(p->problem, env.model_factory->make_action(
                                             "h_from_g", {}, false, {},
                                             {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1)),
                                              ef.make_temporal_expression(start, ef.make_assign(h, g))},
                                             {}));
    ExpressionEvaluator evaluator(env, p->interpretation, *states.back());
    // The parent is read before the new state is appended, so it is the state after `write_g`. A
    // null result would be appended too, hence the assertion before `build_plan` dereferences it.
    states.push_back(p->apply(h_from_g, states.back().get(), evaluator));
    ASSERT_NE(states.back(), nullptr);
    EXPECT_EQ(precedences(*p->build_plan(*states.back())), (std::vector<std::string>{"write_g() < h_from_g()"}));
}

TEST_F(PlanTest, StepsAreNumberedInPathOrderWithTheirStatesAsPostConditions) {
    auto plan = plan_of(std::string(kFluents) + R"(
action write_g() { duration := 2; [start] g := true; };
action write_h() { duration := 1.5; [start] h := true; };
)", {"write_g", "write_h"});
    ASSERT_EQ(plan->size(), 2u);
    std::map<unsigned long, POTPlan::StepPtr> by_id;
    for (const auto& step : plan->steps()) by_id[step->id] = step;
    // Two steps with the same id would collapse into one map entry and show up here.
    ASSERT_EQ(by_id.size(), 2u);
    EXPECT_EQ(step_text(*by_id.at(1)), "write_g()");
    EXPECT_EQ(step_text(*by_id.at(2)), "write_h()");
    EXPECT_EQ(by_id.at(1)->duration, rational(2));
    EXPECT_EQ(by_id.at(2)->duration, rational(integer(3), integer(2)));
    EXPECT_EQ(by_id.at(1)->delay, rational(0));
    EXPECT_TRUE(by_id.at(1)->parameters.empty());
    EXPECT_EQ(by_id.at(1)->instance, nullptr);
    for (unsigned long id : {1ul, 2ul}) {
        // Step 1 is compared with `states[1]`, the state after `write_g`, rendered with number 0;
        // step 2 with `states[2]` and number 1.
        EXPECT_EQ(by_id.at(id)->post_condition,
                  states[id]->as_expression(p->interpretation, ef, integer(static_cast<int>(id - 1))));
    }
}

// Without actions the last state is the initial one, and the result is a plan with no steps, not
// null.
TEST_F(PlanTest, EmptyPathGivesAnEmptyPlan) { EXPECT_EQ(plan_of(kFluents, {})->size(), 0u); }

TEST_F(PlanTest, DurationsAreConstantsOrEvaluatedAssignments) {
    struct Case {
        const char* name;
        std::string duration;
        std::string result;
    };
    // An equality gives the duration when its other side is a constant, but not when it is a
    // fluent: `duration == d` fails just like no duration at all.
    const std::vector<Case> cases = {
        {"assigned integer", "duration := 5;", "5"},
        {"assigned rational", "duration := 2.5;", "5/2"},
        {"constant equality", "duration == 5;", "5"},
        {"assigned fluent, read before the step", "duration := d;", "3"},
        {"equality with a fluent", "duration == d;", "InternalError: Actions duration not specified! (in action go)"},
        {"no duration", "", "InternalError: Actions duration not specified! (in action go)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment own;
        std::string result = error_text([&] {
            own.configuration.set_value("zavudod-heuristic", std::string("blind"));
            // The action overwrites `d` with 7 at its own start, so a result of 3 shows that the
            // duration was read from the state before the step.
            auto problem = parse_anml(own, std::string(kFluents) + "action go() { " + c.duration +
                                               " [start] d := 7; [start] g := true; };\ngoal [end] g;\n");
            auto plan = checked(own, problem, Planner(own, problem, 0, {}).solve());
            if (!plan || plan->size() != 1) throw std::runtime_error("unexpected plan");
            std::ostringstream out;
            out << (*plan->steps().begin())->duration;
            // The duration leaves the lambda as an exception text, so that results and planner
            // errors both reach the comparison through `error_text`.
            throw std::runtime_error(out.str());
        });
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace
}  // namespace ruvel::testing
