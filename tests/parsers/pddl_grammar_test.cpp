// The PDDL grammar: what a text builds before name resolution, and the
// errors of the text.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// Reads small PDDL texts and checks the model they give before names are resolved, or the exact
// error they raise. A test wraps its sections with domain() and problem(), passes the text to
// read(), and then looks at the types, fluents, objects and actions of the result or at its
// statements in printed form. Names still print as placeholders such as unresolved<p>, so an
// expected string shows what the grammar built and not what the name refers to. Tests that run a
// table of successful reads mostly give each case its own Environment, so that types and
// placeholders of one case cannot reach the next.
class PddlGrammarTest : public ::testing::Test {
protected:
    // Reads into the fixture's env, so several calls in one test share that environment. A test
    // whose cases reuse a name with another meaning should call testing::read_pddl with a local
    // Environment instead.
    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& text) {
        return testing::read_pddl(env, text);
    }
    // The model is dropped, since only the error counts. The result starts with the kind of the
    // error, as in "ParserError: ...", so a test that compares it checks the kind and the message
    // together.
    std::string read_error(const std::string& text) {
        return error_text([&] { read(text); });
    }
    static std::string domain(const std::string& body) { return "(define (domain d)\n" + body + ")\n"; }
    static std::string problem(const std::string& body) { return "(define (problem p)\n" + body + ")\n"; }

    // The names of the type's base types, sorted.
    static std::set<std::string> bases(const std::shared_ptr<model::UserTypeImpl>& type) {
        // A set makes the comparison independent of the order in which the type holds its bases.
        // It also means that a base held twice would look the same as one held once.
        std::set<std::string> names;
        for (const auto& b : type->base_types()) names.insert(b->reference_name());
        return names;
    }

    // Each statement of the action, printed.
    static std::vector<std::string> action_statements(const std::shared_ptr<model::ActionImpl>& action) {
        return printed_statements(*action);
    }

    // GoogleTest builds a new fixture object for each test, so this environment starts fresh in
    // each one and is shared only by the reads within it.
    Environment env;
};

TEST_F(PddlGrammarTest, EmptyTextsAndCommentsBuildNothing) {
    // A define form without sections counts the same as an empty text or one of comments alone:
    // the read still returns a problem that can be dereferenced, with its containers empty.
    for (const std::string text : {"", "; nothing\n;; at all", "(define (domain d))", "(define (problem p))"}) {
        auto p = read(text);
        EXPECT_TRUE(p->user_types.empty() && p->fluents.empty() && p->actions.empty() && p->instance_map.empty() &&
                    p->expressions.empty())
            << text;
    }
}

TEST_F(PddlGrammarTest, DomainsAndProblemsComeInAnyOrderAndNumber) {
    // The problem comes before both domains and names a domain "other" that neither of them is
    // called, and the type t is declared nowhere. None of this is an error at this stage. Two
    // domains of the same name d add to one model.
    auto p = read(problem("(:domain other) (:objects a - t)") + domain("(:predicates (f ?x - t))") +
                  domain("(:predicates (g))"));
    EXPECT_EQ(p->instance_map.count("a"), 1u);
    // One fluent comes from each domain, f from the first and g from the second, so the later
    // define adds to the earlier one and does not replace it.
    EXPECT_EQ(p->fluents.size(), 2u);
}

TEST_F(PddlGrammarTest, TypesGetTheirParents) {
    struct Case {
        std::string types;
        // Pairs a type name with the names of its bases. An empty set means that the type has no
        // base at all, which differs from {"unresolved<object>"}, where the text wrote "- object".
        std::vector<std::pair<std::string, std::set<std::string>>> expected;
    };
    // A parent written after the dash applies to the names listed since the previous parent. In "a
    // - x b" only a gets x, while b follows the group and has no base. The name x appears only as
    // a parent, yet it becomes a type of its own, so three types are expected.
    const std::vector<Case> cases = {
        // "object" names the model's one object type: no type of that name is
        // declared, and its placeholder parent resolves to the object type.
        {"car truck - vehicle vehicle - object",
         {{"vehicle", {"unresolved<object>"}}, {"car", {"unresolved<vehicle>"}}, {"truck", {"unresolved<vehicle>"}}}},
        // A type named as a parent before its own declaration still gets its parent.
        {"vehicle - object car truck - vehicle",
         {{"vehicle", {"unresolved<object>"}}, {"car", {"unresolved<vehicle>"}}, {"truck", {"unresolved<vehicle>"}}}},
        {"vehicle - thing car - vehicle thing - object",
         {{"thing", {"unresolved<object>"}}, {"vehicle", {"unresolved<thing>"}}, {"car", {"unresolved<vehicle>"}}}},
        {"object a - object", {{"a", {"unresolved<object>"}}}},
        {"a b", {{"a", {}}, {"b", {}}}},
        {"a - x b", {{"x", {}}, {"a", {"unresolved<x>"}}, {"b", {}}}},
    };
    for (const Case& c : cases) {
        // The name a has the base object in one case, none in another and x in a third, so a
        // shared environment could let one case's parents show up in another.
        Environment local;
        auto p = testing::read_pddl(local, domain("(:types " + c.types + ")"));
        // The count catches types that nobody expected, such as a declared "object", which the
        // lookups by name below would not notice.
        EXPECT_EQ(p->user_types.size(), c.expected.size()) << c.types;
        for (const auto& [name, parents] : c.expected) {
            // ASSERT ends the test here, because the at() on the next line needs the name to be
            // present.
            ASSERT_TRUE(p->has_user_type(name)) << c.types << ": " << name;
            EXPECT_EQ(bases(p->user_types.at(name)), parents) << c.types << ": " << name;
        }
    }
}

TEST_F(PddlGrammarTest, ObjectsWithoutTypeAreOfTheObjectType) {
    // The type t covers both a and b, which stand before its dash. The name c comes after the
    // group, so it has no type written and falls back to the object type.
    auto p = read(problem("(:objects a b - t c)"));
    // Compares with the type the factory returns and not with a name, so c must have the model's
    // real object type and no placeholder called object.
    EXPECT_EQ(p->instance_map.at("c")->type(), env.model_factory->make_object_type());
    EXPECT_EQ(p->instance_map.at("a")->type()->reference_name(), "unresolved<t>");
    EXPECT_EQ(p->instance_map.at("b")->type()->reference_name(), "unresolved<t>");
}

TEST_F(PddlGrammarTest, FormalParametersKeepTheirOrderAndTypes) {
    // One type serves ?x and ?y, since both stand before "- place". Dashes inside names become
    // underscores, so at-loc is found as at_loc and ?from-here as _param_from_here, while the dash
    // with spaces around it separates a name from its type.
    auto p = read(domain("(:predicates (at-loc ?x ?y - place ?z - (either b a) ?from-here - thing))"
                         "(:functions (fuel-level ?v - vehicle))"));
    auto f = p->fluents.at("at_loc");
    EXPECT_EQ(f->type()->kind(), model::TypeBase::BOOLEAN);
    std::vector<std::string> params;
    // Joins name and type into one string, so that a single vector comparison checks the order of
    // the parameters, their names and their types.
    for (const auto& q : f->parameters()) params.push_back(q->name() + ":" + q->type()->reference_name());
    EXPECT_EQ(params, (std::vector<std::string>{"_param_x:unresolved<place>", "_param_y:unresolved<place>",
                                                "_param_z:unresolved<#either#1>",
                                                "_param_from_here:unresolved<thing>"}));
    // An entry of :functions has no type written after it and becomes a rational fluent, where an
    // entry of :predicates becomes a Boolean one.
    EXPECT_EQ(p->fluents.at("fuel_level")->type()->kind(), model::TypeBase::RATIONAL);
}

// A group is the set of its members: written in any order, case or
// repetition, it is one type, named after its members in name order.
TEST_F(PddlGrammarTest, EitherGroupsAreOneTypePerSetOfMembers) {
    // The three groups differ only in spelling: (either B a a) loses its repeated a and the upper
    // case of B, and (either b a) is put in name order. Each comes down to the members a and b,
    // hence the single name either_a_b.
    auto p = read(domain("(:types a b)(:predicates (p ?x - (either a b)) (q ?y - (either B a a)) (r ?z - (either b a)))"));
    EXPECT_TRUE(p->has_user_type("either_a_b"));
    EXPECT_FALSE(p->has_user_type("either_b_a"));
    // The equal types below show that p, q and r use the same group type, which the check of the
    // name alone would not prove.
    auto group = p->fluents.at("p")->parameters().at(0)->type();
    EXPECT_EQ(p->fluents.at("q")->parameters().at(0)->type(), group);
    EXPECT_EQ(p->fluents.at("r")->parameters().at(0)->type(), group);
    // The placeholders of the members stay as they are.
    EXPECT_TRUE(env.model_factory->make_unresolved_type("a")->base_types().empty());
}

// Operands of or, + and * come out last written first, so (+ 1 2 3) prints as (3.0 + 2.0 + 1.0).
// The arguments of f and the two sides of =, <=, - and / keep their written order, which matters
// because swapping the sides of - or / would change the value.
TEST_F(PddlGrammarTest, ExpressionsKeepTheirShapes) {
    // Leading zeros do not make a number octal: 007 is 7.0 and 010 is 10.0. A fraction is held
    // exactly, so 2.50 prints as 5/2. The last goal compares truth values with < and is still
    // read, because the grammar does not check the types of operands.
    auto p = read(domain("(:predicates (p) (q) (r))") +
                  problem("(:goal (or (p) (q) (r)))"
                          "(:goal (f a b c))"
                          "(:goal (= (+ 1 2 3) (* 007 010 2.50)))"
                          "(:goal (<= (- ?x 1) (/ ?duration 2)))"
                          "(:goal (not (>= x (< true false))))"));
    // The statements the grammar made, without those of the closed world.
    EXPECT_EQ(testing::printed_statement_list(p->expressions),
              (std::vector<std::string>{
                  "[end] (unresolved<r> or unresolved<q> or unresolved<p>)",
                  "[end] unresolved<f>(unresolved<a>, unresolved<b>, unresolved<c>)",
                  "[end] ((3.0 + 2.0 + 1.0) == (5/2 * 10.0 * 7.0))",
                  "[end] ((unresolved<_param_x> - 1.0) <= (duration / 2.0))",
                  "[end] (not (unresolved<x> >= (true < false)))",
              }));
}

TEST_F(PddlGrammarTest, DurativeActionsCollectDurationConditionAndEffects) {
    // The same "=" means two things by position: in the duration it is the comparison "==", while
    // in the effect (= (level) 3) becomes the assignment ":= 3.0". A fact in an effect is likewise
    // assigned true, and one under not is assigned false.
    auto p = read(domain("(:durative-action pick-up :parameters (?o - obj ?r - room)"
                         " :duration (= ?duration 5)"
                         " :condition (and (at start (in ?o ?r)) (over all (free)))"
                         " :effect (and (at start (not (in ?o ?r))) (at end (holding ?o))"
                         "              (at end (= (level) 3)) (at end (and (p) (not (q))))))"));
    // The action is stored under the prefix action_ with its dash turned into an underscore, so
    // pick-up is found as action_pick_up.
    ASSERT_EQ(p->actions.count("action_pick_up"), 1u);
    auto a = p->actions.at("action_pick_up");
    std::vector<std::string> params;
    for (const auto& q : a->parameters()) params.push_back(q->name());
    EXPECT_EQ(params, (std::vector<std::string>{"_param_o", "_param_r"}));
    // Collected in a set because the order of the statements is not part of what this test fixes.
    std::set<std::string> statements;
    for (const auto& s : action_statements(a)) statements.insert(s);
    // A time around an "and" applies to each of its members: (at end (and (p) (not (q)))) gives
    // two separate assignments at the end. The parameters ?o and ?r are still placeholders inside
    // the statements, although the action already holds them as parameters.
    EXPECT_EQ(statements, (std::set<std::string>{
                              "(duration == 5.0)",
                              "[start] unresolved<in>(unresolved<_param_o>, unresolved<_param_r>)",
                              "(all) unresolved<free>",
                              "[start] (unresolved<in>(unresolved<_param_o>, unresolved<_param_r>) := false)",
                              "[end] (unresolved<holding>(unresolved<_param_o>) := true)",
                              "[end] (unresolved<level> := 3.0)",
                              "[end] (unresolved<p> := true)",
                              "[end] (unresolved<q> := false)",
                          }));
}

TEST_F(PddlGrammarTest, UncontrollableDurationsBecomeIntervals) {
    // A bound counts by its meaning and not by the side ?duration stands on: (<= 2 ?duration) is a
    // lower bound of 2, like (>= ?duration 2). In the third case the later (>= ?duration 2) and (=
    // ?duration 3) do not narrow the interval [1.0, 5.0]. A lone equality stays an equation and
    // does not become [4.0, 4.0].
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(and (>= ?duration 2) (<= ?duration 5))", "(duration :in [2.0, 5.0])"},
        {"(and (<= 2 ?duration) (>= 5 ?duration))", "(duration :in [2.0, 5.0])"},
        // The and holds its conjuncts last written first, so of two bounds of
        // one side the first written is kept.
        {"(and (>= ?duration 1) (<= ?duration 5) (>= ?duration 2) (= ?duration 3))", "(duration :in [1.0, 5.0])"},
        {"(= ?duration 4)", "(duration == 4.0)"},
    };
    for (const auto& [duration, expected] : cases) {
        Environment local;
        auto p = testing::read_pddl(local, domain("(:uncontrollable-durative-action a :parameters ()"
                                                  " :duration " + duration + " :condition (and) :effect (and))"));
        // Comparing with a vector of one element also shows that the empty (and) of the condition
        // and of the effect adds no statement.
        EXPECT_EQ(action_statements(p->actions.at("action_a")), std::vector<std::string>{expected}) << duration;
    }
}

TEST_F(PddlGrammarTest, InitialValuesAndGoals) {
    // A value without a time holds at the start, and "at" with a number sets a fact at that time,
    // so (at 2.5 (= (g) 1)) prints under [5/2]. The timed entries are deliberately out of order:
    // 10 comes before 5.
    auto p = read(problem("(:init (p a) (not (q)) (= (f a) 3) (at 10 (p b)) (at 5 (not (r)))"
                          "       (at 2.5 (= (g) 1)))"
                          "(:goal (p c))"
                          "(:metric minimize (total-time))"));
    std::set<std::string> statements;
    for (const auto& s : printed_statements(*p)) statements.insert(s);
    EXPECT_EQ(statements, (std::set<std::string>{
                              "[start] (unresolved<p>(unresolved<a>) := true)",
                              "[start] (unresolved<q> := false)",
                              "[start] (unresolved<f>(unresolved<a>) := 3.0)",
                              "[10.0] (unresolved<p>(unresolved<b>) := true)",
                              "[5.0] (unresolved<r> := false)",
                              "[5/2] (unresolved<g> := 1.0)",
                              "[end] unresolved<p>(unresolved<c>)",
                          }));
    // The metric (minimize (total-time)) is accepted by the grammar but leaves no metric in the
    // model.
    EXPECT_TRUE(p->metrics.empty());
}

// The requirement flags of what the grammar reads are accepted, in any
// order; they declare nothing.
TEST_F(PddlGrammarTest, RequirementsOfTheReadSubsetAreAccepted) {
    auto p = read(domain("(:requirements :strips :typing :equality :negative-preconditions :fluents\n"
                         " :numeric-fluents :durative-actions :duration-inequalities :timed-initial-literals\n"
                         " :uncontrollable-durative-actions :conditional-effects)\n(:predicates (p))"));
    EXPECT_EQ(p->fluents.size(), 1u);
    EXPECT_TRUE(p->expressions.empty());
}

TEST_F(PddlGrammarTest, ErrorsOfTheTextNameTheirLine) {
    const std::string action_head = "(:durative-action a :parameters () :duration (= ?duration 1) :condition (and)\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {domain("(:requirements :open-world)"), "ParserError: Requirement ':open-world' is not supported at line 2"},
        {domain("(:requirements #t)"), "ParserError: Unknown character '#' at line2"},
        {problem("(:metric maximize (total-time))"), "ParserError: syntax error at line 2"},
        {problem("(:init (at truck1 depot))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') "
         "at line 2"},
        {domain("(:predicates (p ?x -))"), "ParserError: syntax error at line 2"},
        {domain("\n(:action a)"), "ParserError: The keyword ':action' is not read at line 3"},
        // The text ends inside the problem: named at its last token.
        {domain("") + "\n\n" + problem("(:goal (p)"), "ParserError: the text ends inside (define at line 6"},
        {domain(action_head + ":effect (at end true))"), "ParserError: Found a malformed effect at line 3"},
        {domain(action_head + ":effect (= 3 (f)))"), "ParserError: Found a malformed effect at line 3"},
        {domain(action_head + ":effect\n(at start (or (p) (q))))"), "ParserError: Found a malformed effect at line 4"},
        {problem("(:init (or (p) (q)))"), "ParserError: Found a malformed effect at line 2"},
        {domain("(:uncontrollable-durative-action a :parameters () :duration (and (>= ?duration 2))\n"
                ":condition (and) :effect (and))"),
         "ParserError: Missing upper bound of an uncontrollable duration at line 3"},
        {domain("(:uncontrollable-durative-action a :parameters () :duration (and (<= ?duration 2))\n"
                ":condition (and) :effect (and))"),
         "ParserError: Missing lower bound of an uncontrollable duration at line 3"},
        {domain("(:uncontrollable-durative-action a :parameters () :duration (and)\n"
                ":condition (and) :effect (and))"),
         "ParserError: Missing lower bound of an uncontrollable duration at line 3"},
        {"(define (domain d)\r\n(:predicates (p ?x -))\r\n)", "ParserError: syntax error at line 2"},
        {domain("(:predicates (p) (p))"), "RedefinitionError: Name 'p' already defined in this scope at line 2"},
        // Numeric effects the grammar has no form for are named with their
        // line and the assignment that says the same.
        {domain(action_head + ":effect (and (at end (p))\n(at end (decrease (fuel) 12.0))))"),
         "ParserError: Numeric effect (decrease f e) is not supported; write it as (= f (- f e)) at line 4"},
        {domain(action_head + ":effect (at start (increase (fuel ?x) 1)))"),
         "ParserError: Numeric effect (increase f e) is not supported; write it as (= f (+ f e)) at line 3"},
        {domain(action_head + ":effect (at end (assign (fuel))))"),
         "ParserError: Numeric effect (assign f e) is not supported; write it as (= f e) at line 3"},
        {domain(action_head + ":effect (at end (scale-up (fuel) 2)))"),
         "ParserError: Numeric effect (scale-up f e) is not supported; write it as (= f (* f e)) at line 3"},
        {domain(action_head + ":effect (at end (scale-down (fuel) 2)))"),
         "ParserError: Numeric effect (scale-down f e) is not supported; write it as (= f (/ f e)) at line 3"},
        {problem("(:init\n(increase (f) 1))"),
         "ParserError: Numeric effect (increase f e) is not supported; write it as (= f (+ f e)) at line 3"},
        // Conditional effects the model has no assignment for.
        {domain(action_head + ":effect (when (at end (p))\n(when (at end (q)) (at end (r)))))"),
         "ParserError: Found a conditional effect inside a conditional effect at line 4"},
        {domain(action_head + ":effect (when (at start (p)) (at end (q))))"),
         "ParserError: Found a conditional effect whose condition and effect are at different times at line 3"},
        {domain(action_head + ":effect (when (at end (p)) (at end (= (f) 1))))"),
         "ParserError: Found a conditional effect that makes no fact true or false at line 3"},
    };
    // The texts share the fixture's env, so a read that fails must leave nothing behind that
    // changes the message of a later case, even though many of them define an action a.
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
}

// A "-" directly before a digit makes a negative number, wherever PDDL has a
// number: initial values, terms, durations and times.
TEST_F(PddlGrammarTest, NegativeNumbersAreNumbers) {
    // In (- 5 -4) the first dash has a space after it and is the operator, while the second
    // touches a digit and is a sign, which gives (5.0 - -4.0). Leading zeros stay decimal behind a
    // sign too: -010 is -10.0 and -007 is -7.0.
    auto p = read(domain("(:durative-action a :parameters () :duration (= ?duration -1)\n"
                         " :condition (at start (> (x) -0.5)) :effect (at end (= (x) (- 5 -4))))") +
                  problem("(:init (= (x) -4) (= (y) -2.50) (= (z) -010) (at -1 (p)))"
                          "(:goal (< (x) -007))"));
    std::set<std::string> statements;
    // The statements of the problem and those of the action are kept apart in the model, so both
    // are gathered into one set to be compared at once.
    for (const auto& s : printed_statements(*p)) statements.insert(s);
    for (const auto& s : action_statements(p->actions.at("action_a"))) statements.insert(s);
    EXPECT_EQ(statements, (std::set<std::string>{
                              "(duration == -1.0)",
                              "[start] (unresolved<x> > -1/2)",
                              "[end] (unresolved<x> := (5.0 - -4.0))",
                              "[start] (unresolved<x> := -4.0)",
                              "[start] (unresolved<y> := -5/2)",
                              "[start] (unresolved<z> := -10.0)",
                              "[-1.0] (unresolved<p> := true)",
                              "[end] (unresolved<x> < -7.0)",
                          }));
}

// The conditional effects on one fact at one time become one assignment:
// the pair the writer writes for a Boolean effect that reads the state gives
// that effect back; alone, a conditional effect keeps the fact where its
// condition fails.
TEST_F(PddlGrammarTest, ConditionalEffectsBecomeAssignments) {
    struct Case {
        const char* effect;
        // The statements expected besides the duration, which is the same in each case and is
        // filtered out before the comparison.
        std::set<std::string> statements;
    };
    // In the first case q becomes true where p holds and false where it does not, so q := p says
    // the same. A lone (when (r) (s)) has no effect where r fails, so s must keep its value: s :=
    // r or s. To make t false under r, the form is t := t and not r, which leaves t unchanged when
    // r is false.
    const Case cases[] = {
        {"(and (when (at end (p)) (at end (q))) (when (at end (not (p))) (at end (not (q)))))",
         {"[end] (unresolved<q> := unresolved<p>)"}},
        {"(and (when (at start (not (p))) (at start (q))) (when (at start (p)) (at start (not (q)))))",
         {"[start] (unresolved<q> := (not unresolved<p>))"}},
        {"(and (when (at end (and (p) (r))) (at end (q)))\n"
         "     (when (at end (not (and (p) (r)))) (at end (not (q)))) (at start (r)))",
         {"[end] (unresolved<q> := (unresolved<r> and unresolved<p>))", "[start] (unresolved<r> := true)"}},
        {"(when (at start (r)) (at start (s)))", {"[start] (unresolved<s> := (unresolved<r> or unresolved<s>))"}},
        {"(when (at end (r)) (at end (not (s))))",
         {"[end] (unresolved<s> := (unresolved<s> and (not unresolved<r>)))"}},
        {"(when (at end (r)) (at end (and (s) (not (t)))))",
         {"[end] (unresolved<s> := (unresolved<r> or unresolved<s>))",
          "[end] (unresolved<t> := (unresolved<t> and (not unresolved<r>)))"}},
        // A condition without a time is read at its effect's.
        {"(at end (when (r) (s)))", {"[end] (unresolved<s> := (unresolved<r> or unresolved<s>))"}},
        // Two conditional effects on one fact at two times are two effects.
        {"(and (when (at start (r)) (at start (s))) (when (at end (r)) (at end (s))))",
         {"[start] (unresolved<s> := (unresolved<r> or unresolved<s>))",
          "[end] (unresolved<s> := (unresolved<r> or unresolved<s>))"}},
    };
    for (const Case& c : cases) {
        Environment local;
        // The parenthesis added after the effect closes the action, and domain() closes the
        // define, so the effect text of a case has to be balanced in itself.
        auto p = testing::read_pddl(local, domain("(:requirements :conditional-effects)\n"
                                                  "(:durative-action a :parameters () :duration (= ?duration 1)\n"
                                                  " :condition (and) :effect " +
                                                  std::string(c.effect) + ")"));
        std::set<std::string> statements;
        // Only the exact text of the fixed duration is skipped, so any other statement the reader
        // adds makes the comparison fail.
        for (const auto& s : action_statements(p->actions.at("action_a")))
            if (s != "(duration == 1.0)") statements.insert(s);
        EXPECT_EQ(statements, c.statements) << c.effect;
    }
}

TEST_F(PddlGrammarTest, DeeplyNestedExpressionsParse) {
    std::string goal = "(p)";
    // Each pass wraps the whole text once more, which ends in 5000 nested nots around (p). Reading
    // the text, and releasing the model when the test ends, both have to cope with that depth.
    for (int i = 0; i < 5000; ++i) goal = "(not " + goal + ")";
    auto p = read(problem("(:goal " + goal + ")"));
    // Only the number of statements is checked: the nested nots belong to one goal and must not be
    // split into several.
    ASSERT_EQ(p->expressions.size(), 1u);
}

}  // namespace
}  // namespace ruvel
