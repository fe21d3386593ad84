/*
 * Checks how a durative action is split into a chain of parts that must run in time order. Each
 * part requires its own boolean chain fluent at its start and, at its end, sets the fluent of the
 * next part and clears the others; the last part sets the first fluent again. A test builds a
 * small problem with the fixture's helpers, calls do_computation, and then compares the resulting
 * parts, chain fluents and problem as text. Further tests cover the ordering of time points, the
 * choice of free names, timed assignments of the problem, rejected input and the unsupported plan
 * mapping.
 */
#include "compilers/temporally_aware_relaxer.h"

#include "model/constant.h"
#include "model/time_triggered_plan.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Reduces a part to the text that matters for ordering, so that most tests can compare a whole
// chain as a list of strings. The hand-over effects are left out here and have tests of their own.
class RelaxerTest : public TemporalCompilerTest {
protected:
    // A part as text: its condition, then its effects other than the chain
    // hand-over, sorted, joined by " | ".
    static std::string describe(const ActionPtr& part) {
        std::string condition;
        std::vector<std::string> effects;
        for (const std::string& e : texts(part)) {
            // The condition has to be tested first: a text such as "[start] (_f_1_a and p)" also
            // contains "(_f_" and would otherwise be dropped as a hand-over effect. If a part had
            // several start conditions, the last one would win, so the expected strings rely on a
            // single conjunction per part.
            if (e.rfind("[start]", 0) == 0)
                condition = e;
            else if (e.find("(_f_") == std::string::npos)
                effects.push_back(e);
        }
        std::string result = condition;
        for (const auto& e : effects) result += " | " + e;
        return result;
    }

    // Keeps the order in which the relaxer stores the parts, which is the chain order, so index 0
    // is the opening part. The action must be the same pointer that was given to the problem,
    // because it is the key of the map.
    std::vector<std::string> parts_of(const TemporallyAwareRelaxer& relaxer, const ActionPtr& a) {
        std::vector<std::string> result;
        for (const auto& part : relaxer.get_new_action().at(a)) result.push_back(describe(part));
        return result;
    }

    // Gives start + n/d as an exact rational, for instants between whole numbers: 9/2 is 4.5 and
    // 11/4 is 2.75.
    Node* rat_start(int n, int d) {
        return ef.make_plus(start(), ef.make_rational_constant(rational(integer(n), integer(d))));
    }
};

TEST_F(RelaxerTest, AnActionWithoutTimePointsIsOneOpeningPart) {
    auto a = action("a", {});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    auto result = relaxer.get_result_problem();
    ASSERT_EQ(relaxer.get_new_action().at(a).size(), 1u);
    const auto& part = relaxer.get_new_action().at(a)[0];
    EXPECT_EQ(part->name(), "a0");
    EXPECT_TRUE(part->parameters().empty());
    // With a single part the next index wraps round to the part itself, so it requires _f_1_a and
    // sets it again, and there is no other chain fluent to clear.
    EXPECT_EQ(texts(part), (std::vector<std::string>{"[end] (_f_1_a := true)", "[start] _f_1_a"}));
    const auto& chain = relaxer.get_new_fluent().at(a);
    ASSERT_EQ(chain.size(), 1u);
    // The map stores reference expressions under indexes that start at 1, so the fluent has to be
    // taken out of the reference before its name and type can be checked.
    auto fluent = ef.get_fluent_from_reference(chain.at(1));
    EXPECT_EQ(fluent->name(), "_f_1_a");
    EXPECT_EQ(fluent->type(), boolean);
    EXPECT_FALSE(fluent->has_parameters());
    EXPECT_EQ(result->fluents.at("_f_1_a"), fluent);
    EXPECT_EQ(result->fluents.size(), 6u);
    EXPECT_EQ(action_names(result), std::vector<std::string>{"a0"});
}

TEST_F(RelaxerTest, ConditionsAtTheStartShareTheFirstPart) {
    auto a = action("a", {at_time(start(), ref(p)), at_time(start(), ref(q))});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    // Conditions at the start are joined to the chain fluent of the opening part instead of
    // opening parts of their own, which is why one chain fluent is enough for both.
    EXPECT_EQ(parts_of(relaxer, a), std::vector<std::string>{"[start] (_f_1_a and (p and q))"});
    EXPECT_EQ(relaxer.get_new_fluent().at(a).size(), 1u);
}

TEST_F(RelaxerTest, ADurativeActionBecomesAChainInTimeOrder) {
    auto a = action("a", {at_time(start(), ref(p)), open(start(), end(), ref(q)), at_time(end(), ref(r)),
                          at_time(start(), assign(x, t())), at_time(end(), assign(x, f()))});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    const auto& parts = relaxer.get_new_action().at(a);
    // The start gives three parts: the opening one with p, the effect on x, and q, whose open
    // lower end comes after that effect. The end gives three more: two conditions and then the
    // effect.
    ASSERT_EQ(parts.size(), 6u);
    ASSERT_EQ(relaxer.get_new_fluent().at(a).size(), 6u);
    auto described = parts_of(relaxer, a);
    EXPECT_EQ(described[0], "[start] (_f_1_a and p)");
    EXPECT_EQ(described[1], "[start] _f_2_a | [end] (x := true)");
    EXPECT_EQ(described[2], "[start] (_f_3_a and q)");
    // Row 1 holds the over-all condition again and the end condition, in
    // the order of the condition grouping.
    const bool q_first = described[3] == "[start] (_f_4_a and q)" && described[4] == "[start] (_f_5_a and r)";
    const bool r_first = described[3] == "[start] (_f_4_a and r)" && described[4] == "[start] (_f_5_a and q)";
    EXPECT_TRUE(q_first || r_first) << described[3] << " / " << described[4];
    EXPECT_EQ(described[5], "[start] _f_6_a | [end] (x := false)");
    // Part i hands the chain to index i + 1 and the last part back to 1.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        // Part i requires fluent i + 1, so its successor is fluent i + 2, wrapped at six. For i =
        // 0 this gives _f_2_a; for i = 5 it gives 6 % 6 + 1 = 1, so _f_1_a closes the cycle.
        const std::string next = "_f_" + std::to_string((i + 1) % 6 + 1) + "_a";
        std::size_t handover = 0;
        for (const auto& e : texts(parts[i])) {
            // Skips the chain condition and the effects on x, leaving the assignments to chain
            // fluents.
            if (e.rfind("[end] (_f_", 0) != 0) continue;
            ++handover;
            // Holds in both directions: the successor must be set to true, and no other chain
            // fluent may be.
            EXPECT_EQ(e.find(":= true") != std::string::npos, e == "[end] (" + next + " := true)") << e;
        }
        // One assignment per chain fluent, so a part also clears the fluent it required itself.
        EXPECT_EQ(handover, 6u);
        EXPECT_EQ(parts[i]->name(), "a" + std::to_string(i));
    }
}

TEST_F(RelaxerTest, HandOverSetsTheNextChainFluentAndClearsTheOthers) {
    auto a = action("a", {at_time(start(), assign(x, t())), at_time(end(), assign(x, f()))});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    const auto& parts = relaxer.get_new_action().at(a);
    ASSERT_EQ(parts.size(), 3u);
    // An effect at the start does not join the opening part, unlike a condition there. The three
    // parts are therefore the opening, x := true and x := false.
    EXPECT_EQ(texts(parts[0]), sorted({"[start] _f_1_a", "[end] (_f_2_a := true)", "[end] (_f_3_a := false)",
                                       "[end] (_f_1_a := false)"}));
    EXPECT_EQ(texts(parts[2]), sorted({"[start] _f_3_a", "[end] (x := false)", "[end] (_f_1_a := true)",
                                       "[end] (_f_2_a := false)", "[end] (_f_3_a := false)"}));
}

// Points relative to the end can be ordered against points relative to the start only once the
// action has an assumed length D. The same three time points are used in both cases, and the
// duration bounds alone decide which effect comes first.
TEST_F(RelaxerTest, NominalDurationPlacesEndPoints) {
    struct Case {
        const char* name;
        std::vector<Node*> constraints;
        std::vector<std::string> parts;
    };
    const std::string opening = "[start] _f_1_a";
    const Case cases[] = {
        // D = (4 + 8) / 2 = 6: the effect at end - 1 lies at 5, after 4.5.
        {"both bounds", {dur_ge(4), dur_le(8)},
         {opening, "[start] (_f_2_a and p)", "[start] _f_3_a | [end] (q := true)",
          "[start] _f_4_a | [end] (x := true)"}},
        // D = 4 + 1 = 5: the effect at end - 1 lies at 4, before 4.5.
        {"lower bound only", {dur_ge(4)},
         {opening, "[start] (_f_2_a and p)", "[start] _f_3_a | [end] (x := true)",
          "[start] _f_4_a | [end] (q := true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The condition lies at 2 and the effect on q at 4.5 in both cases; only the effect on x
        // moves with D.
        std::vector<Node*> expressions{at_time(s(2), ref(p)), at_time(e(1), assign(x, t())),
                                       at_time(rat_start(9, 2), assign(q, t()))};
        expressions.insert(expressions.end(), c.constraints.begin(), c.constraints.end());
        auto a = action("a", expressions);
        TemporallyAwareRelaxer relaxer(problem({a}));
        relaxer.do_computation();
        EXPECT_EQ(parts_of(relaxer, a), c.parts);
    }
}

TEST_F(RelaxerTest, EndPointsBeforeTheStartComeFirstAfterTheOpeningPart) {
    // Offsets on both anchors and no constraint: D = 1, so end - 3 lies at -2.
    auto a = action("a", {at_time(s(1), ref(p)), at_time(e(3), assign(x, t()))});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    // The effect at -2 is sorted before the condition at 1, but the opening part still leads the
    // chain, whatever the sign of the times.
    EXPECT_EQ(parts_of(relaxer, a), (std::vector<std::string>{"[start] _f_1_a", "[start] _f_2_a | [end] (x := true)",
                                                              "[start] (_f_3_a and p)"}));
}

// Within one instant the order is closed or right-open lower ends, then effects, then left-open
// lower ends. So q is checked before p := true when the interval includes its start, and after it
// when it does not.
TEST_F(RelaxerTest, OpenLowerEndsFollowTheEffectsOfTheirInstantAndUpperEndsStay) {
    // As the search orders its events, whatever epsilon is.
    env.configuration.set_value("plan-epsilon", "0.5");
    struct Case {
        const char* name;
        Node* interval;
        std::vector<std::string> parts;
    };
    const std::string opening = "[start] _f_1_a";
    const Case cases[] = {
        {"closed", ef.make_closed_interval(s(1), s(3)),
         {opening, "[start] (_f_2_a and q)", "[start] _f_3_a | [end] (p := true)",
          "[start] _f_4_a | [end] (r := true)", "[start] (_f_5_a and q)"}},
        {"right open", ef.make_right_open_interval(s(1), s(3)),
         {opening, "[start] (_f_2_a and q)", "[start] _f_3_a | [end] (p := true)",
          "[start] _f_4_a | [end] (r := true)", "[start] (_f_5_a and q)"}},
        {"left open", ef.make_left_open_interval(s(1), s(3)),
         {opening, "[start] _f_2_a | [end] (p := true)", "[start] (_f_3_a and q)",
          "[start] _f_4_a | [end] (r := true)", "[start] (_f_5_a and q)"}},
        {"open", ef.make_open_interval(s(1), s(3)),
         {opening, "[start] _f_2_a | [end] (p := true)", "[start] (_f_3_a and q)",
          "[start] _f_4_a | [end] (r := true)", "[start] (_f_5_a and q)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The effect on r at 2.75 shows whether an open upper end is shifted. Moved back by the
        // configured 0.5, the end at 3 would fall to 2.5 and come before r; the expected lists
        // keep it last.
        auto a = action("a", {ef.make_temporal_expression(c.interval, ref(q)),
                              at_time(s(1), assign(p, t())), at_time(rat_start(11, 4), assign(r, t()))});
        TemporallyAwareRelaxer relaxer(problem({a}));
        relaxer.do_computation();
        EXPECT_EQ(parts_of(relaxer, a), c.parts);
    }
}

TEST_F(RelaxerTest, SimulatedEffectsAndDurationConditionsAreSortedOut) {
    auto effect = std::make_shared<SimulatedEffectImpl>();
    effect->timing = ef.make_point_interval(end());
    effect->fluents = {ref(p), ref(q)};
    // The duration bounds are given once bare and once wrapped in a condition at the start. Both
    // count towards D, and neither appears as a condition of a part.
    auto a = mf.make_action("a", {}, false, {},
                            {dur_le(3), at_time(start(), dur_ge(1)), closed(s(1), e(1), ref(x)),
                             closed(start(), end(), assign(r, t()))},
                            {effect});
    TemporallyAwareRelaxer relaxer(problem({a}));
    relaxer.do_computation();
    // D = (1 + 3) / 2 = 2: both ends of the interval lie on row 1, the
    // simulated effect on row 2; the assignment over an interval is ignored.
    EXPECT_EQ(parts_of(relaxer, a),
              (std::vector<std::string>{"[start] _f_1_a", "[start] (_f_2_a and x)", "[start] (_f_3_a and x)",
                                        "[start] _f_4_a | [end] (p := p) | [end] (q := q)"}));
}

TEST_F(RelaxerTest, PartNamesShareOneCounterAcrossActions) {
    auto a = action("a", {at_time(start(), assign(x, t()))});
    auto b = action("b", {});
    TemporallyAwareRelaxer relaxer(problem({a, b}));
    relaxer.do_computation();
    // The number is not restarted for b, which would give b0, and it moves on only when a name is
    // taken: a0 is used, so the second part becomes a1, while b1 is still free and needs no step
    // to 2.
    EXPECT_EQ(action_names(relaxer.get_result_problem()), (std::vector<std::string>{"a0", "a1", "b1"}));
    EXPECT_EQ(relaxer.get_new_action().at(b)[0]->name(), "b1");
    // Chain fluents are numbered per action instead, starting at 1 for each.
    EXPECT_EQ(relaxer.get_result_problem()->fluents.count("_f_2_a"), 1u);
    EXPECT_EQ(relaxer.get_result_problem()->fluents.count("_f_1_b"), 1u);
}

// Parts, chain fluents and timed-effect actions avoid the input's names.
TEST_F(RelaxerTest, NamesAvoidTheInputsNames) {
    // The taken names belong to fluents and a constant, not to actions, so the check for a free
    // name has to span the different kinds of element.
    auto a = action("a", {at_time(start(), assign(x, t()))});
    auto taken_part = mf.make_fluent("a0", boolean, {}, {});
    auto taken_chain = mf.make_fluent("_f_1_a", boolean, {}, {});
    auto taken_til = mf.make_constant("_action_til_0", boolean, {}, {}, {});
    auto input = mf.make_problem_instance({a}, {p, x, taken_part, taken_chain}, {taken_til}, {}, {},
                                          {at_time(ef.make_integer_constant(3), assign(p, t()))}, {}, {});
    TemporallyAwareRelaxer relaxer(input);
    relaxer.do_computation();
    auto result = relaxer.get_result_problem();
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"_action_til_1", "a1", "a2"}));
    const auto& chain = relaxer.get_new_fluent().at(a);
    // A chain fluent whose name is taken gets a number appended, while _f_2_a is free and stays
    // plain. Code that needs a chain fluent should therefore look it up by index in this map and
    // not build its name.
    EXPECT_EQ(ef.get_fluent_from_reference(chain.at(1))->name(), "_f_1_a0");
    EXPECT_EQ(ef.get_fluent_from_reference(chain.at(2))->name(), "_f_2_a");
}

TEST_F(RelaxerTest, LaterAssignmentsOfTheProblemBecomeActions) {
    // The assignments at 10 and at the end become actions. Those at the start, at a constant zero
    // and over an interval stay as expressions, as does the goal, which is a condition.
    Node* at_ten = at_time(ef.make_integer_constant(10), assign(x, t()));
    Node* at_start = at_time(start(), assign(p, t()));
    Node* at_zero = at_time(ef.make_rational_constant(rational(0)), assign(q, t()));
    Node* at_end = at_time(end(), assign(r, t()));
    Node* over_all = closed(start(), end(), assign(x, f()));
    Node* goal = at_time(end(), ref(p));
    auto costs = std::make_shared<MinimizeActionCost>();
    auto input = problem({action("a", {})}, {costs}, {at_ten, at_start, at_zero, at_end, over_all, goal});
    TemporallyAwareRelaxer relaxer(input);
    relaxer.do_computation();
    auto result = relaxer.get_result_problem();
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"_action_til_0", "_action_til_1", "a0"}));
    const auto& first = result->actions.at("_action_til_0");
    // The action has no start condition and no trace of the time 10, so in the relaxed problem it
    // may be applied at any moment. It takes no part in a chain either.
    EXPECT_EQ(texts(first), std::vector<std::string>{"[end] (x := true)"});
    EXPECT_FALSE(first->is_process());
    EXPECT_EQ(texts(result->actions.at("_action_til_1")), std::vector<std::string>{"[end] (r := true)"});
    std::vector<Node*> kept(result->expressions.begin(), result->expressions.end());
    // Compares node pointers, so the expressions left over must be the same nodes in their input
    // order.
    EXPECT_EQ(kept, (std::vector<Node*>{at_start, at_zero, over_all, goal}));
    // The action cost metric of the input is not carried over to the result.
    EXPECT_TRUE(result->metrics.empty());
    // The map is keyed by input actions, so the actions made from timed assignments are not found
    // in it.
    EXPECT_EQ(relaxer.get_new_action().size(), 1u);
}

TEST_F(RelaxerTest, OnlyFlatProblemsAreRelaxed) {
    // A constant owned by a user type is accepted, whereas a fluent owned by one is refused.
    auto depot = mf.make_user_type("depot");
    auto capacity = mf.make_constant("capacity", mf.make_integer_type(), {"depot"}, {}, {});
    depot->add_constant(capacity);
    TemporallyAwareRelaxer with_constant(mf.make_problem_instance({}, {}, {}, {}, {depot}, {}, {}, {}));
    with_constant.do_computation();
    EXPECT_TRUE(with_constant.get_result_problem());

    auto store = mf.make_user_type("store");
    store->add_fluent(mf.make_fluent("stock", boolean, {"store"}, {}));
    // Construction stays outside the checked call, so the error has to come from do_computation
    // and not from the constructor.
    TemporallyAwareRelaxer with_fluent(mf.make_problem_instance({}, {}, {}, {}, {store}, {}, {}, {}));
    EXPECT_EQ(error_text<InternalError>([&] { with_fluent.do_computation(); }),
              "InternalError: This phase can be only applied to flattened models! "
         "(temporally aware relaxer: the type store owns the fluent stock; flatten first (the flattener transformer))");
}

TEST_F(RelaxerTest, UnreadableTimesPropagate) {
    // An offset may be added to the start or subtracted from the end; end + 1 is neither, and the
    // error passes through do_computation unchanged.
    TemporallyAwareRelaxer bad_time(problem({action("a", {at_time(ef.make_plus(end(), num(1)), ref(p))})}));
    EXPECT_EQ(error_text<InternalError>([&] { bad_time.do_computation(); }),
              "InternalError: A time must be start, end, a constant, start + c or end - c, found: (end + 1.0)");
    // The failed action leaves no entry behind, not even an empty list of parts.
    EXPECT_TRUE(bad_time.get_new_action().empty());
}

TEST_F(RelaxerTest, PlansAreNotMapped) {
    TemporallyAwareRelaxer relaxer(problem({}));
    relaxer.do_computation();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    EXPECT_EQ(error_text<InternalError>([&] { relaxer.map_back(plan); }), "InternalError: Map back not implemented!");
    // The three-argument overloads must fail with the same kind of error even for null arguments,
    // so they have to throw before using them.
    EXPECT_EQ(error_text<InternalError>([&] { relaxer.map_back(nullptr, nullptr, {}); }),
              "InternalError: Map back not implemented!");
    EXPECT_EQ(error_text<InternalError>([&] { relaxer.map_forward(nullptr, nullptr, {}); }),
              "InternalError: Map forward not implemented!");
    // The two map_forward overloads report different messages, so the texts cannot be swapped.
    EXPECT_EQ(error_text<InternalError>([&] { relaxer.map_forward(plan); }), "InternalError: Not supported!");
}

}  // namespace
}  // namespace ruvel::model::testing
