// The events of the forward planner: the event record, and how the planner
// splits a problem's timed expressions and its actions into events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/model_factory.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

using tp::Event;
using tp::EventKind;

// Dereferences each event so that str picks the event's own printed form; handed the pointer, the
// template would stream the pointer instead. Order is kept, so one vector comparison checks the
// content of the events and their sequence together.
std::vector<std::string> printed(const std::vector<Event*>& events) {
    std::vector<std::string> out;
    for (const Event* e : events) out.push_back(str(*e));
    return out;
}

// Builds planners from ANML text and hand-made events from one shared environment. The tests here
// never call solve: they read the tables that the planner's constructor has already filled.
class FtpEvents : public FtpTest {
protected:
    std::unique_ptr<tp::ftp::FtpPlanner> planner(const std::string& anml) {
        return std::make_unique<tp::ftp::FtpPlanner>(env, read(anml), nullptr);
    }
    // The only action of the compiled problem, and its events.
    static std::shared_ptr<model::ActionImpl> only_action(const tp::ftp::FtpPlanner& p) {
        // A non-fatal check, because the fatal gtest form cannot be used in a function that
        // returns a value. The next line runs even after a failure, so callers must pass a problem
        // that keeps at least one action.
        EXPECT_EQ(p.problem->actions.size(), 1u);
        return p.problem->actions.begin()->second;
    }
    // Makes a fluent that belongs to no problem, for events built by hand. Repeated calls append
    // to the list, and the returned node always refers to the one just added.
    Node* boolean_fluent(const std::string& name) {
        fluents.push_back(env.model_factory->make_fluent(name, env.model_factory->make_boolean_type(), {}, {}));
        return env.expression_factory.make_fluent_reference(fluents.back(), {});
    }

    // Shares ownership of the hand-made fluents until the fixture is destroyed, so that none
    // disappears while a test still uses a node that refers to it.
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
};

TEST_F(FtpEvents, ClassifiesConditionsByTheirInterval) {
    model::ExpressionFactory& f = env.expression_factory;
    Node* p = boolean_fluent("p");
    Node* s = f.make_start_anchor();
    Node* e = f.make_end_anchor();
    struct Case {
        EventKind kind;
        Node* interval;
        bool durative, left_open, right_open;
    };
    // The interval matters only for conditions. The open interval from start to end sets all three
    // flags for a CONDITION, yet none for EFFECT, START_ACTION or END_PLAN, and a condition at a
    // single point is not durative either.
    const Case cases[] = {
        {EventKind::CONDITION, f.make_point_interval(s), false, false, false},
        {EventKind::CONDITION, f.make_closed_interval(s, e), true, false, false},
        {EventKind::CONDITION, f.make_open_interval(s, e), true, true, true},
        {EventKind::CONDITION, f.make_left_open_interval(s, e), true, true, false},
        {EventKind::CONDITION, f.make_right_open_interval(s, e), true, false, true},
        {EventKind::EFFECT, f.make_open_interval(s, e), false, false, false},
        {EventKind::START_ACTION, f.make_open_interval(s, e), false, false, false},
        {EventKind::END_PLAN, f.make_open_interval(s, e), false, false, false},
    };
    for (const Case& c : cases) {
        Event ev(c.kind, f.make_temporal_expression(c.interval, p), nullptr, nullptr, 0, false, nullptr);
        EXPECT_EQ(ev.is_durative_condition(f), c.durative) << str(ev.expression());
        EXPECT_EQ(ev.is_left_open_condition(f), c.left_open) << str(ev.expression());
        EXPECT_EQ(ev.is_right_open_condition(f), c.right_open) << str(ev.expression());
    }
}

// Each part is printed only when present: the default event shows its kind alone, and a null
// expression leaves just the kind and the action. The closed interval from start to end is
// shortened to [all].
TEST_F(FtpEvents, PrintsKindExpressionActionAndOpening) {
    model::ExpressionFactory& f = env.expression_factory;
    auto load = env.model_factory->make_action("load", {}, false, {}, {}, {});
    Node* over = f.make_temporal_expression(f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor()),
                                            boolean_fluent("p"));
    // Named rather than built in place because the closing event below takes its address. The true
    // flag adds the trailing "start"; the closing event has the same expression and action but
    // prints without it.
    Event opening(EventKind::CONDITION, over, load, nullptr, 1, true, nullptr);
    EXPECT_EQ(str(Event()), "(START_PLAN)");
    EXPECT_EQ(str(Event(EventKind::END_ACTION, nullptr, load, nullptr, 0, false, nullptr)), "(END_ACTION, load)");
    EXPECT_EQ(str(opening), "(CONDITION, [all] p, load, start)");
    EXPECT_EQ(str(Event(EventKind::CONDITION, over, load, nullptr, 2, false, &opening)), "(CONDITION, [all] p, load)");
}

TEST_F(FtpEvents, CollectsTheFluentsAnEventTouches) {
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionFreeVars fv(env);
    Node* p = boolean_fluent("p");
    Node* q = boolean_fluent("q");
    Node* r = boolean_fluent("r");
    auto simulated = std::make_shared<model::SimulatedEffectImpl>();
    simulated->timing = f.make_point_interval(f.make_start_anchor());
    // Listed twice on purpose: the collected set must hold r once.
    simulated->fluents = {r, r};
    Node* effect = f.make_temporal_expression(simulated->timing, f.make_assign(p, q));
    EXPECT_TRUE(Event().fluent(f, fv).empty());
    EXPECT_EQ(Event(EventKind::SIMULATED_EFFECT, nullptr, nullptr, simulated, 0, false, nullptr).fluent(f, fv),
              (std::set<Node*>{r}));
    // An event that carries both an expression and a simulated effect gives the union of the two:
    // p is written, q is read by the assignment, and r comes from the simulated effect.
    EXPECT_EQ(Event(EventKind::EFFECT, effect, nullptr, simulated, 0, false, nullptr).fluent(f, fv),
              (std::set<Node*>{p, q, r}));
}

TEST_F(FtpEvents, LaysTheProblemsTimedExpressionsOnTwoTimeLines) {
    // The condition over [2, 8] becomes two events, one opening at 2 and one closing at 8, with
    // the events of time 5 between them. The assignment at time 0 yields no event. The fluents are
    // declared as b, a, c so that declaration order differs from the expected positions.
    auto p = planner(
        "fluent boolean b := false;\n"
        "fluent boolean a := false;\n"
        "fluent boolean c;\n"
        "[0] c := true;\n"
        "[5] a := true;\n"
        "[5] b := true;\n"
        "[5] c;\n"
        "[2, 8] b or c;\n"
        "goal [end] a and b;");
    model::ExpressionFactory& f = env.expression_factory;
    auto position = [&](const char* name) {
        // Builds the reference anew for each lookup, so this relies on equal references leading to
        // the same entry that the planner stored.
        return p->fluent_index.at(f.make_fluent_reference(p->problem->fluents.at(name), {}));
    };
    // Positions follow the printed references; a value at time 0 is initial.
    EXPECT_EQ(position("a"), 0u);
    EXPECT_EQ(position("b"), 1u);
    EXPECT_EQ(position("c"), 2u);
    // Conditions before effects at one time; two effects at time 5 are one.
    EXPECT_EQ(printed(p->start_global_events),
              (std::vector<std::string>{"(CONDITION, [2, 8] ((b or c)), start)", "(CONDITION, [5] (c))",
                                        "(EFFECT, [5] ((a := true) and (b := true)))", "(CONDITION, [2, 8] ((b or c)))"}));
    // A condition timed before the end is refused (TpPlanner): only the
    // goals lie on the end's time line.
    EXPECT_EQ(printed(p->end_global_events), (std::vector<std::string>{"(CONDITION, [end] ((a and b)))"}));
}

// With duration 10 the inner effects fall at 2 and 9. At the start, the closed condition opens
// before the effect that falsifies q, and the left-open one opens after it. At the end, both
// intervals close before the point condition on q.
TEST_F(FtpEvents, PlacesAnActionsEventsOnItsTimeLine) {
    auto p = planner(
        "fluent boolean p := false;\n"
        "fluent boolean q := false;\n"
        "action a() {\n"
        "  duration := 10;\n"
        "  [start] p;\n"
        "  [start, end] q or p;\n"
        "  (start, end] p;\n"
        "  [end] q;\n"
        "  [start + 2] q := true;\n"
        "  [end - 1] p := false;\n"
        "  [start] q := false;\n"
        "};\n"
        "goal [end] q;");
    auto a = only_action(*p);
    // Seven statements give eight events: the two interval conditions count twice, while the point
    // condition [start] p is missing here because the START_ACTION event tests it.
    EXPECT_EQ(printed(p->action_events.at(a)),
              (std::vector<std::string>{"(CONDITION, [all] ((q or p)), a, start)", "(EFFECT, [start] ((q := false)), a)",
                                        "(CONDITION, (all] (p), a, start)", "(EFFECT, [(start + 2)] ((q := true)), a)",
                                        "(EFFECT, [(end - 1)] ((p := false)), a)", "(CONDITION, (all] (p), a)",
                                        "(CONDITION, [all] ((q or p)), a)", "(CONDITION, [end] (q), a)"}));
    // Start and end anchored offsets above zero: static bounds.
    ASSERT_EQ(p->duration_bounds.count(a), 1u);
    // A fixed duration gives equal lower and upper bounds, here 10 and 10.
    EXPECT_EQ(p->duration_bounds.at(a).first.value, rational(10));
    EXPECT_EQ(p->duration_bounds.at(a).second.value, rational(10));
    // The start tests what holds from the start, closed on the left.
    EXPECT_EQ(str(*p->action_start_end.at(a).first), "(START_ACTION, [start] ((p) and ((q or p))), a)");
}

TEST_F(FtpEvents, KeepsDurationConstraintsOfActionsWithoutInnerOffsets) {
    auto p = planner(
        "fluent boolean p := false;\n"
        "action a() { duration >= 2; [start] p := true; [end] p := false; };\n"
        "goal [end] p;");
    auto a = only_action(*p);
    // Every statement lies exactly at the start or the end, so no static bounds are stored; the
    // constraint duration >= 2 is kept as the action's single entry instead.
    EXPECT_EQ(p->duration_bounds.count(a), 0u);
    EXPECT_EQ(p->duration_constraints.at(a).size(), 1u);
    EXPECT_EQ(printed(p->action_events.at(a)),
              (std::vector<std::string>{"(EFFECT, [start] ((p := true)), a)", "(EFFECT, [end] ((p := false)), a)"}));
    // At its start the action has an effect but no condition, so there is nothing to test and the
    // expression is null.
    EXPECT_EQ(p->action_start_end.at(a).first->expression(), nullptr);
}

TEST_F(FtpEvents, GivesEverySimulatedEffectAPlace) {
    model::ExpressionFactory& f = env.expression_factory;
    auto problem = read(
        "fluent boolean p := false;\n"
        "fluent boolean q := false;\n"
        "fluent boolean r := false;\n"
        "action a() { duration := 3; [start] p := true; };\n"
        "goal [end] p;");
    auto a = problem->actions.at("a");
    // Attaches a simulated effect that writes one fluent and returns one value for it. The
    // function ignores its arguments, which lets the test call it later without a search state. It
    // holds the factory by reference, and the factory lives in the fixture's environment, which
    // outlives the planner.
    auto make = [&](Node* time, const char* fluent) {
        auto se = std::make_shared<model::SimulatedEffectImpl>();
        se->timing = f.make_point_interval(time);
        se->fluents = {f.make_fluent_reference(problem->fluents.at(fluent), {})};
        se->function = [&f](const ruvel::SearchState*, const FluentIndex&, const std::vector<Node*>&) {
            return std::vector<Node*>{f.make_boolean_constant(true)};
        };
        a->add_simulated_effect(se);
    };
    make(f.make_start_anchor(), "q");  // carried by the start effect
    make(f.make_start_anchor(), "r");  // with the other one at the same time
    make(f.make_end_anchor(), "r");    // no effect at the end: an event of its own
    // Built only after all three simulated effects are attached, since the events are laid out
    // during construction.
    tp::ftp::FtpPlanner p(env, problem, nullptr);
    const auto& events = p.action_events.at(only_action(p));
    // One ordinary effect and three simulated ones make two events: both simulated effects at the
    // start join the ordinary effect there, and the one at the end stands alone.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->kind(), EventKind::EFFECT);
    // The two at the start are one effect, computed in one state.
    auto start = events[0]->simulated_effect();
    ASSERT_NE(start, nullptr);
    // The merged list keeps the order in which the effects were added, q before r. The merged
    // function must return its values in step with it, one for each fluent, hence two below.
    EXPECT_EQ(start->fluents, (std::vector<Node*>{a->simulated_effects()[0]->fluents[0],
                                                  a->simulated_effects()[1]->fluents[0]}));
    EXPECT_EQ(start->function(nullptr, {}, {}).size(), 2u);
    EXPECT_EQ(events[1]->kind(), EventKind::SIMULATED_EFFECT);
    // With nothing to merge at the end, the event carries the very object that was added, not a
    // combined one.
    EXPECT_EQ(events[1]->simulated_effect(), a->simulated_effects()[2]);
    // Numbered in creation order: effects, conditions, simulated effects.
    EXPECT_EQ(events[0]->pos(), 1u);
    EXPECT_EQ(events[1]->pos(), 2u);

    // A simulated effect may read every fluent.
    model::ExpressionFreeVars fv(env);
    // Compares addresses: asking twice for the same event must return the same stored set, not a
    // new one.
    EXPECT_EQ(&p.get_fluents(events[0], fv), &p.get_fluents(events[0], fv));
    EXPECT_EQ(p.get_fluents(events[0], fv).size(), p.fluent_index.size());
    // This event lists only r, so a set as large as the whole index shows that what the function
    // might read is counted too.
    EXPECT_EQ(p.get_fluents(events[1], fv).size(), p.fluent_index.size());
}

}  // namespace
}  // namespace ruvel::testing
