/*
 * Checks the factory that builds expression nodes: which kind each make function yields, when two
 * calls give the same node, which nodes the predicates and getters accept, and what becomes of a
 * reference once its object has died. Nodes are interned, so many checks simply compare pointers:
 * equal means one shared node, unequal means separate identities. The fixture supplies the
 * environment, the factory and helpers that make operands. Object lifetime matters in the
 * reference tests, and the tests that compare ids depend on the order in which nodes are created.
 */
#include <functional>

#include "core/errors.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

using Factory = ExpressionFactory;

TEST_F(ExpressionTest, FirstNodeOfAnEnvironmentHasIdZero) {
    // Ids follow the order of first creation, and asking again for an existing node uses up no id:
    // the second 7 still has id 0 and 8 gets 1. This needs a fixture that has created no node
    // before the test.
    EXPECT_EQ(i(7)->id, 0u);
    EXPECT_EQ(i(7)->id, 0u);
    EXPECT_EQ(i(8)->id, 1u);
}

TEST_F(ExpressionTest, EveryMakeGivesItsKindNumber) {
    Node* a = p("a");
    Node* b = p("b");
    auto action = std::make_shared<ActionImpl>(env, "move", std::vector<std::string>{}, false);
    auto x = std::make_shared<ParameterImpl>("x", int_type);
    struct Case {
        Node* node;
        ExpressionKind kind;
    };
    // The same two operands serve for logic, arithmetic, comparisons and sets, so the factory
    // builds these nodes without checking that the operand types fit. Unary minus has no kind of
    // its own and is expected as Times.
    const Case cases[] = {
        {f.make_and(a, b), ExpressionKind::And},
        {f.make_or(a, b), ExpressionKind::Or},
        {f.make_not(a), ExpressionKind::Not},
        {f.make_imply(a, b), ExpressionKind::Imply},
        {f.make_equals(a, b), ExpressionKind::Equals},
        {f.make_iff(a, b), ExpressionKind::Iff},
        {f.make_lt(a, b), ExpressionKind::Lt},
        {f.make_le(a, b), ExpressionKind::Le},
        {f.make_gt(a, b), ExpressionKind::Gt},
        {f.make_ge(a, b), ExpressionKind::Ge},
        {f.make_times(a, b), ExpressionKind::Times},
        {f.make_unary_minus(a), ExpressionKind::Times},
        {f.make_plus(a, b), ExpressionKind::Plus},
        {f.make_div(a, b), ExpressionKind::Div},
        {f.make_minus(a, b), ExpressionKind::Minus},
        {f.make_sqrt(a, i(2)), ExpressionKind::Sqrt},
        {f.make_assign(a, b), ExpressionKind::Assign},
        {f.make_increase(a, b), ExpressionKind::Increase},
        {f.make_decrease(a, b), ExpressionKind::Decrease},
        {f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(a, b)), ExpressionKind::InAssign},
        {f.make_open_interval(a, b), ExpressionKind::Interval},
        {f.make_temporal_expression(f.make_point_interval(a), b), ExpressionKind::TemporalExpression},
        {f.make_start_anchor(), ExpressionKind::Start},
        {f.make_end_anchor(), ExpressionKind::End},
        {f.make_duration_anchor(), ExpressionKind::Duration},
        {f.make_time_anchor(), ExpressionKind::Time},
        {f.make_scoping(a, b), ExpressionKind::Dot},
        {t(), ExpressionKind::True},
        {fl(), ExpressionKind::False},
        {q(1, 3), ExpressionKind::RationalConstant},
        {i(3), ExpressionKind::IntegerConstant},
        {sym("s"), ExpressionKind::UnresolvedSymbol},
        {fr("g"), ExpressionKind::FluentReference},
        {cr("c"), ExpressionKind::ConstantReference},
        {a, ExpressionKind::ParameterReference},
        {o1(), ExpressionKind::InstanceReference},
        {f.make_label_reference("l"), ExpressionKind::LabelReference},
        {f.make_action_status_is(action, "running"), ExpressionKind::ActionStatusIs},
        {f.make_contains(f.make_point_interval(a), nullptr, ""), ExpressionKind::Contains},
        {f.make_in(a, b), ExpressionKind::In},
        {f.make_subset(a, b), ExpressionKind::Subset},
        {f.make_union(a, b), ExpressionKind::Union},
        {f.make_intersection(a, b), ExpressionKind::Intersection},
        {f.make_difference(a, b), ExpressionKind::Difference},
        {f.make_set_constant({a, b}), ExpressionKind::SetConstant},
        {f.make_forall({x}, {a}), ExpressionKind::Forall},
    };
    for (const Case& c : cases) EXPECT_EQ(expression_kind(c.node), c.kind) << text(c.node);
}

TEST_F(ExpressionTest, ListAndPairFormsGiveTheSameNodeAndNothingIsRewritten) {
    Node* a = p("a");
    Node* b = p("b");
    // The pair form and the list form must return the same pointer, so code may use either without
    // splitting equal expressions into two nodes.
    EXPECT_EQ(f.make_and(a, b), f.make_and(std::vector<Node*>{a, b}));
    EXPECT_EQ(f.make_plus(a, b), f.make_plus(std::vector<Node*>{a, b}));
    // A single operand is not collapsed into that operand, and an empty list is not folded into a
    // truth value. Code that walks these nodes has to cope with arity 1 and arity 0.
    Node* one = f.make_and(std::vector<Node*>{a});
    EXPECT_TRUE(f.is_and(one));
    EXPECT_EQ(one->arity, 1u);
    Node* empty = f.make_or(std::vector<Node*>{});
    EXPECT_TRUE(f.is_or(empty));
    EXPECT_EQ(empty->arity, 0u);
    // Double negation stays as written: nn is Not(Not(a)), so its child is still a Not, and a is
    // one level further down.
    Node* nn = f.make_not(f.make_not(a));
    EXPECT_TRUE(f.is_not(nn->child(0)));
    EXPECT_EQ(nn->child(0)->child(0), a);
}

TEST_F(ExpressionTest, SetConstantsKeepOrderAndRepetitions) {
    Node* a = o1();
    Node* b = o2();
    // Set constants are told apart by their operand list, so two nodes that denote the same set
    // can differ. Comparing pointers does not decide set equality.
    EXPECT_NE(f.make_set_constant({a, b}), f.make_set_constant({b, a}));
    EXPECT_EQ(f.make_set_constant({a, a})->arity, 2u);
}

TEST_F(ExpressionTest, ConstantsAreInternedByValueAndKind) {
    EXPECT_EQ(i(0), i(0));
    // The integer 1 and the rational 1/1 have the same value but are separate nodes, so a pointer
    // comparison does not treat them as equal.
    EXPECT_NE(i(1), q(1, 1));
    // Rationals are identified by their reduced value: 2/4 and 1/2 share a node, and 6/4 reads
    // back as 3/2 below.
    EXPECT_EQ(q(2, 4), q(1, 2));
    EXPECT_EQ(f.get_integer_constant(i(-12)), integer(-12));
    EXPECT_EQ(f.get_rational_constant(q(6, 4)), rational(integer(3), integer(2)));
    EXPECT_TRUE(f.get_boolean_constant(t()));
    EXPECT_FALSE(f.get_boolean_constant(fl()));
}

TEST_F(ExpressionTest, ZeroAndConstantClassification) {
    // Zero is recognised in both numeric kinds, but False does not count as zero.
    EXPECT_TRUE(f.is_zero(i(0)));
    EXPECT_TRUE(f.is_zero(q(0, 1)));
    EXPECT_FALSE(f.is_zero(fl()));
    EXPECT_FALSE(f.is_zero(i(1)));
    EXPECT_FALSE(f.is_zero(p("x")));
    // A set constant counts as constant when empty and also when it holds an instance reference,
    // although the instance reference alone does not. Set constants are thus not judged by their
    // members.
    for (Node* n : {t(), fl(), i(3), q(1, 2), f.make_set_constant({}), f.make_set_constant({o1()})})
        EXPECT_TRUE(f.is_constant(n)) << text(n);
    for (Node* n : {cr("c"), o1(), p("x"), sym("s")}) EXPECT_FALSE(f.is_constant(n)) << text(n);
}

TEST_F(ExpressionTest, IntervalPredicatesFollowTheClosedEnds) {
    Node* a = i(1);
    Node* b = i(2);
    struct Case {
        Node* node;
        bool open, closed, left_open, right_open, point;
    };
    // The flags follow the order open, closed, left open, right open, point. A point interval is
    // also closed, so it sets two flags. The last row shows that the predicates answer false for a
    // node that is no interval, instead of throwing.
    const Case cases[] = {
        {f.make_open_interval(a, b), true, false, false, false, false},
        {f.make_closed_interval(a, b), false, true, false, false, false},
        {f.make_left_open_interval(a, b), false, false, true, false, false},
        {f.make_right_open_interval(a, b), false, false, false, true, false},
        {f.make_point_interval(a), false, true, false, false, true},
        {f.make_and(a, b), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.is_open_interval(c.node), c.open) << text(c.node);
        EXPECT_EQ(f.is_closed_interval(c.node), c.closed) << text(c.node);
        EXPECT_EQ(f.is_left_open_interval(c.node), c.left_open) << text(c.node);
        EXPECT_EQ(f.is_right_open_interval(c.node), c.right_open) << text(c.node);
        EXPECT_EQ(f.is_point_interval(c.node), c.point) << text(c.node);
    }
}

TEST_F(ExpressionTest, InAssignAcceptsDurationAndClosedOrPointInterval) {
    Node* d = f.make_duration_anchor();
    EXPECT_TRUE(f.is_in_assign(f.make_in_assign(d, f.make_closed_interval(i(1), i(2)))));
    EXPECT_TRUE(f.is_in_assign(f.make_in_assign(d, f.make_point_interval(i(1)))));
    struct Case {
        Node* a;
        Node* b;
        std::string message;
    };
    // Each row breaks one condition: the first has a valid interval but the start anchor in place
    // of the duration, the second has the duration but an open interval. The message prints the
    // interval in both cases, even when the other operand is at fault.
    const Case cases[] = {
        {f.make_start_anchor(), f.make_closed_interval(i(1), i(2)),
         "InternalError: Found an :in assign having non-compatible operands: [1, 2]"},
        {d, f.make_open_interval(i(1), i(2)),
         "InternalError: Found an :in assign having non-compatible operands: (1, 2)"},
    };
    for (const Case& c : cases) {
        try {
            f.make_in_assign(c.a, c.b);
            // Reached only if nothing was thrown; without this line a call that wrongly succeeds
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << text(c.b);
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ExpressionTest, GettersRefuseNodesOfOtherKinds) {
    Node* n = i(5);
    Node* x = p("x");
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // The calls are wrapped in lambdas so that none of them throws while the table is being built.
    // The numeric getters do not convert: a rational is refused as an integer and an integer as a
    // rational. The rational getter also prints the node it was given.
    const Case cases[] = {
        {[&] { f.get_fluent_from_reference(n); }, "A fluent reference was expected"},
        {[&] { f.get_constant_from_reference(n); }, "A constant reference was expected"},
        {[&] { f.get_parameter_from_reference(n); }, "A parameter reference was expected"},
        {[&] { f.get_instance_from_reference(n); }, "An instance reference was expected"},
        {[&] { f.get_boolean_constant(n); }, "A boolean constant was expected"},
        {[&] { f.get_integer_constant(q(1, 2)); }, "An integer constant was expected"},
        {[&] { f.get_rational_constant(n); }, "A rational constant was expected, got 5"},
        {[&] { f.get_rational_constant(x); }, "A rational constant was expected, got x"},
        {[&] { f.get_name_from_unresolved_symbol(n); }, "An unresolved symbol was expected"},
        {[&] { f.get_name_from_label_reference(sym("l")); }, "A label reference node was expected"},
        {[&] { f.get_label_from_contains(n); }, "A contains node was expected"},
        {[&] { f.get_parameters_from_forall(n); }, "A 'forall' node was expected"},
        {[&] { f.get_instance_from_action_status_is(n); }, "An 'action status is' node was expected"},
        {[&] { f.get_action_from_action_status_is(n); }, "An 'action status is' node was expected"},
        {[&] { f.get_status_from_action_status_is(n); }, "An 'action status is' node was expected"},
    };
    for (const Case& c : cases) {
        try {
            // A node of the wrong kind raises InvalidParameterError, whereas bad operands of
            // make_in_assign raise InternalError. Another error class would pass this handler and
            // fail the test.
            c.call();
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()), "InvalidParameterError: " + c.message);
        }
    }
}

TEST_F(ExpressionTest, NamesOfSymbolsLabelsAndContainsAreSeparateFamilies) {
    Node* s = sym("l");
    Node* l = f.make_label_reference("l");
    Node* c = f.make_contains(i(1), nullptr, "l");
    // One text in three roles gets three different payloads, so they cannot be mixed up by
    // payload, yet each getter gives back the same "l".
    EXPECT_NE(s->payload, l->payload);
    EXPECT_NE(l->payload, c->payload);
    EXPECT_EQ(f.get_name_from_unresolved_symbol(s), "l");
    EXPECT_EQ(f.get_name_from_label_reference(l), "l");
    EXPECT_EQ(f.get_label_from_contains(c), "l");
    EXPECT_EQ(sym("l"), s);
}

TEST_F(ExpressionTest, ContainsHasOneOrTwoOperandsAndItsLabel) {
    Node* interval = f.make_closed_interval(i(0), i(5));
    // A null second operand is left out rather than stored as a null child, so the arity is 1.
    Node* one = f.make_contains(interval, nullptr, "");
    EXPECT_EQ(one->arity, 1u);
    Node* two = f.make_contains(interval, i(3), "");
    EXPECT_EQ(two->arity, 2u);
    // The label is part of the node's identity: the same interval and value under "a" and "b" are
    // two nodes, while repeating "a" finds the first one again.
    EXPECT_NE(f.make_contains(interval, i(3), "a"), f.make_contains(interval, i(3), "b"));
    EXPECT_EQ(f.make_contains(interval, i(3), "a"), f.make_contains(interval, i(3), "a"));
}

TEST_F(ExpressionTest, ReferencesAreInternedPerObject) {
    EXPECT_EQ(fr("g"), fr("g"));
    // An argument on the reference does not change which fluent it names; the getter returns the
    // fluent itself and not the application.
    EXPECT_EQ(f.get_fluent_from_reference(fr("g", {o1()})), fluent("g"));
    EXPECT_EQ(f.get_constant_from_reference(cr("c")), constant("c"));
    EXPECT_EQ(f.get_instance_from_reference(o1()), r1);
    EXPECT_EQ(f.get_parameter_from_reference(p("x")), parameters["x"]);
    // Another fluent with the same name is another object: another payload.
    auto twin = std::make_shared<FluentImpl>(*env.model_factory, "g", int_type, std::vector<std::string>{});
    // Equal name, type and path are not enough while the first fluent is alive. Only after its
    // death can a later one take its place, as the tests below show.
    EXPECT_NE(f.make_fluent_reference(twin, {}), fr("g"));
}

TEST_F(ExpressionTest, ReferenceToADeadFluentStaysButCannotBeRead) {
    Node* dead = fr("gone");
    // The node refers to its fluent weakly, so erasing this entry lets the fluent die. The node
    // stays and still reports its kind; only reading the fluent from it throws.
    fluents.erase("gone");
    EXPECT_TRUE(f.is_fluent_reference(dead));
    try {
        f.get_fluent_from_reference(dead);
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Trying to lock an expired weak_ptr!");
    }
    // A later fluent of another value type does not take the dead one's
    // payload; a later fluent of the same signature does, and the old nodes
    // name it.
    EXPECT_NE(fr("gone", {}, bool_type)->payload, dead->payload);
    // The bool fluent is dropped as well, so that the next call makes one with the first fluent's
    // signature, and that one gets the old node back.
    fluents.erase("gone");
    EXPECT_EQ(fr("gone"), dead);
    EXPECT_EQ(f.get_fluent_from_reference(dead), fluent("gone"));
}

TEST_F(ExpressionTest, ADeadObjectsPayloadPassesOnlyToALaterObjectOfItsSignature) {
    // Each case makes an object, refers to it, lets it die and makes a
    // second one: the second gets the first one's reference node exactly
    // when name, path, value type and parameters (by name and type) match.
    auto other_robot = std::make_shared<UserTypeImpl>(env, "robot2", false);
    // Each call makes a new parameter object, so a match between two fluents can come only from
    // the parameter's name and type, not from a shared object.
    auto x = [&](std::shared_ptr<TypeBase> type) { return std::make_shared<ParameterImpl>("x", type); };
    auto fluent_with = [&](const char* name, std::vector<std::string> path, std::shared_ptr<TypeBase> type,
                           std::vector<std::shared_ptr<ParameterImpl>> params) {
        auto made = std::make_shared<FluentImpl>(*env.model_factory, name, type, path);
        // The parameters are added before any reference is made, because they belong to the
        // signature by which a later fluent is matched.
        for (auto& param : params) made->add_parameter(param);
        return made;
    };
    // The by-value argument is the last owner of the new fluent, which therefore dies once the
    // node has been returned. If something kept it alive, the second object of a row would count
    // as a different one and the rows expecting the same node would fail.
    auto fluent_reference = [&](std::shared_ptr<FluentImpl> made) { return f.make_fluent_reference(made, {}); };
    auto instance_reference = [&](const char* name, std::shared_ptr<UserTypeImpl> type) {
        return f.make_instance_reference(std::make_shared<InstanceImpl>(*env.model_factory, name, type));
    };
    auto parameter_reference = [&](const char* name, std::shared_ptr<TypeBase> type) {
        return f.make_parameter_reference(std::make_shared<ParameterImpl>(name, type));
    };
    auto constant_reference = [&](const char* name, std::shared_ptr<TypeBase> type) {
        return f.make_constant_reference(
            std::make_shared<ConstantImpl>(*env.model_factory, name, type, std::vector<std::string>{}), {});
    };
    struct Case {
        const char* what;
        // Both steps are functions because the order counts: the first object must be made,
        // referenced and dead before the second is made. Nodes built along with the table would
        // lose that order.
        std::function<Node*()> first;
        std::function<Node*()> second;
        bool same;
    };
    // Each row expecting false changes one part of the signature and keeps the rest. The rows use
    // names of their own, so one row cannot pick up a payload left behind by an earlier row.
    const std::vector<Case> cases = {
        {"fluent, same signature", [&] { return fluent_reference(fluent_with("a", {"r"}, int_type, {x(robot)})); },
         [&] { return fluent_reference(fluent_with("a", {"r"}, int_type, {x(robot)})); }, true},
        {"fluent, other name", [&] { return fluent_reference(fluent_with("b", {}, int_type, {})); },
         [&] { return fluent_reference(fluent_with("b2", {}, int_type, {})); }, false},
        {"fluent, other path", [&] { return fluent_reference(fluent_with("c", {"r"}, int_type, {})); },
         [&] { return fluent_reference(fluent_with("c", {"s"}, int_type, {})); }, false},
        {"fluent, other type", [&] { return fluent_reference(fluent_with("d", {}, int_type, {})); },
         [&] { return fluent_reference(fluent_with("d", {}, bool_type, {})); }, false},
        {"fluent, other parameter type",
         [&] { return fluent_reference(fluent_with("e", {}, int_type, {x(robot)})); },
         [&] { return fluent_reference(fluent_with("e", {}, int_type, {x(other_robot)})); }, false},
        {"constant, same signature", [&] { return constant_reference("k", int_type); },
         [&] { return constant_reference("k", int_type); }, true},
        {"parameter, same signature", [&] { return parameter_reference("y", robot); },
         [&] { return parameter_reference("y", robot); }, true},
        {"parameter, other type", [&] { return parameter_reference("z", robot); },
         [&] { return parameter_reference("z", int_type); }, false},
        {"instance, same signature", [&] { return instance_reference("r9", robot); },
         [&] { return instance_reference("r9", robot); }, true},
        {"instance, other user type", [&] { return instance_reference("r8", robot); },
         [&] { return instance_reference("r8", other_robot); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* first = c.first();
        Node* second = c.second();
        EXPECT_EQ(first == second, c.same);
    }
}

TEST_F(ExpressionTest, AnInstanceOfADeadUserTypeNamesALaterUserTypeOfTheSameName) {
    // Compilers make their user types anew on every run: a dead user type
    // stands for a live one of its name, not for one of another name.
    auto type = std::make_shared<UserTypeImpl>(env, "crate", false);
    Node* first = f.make_instance_reference(std::make_shared<InstanceImpl>(*env.model_factory, "c1", type));
    // The instance was a temporary, so this drops the test's last hold on the user type. It has to
    // happen before the later types are made, or "crate" would still be in use by a live one.
    type.reset();
    auto again = std::make_shared<UserTypeImpl>(env, "crate", false);
    auto other = std::make_shared<UserTypeImpl>(env, "box", false);
    // The candidate that must be refused comes first, while the old payload is still unclaimed.
    // After the crate instance has taken it, this check would no longer show that the type name
    // decides.
    EXPECT_NE(f.make_instance_reference(std::make_shared<InstanceImpl>(*env.model_factory, "c1", other)), first);
    // Held in a variable and not passed as a temporary, because the getter below can return the
    // instance only while it is alive.
    auto instance = std::make_shared<InstanceImpl>(*env.model_factory, "c1", again);
    EXPECT_EQ(f.make_instance_reference(instance), first);
    EXPECT_EQ(f.get_instance_from_reference(first), instance);
}

TEST_F(ExpressionTest, ForallKeepsItsParametersAlive) {
    auto x = std::make_shared<ParameterImpl>("x", int_type);
    // The weak pointer observes the parameter without adding an owner, so it can tell whether the
    // node keeps it alive.
    std::weak_ptr<ParameterImpl> watch = x;
    Node* body = p("y");
    Node* all = f.make_forall({x}, {body});
    EXPECT_EQ(all, f.make_forall({x}, {body}));
    // From here on only the factory's side can own the parameter. This is the opposite of a fluent
    // reference, which lets its object die, and it means that the bound variables of a forall stay
    // readable.
    x.reset();
    ASSERT_FALSE(watch.expired());
    // An assertion rather than an expectation, so the test stops before indexing an empty list.
    ASSERT_EQ(f.get_parameters_from_forall(all).size(), 1u);
    EXPECT_EQ(f.get_parameters_from_forall(all)[0]->name(), "x");
}

TEST_F(ExpressionTest, ActionStatusWithAndWithoutInstance) {
    auto action = std::make_shared<ActionImpl>(env, "move", std::vector<std::string>{}, false);
    Node* plain = f.make_action_status_is(action, "done");
    Node* owned = f.make_action_status_is(r1, action, "done");
    EXPECT_NE(plain, owned);
    // Passing a null instance is the same as using the form without one: both give the node stored
    // in plain.
    EXPECT_EQ(plain, f.make_action_status_is(nullptr, action, "done"));
    // The absence of an instance is reported as null and not as an error, so callers have to test
    // the result before using it.
    EXPECT_EQ(f.get_instance_from_action_status_is(plain), nullptr);
    EXPECT_EQ(f.get_instance_from_action_status_is(owned), r1);
    EXPECT_EQ(f.get_action_from_action_status_is(owned), action);
    EXPECT_EQ(f.get_status_from_action_status_is(owned), "done");
    // The status text is part of the identity, so "running" and "done" for one action are two
    // nodes.
    EXPECT_NE(f.make_action_status_is(action, "running"), plain);
}

TEST_F(ExpressionTest, UnaryMinusIsTimesMinusOne) {
    Node* x = p("x");
    Node* negated = f.make_unary_minus(x);
    // The expected product has x first and -1 second. Since negation has no kind of its own, code
    // that looks for it has to recognise this shape.
    EXPECT_EQ(negated, f.make_times(x, i(-1)));
    // The constant must be created before the product that uses it, so that an operand has a lower
    // id than its parent. Here i(-1) finds the existing node and does not make a new one.
    EXPECT_LT(i(-1)->id, negated->id);
}

}  // namespace
}  // namespace ruvel::model::testing
