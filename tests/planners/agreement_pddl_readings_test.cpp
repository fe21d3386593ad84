// Every planner on PDDL domains that the reader reads as PDDL 2.1 means
// them: conditional effects whose condition is a conjunction of timed
// conditions, a plain and a conditional effect on one fact, names of
// different kinds spelled alike, names that differ in "-" and "_", and the
// unary minus. Each answer and each plan must agree with the validator and
// the replay.
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// One domain and the problems read with it.
struct DomainCases {
    // Held as a string, since some tests build the domain text at run time from a name or a
    // duration.
    std::string domain;
    // The tests give a case its problem text as a character pointer, so a text built at run time
    // must stay in a named string until the run is over, as `along` and `both` do in the road
    // test.
    std::vector<AgreementCase> cases;
};

// Runs each case through every planner variant, with a reader that replaces the usual one: the
// case holds only the problem's text, and the reader joins it to the shared domain.
void expect_agreement_in(const DomainCases& domain) {
    for (const AgreementCase& c : domain.cases) {
        // The lambda holds `domain` by reference, which is enough because it is used within this
        // call; a reader kept for longer would need a copy.
        expect_agreement(c, planner_variants(), [&](Environment& env, const std::string& problem) {
            return read_pddl_texts(env, domain.domain, problem);
        });
    }
}

// The condition of `when` is an `and` of two timed conditions, not one timed condition over an
// `and`. Nothing writes p or r, so the initial state decides: with both listed, s becomes true at
// 1. Without r the step still runs and gives g, but s stays false and the goal fails.
TEST(PddlReadingsAgreement, AConditionOfTimedConditions) {
    const DomainCases conjunction{
        "(define (domain w11) (:requirements :strips :durative-actions :conditional-effects)\n"
        " (:predicates (p) (r) (s) (g))\n"
        " (:durative-action act :parameters () :duration (= ?duration 1) :condition (at start (p))\n"
        "  :effect (and (when (and (at end (p)) (at end (r))) (at end (s))) (at end (g)))))\n",
        {
            {"both conditions hold", "(define (problem w) (:domain w11) (:init (p) (r)) (:goal (and (g) (s))))",
             {Answer::Plan}, {}, {{"0: action_act() [1]\n", true}}},
            {"one condition fails", "(define (problem w) (:domain w11) (:init (p)) (:goal (and (g) (s))))",
             {Answer::NoPlan}, {}, {{"0: action_act() [1]\n", false}}},
        }};
    expect_agreement_in(conjunction);
    // Here the `when` is the whole effect, with no `and` around it, and its condition is an `and`
    // with a single member. s has no other source, so a plan exists only if that effect fires.
    const DomainCases one_conjunct{
        "(define (domain d) (:requirements :typing :durative-actions :conditional-effects)\n"
        " (:predicates (p) (r) (s))\n"
        " (:durative-action go :parameters () :duration (= ?duration 2) :condition (at start (p))\n"
        "  :effect (when (and (at end (r))) (at end (s)))))\n",
        {{"a conjunction of one", "(define (problem pr) (:domain d) (:init (p) (r)) (:goal (s)))", {Answer::Plan},
          {}, {{"0: action_go() [2]\n", true}}}}};
    expect_agreement_in(one_conjunct);
}

// Durations of six decimals, as in competition domains (356.799988): a step
// planned to start at the instant another ends, after its end effect, keeps
// that order in the validator.
TEST(PddlReadingsAgreement, StepsThatMeetAfterDurationsOfSixDecimals) {
    // Takes the durations as text, so the reader gets the exact decimals and no double rounds them
    // first. The three actions form a forced chain: prep gives ready, drive needs ready and gives
    // at_b, and load needs at_b throughout its run.
    auto domain = [](const char* prep, const char* drive) {
        return std::string("(define (domain r) (:requirements :strips :durative-actions)\n"
                           " (:predicates (ready) (at_a) (at_b) (done))\n"
                           " (:durative-action prep :parameters () :duration (= ?duration ") +
               prep +
               ")\n  :condition (at start (at_a)) :effect (at end (ready)))\n"
               " (:durative-action drive :parameters () :duration (= ?duration " +
               drive +
               ")\n  :condition (at start (ready)) :effect (and (at start (not (at_a))) (at end (at_b))))\n"
               " (:durative-action load :parameters () :duration (= ?duration 1)\n"
               "  :condition (over all (at_b)) :effect (at end (done))))\n";
    };
    const char* problem = "(define (problem p) (:domain r) (:init (at_a)) (:goal (done)))";
    // The listed plan in decimals: prep ends at 1.000006, drive starts 0.01 later at 1.010006 and
    // lasts 1.000008, so it ends at 2.010014, exactly where load starts. That is valid because
    // `over all` leaves out the start instant, so load needs at_b only after drive's end effect.
    // Fractions keep the two instants equal.
    expect_agreement_in({domain("1.000006", "1.000008"),
                         {{"near 1", problem, {Answer::Plan}, {},
                           {{"0: action_prep() [500003/500000]\n505003/500000: action_drive() [125001/125000]\n"
                             "1005007/500000: action_load() [1]\n",
                             true}}}}});
    // drive starts at 356.809988 and ends at 763.109984; its start rounded
    // to 5 decimals would put the end at 763.10999, after load's start.
    expect_agreement_in({domain("356.799988", "406.299996"), {{"in the hundreds", problem, {Answer::Plan}}}});
}

// Both effects may write q at the same instant of one step, which must count as one write and not
// as a clash. In the first domain y is never true, so the conditional add stays silent and q has
// to come from the plain add.
TEST(PddlReadingsAgreement, APlainAndAConditionalEffectOnOneFact) {
    const DomainCases plain_add{
        "(define (domain d) (:requirements :durative-actions :conditional-effects) (:predicates (x) (y) (q))\n"
        " (:durative-action go :parameters () :duration (= ?duration 1) :condition (at start (x))\n"
        "  :effect (and (at end (q)) (when (at end (y)) (at end (q))))))\n",
        {{"an add beside a conditional add", "(define (problem pr) (:domain d) (:init (x)) (:goal (q)))",
          {Answer::Plan}, {}, {{"0: action_go() [1]\n", true}}}}};
    expect_agreement_in(plain_add);
    // A delete beside (when (at end (y)) (at end (q))): q becomes y.
    const DomainCases plain_delete{
        "(define (domain d2) (:requirements :durative-actions :conditional-effects)\n"
        " (:predicates (x) (y) (q) (done))\n"
        " (:durative-action go :parameters () :duration (= ?duration 1) :condition (at start (x))\n"
        "  :effect (and (at end (not (q))) (at end (done)) (when (at end (y)) (at end (q))))))\n",
        {
            {"the condition fails", "(define (problem pr2) (:domain d2) (:init (x) (q)) (:goal (done)))",
             {Answer::Plan}, {}, {{"0: action_go() [1]\n", true}}},
            {"the delete wins where the condition fails",
             "(define (problem pr2) (:domain d2) (:init (x) (q)) (:goal (and (done) (q))))", {Answer::NoPlan}, {},
             {{"0: action_go() [1]\n", false}}},
            {"the add wins where the condition holds",
             "(define (problem pr2) (:domain d2) (:init (x) (y)) (:goal (and (done) (q))))", {Answer::Plan}, {},
             {{"0: action_go() [1]\n", true}}},
        }};
    // The three cases trace q through the step. With q true and y false at the start, q ends
    // false, so a goal of done alone is met and one that also asks for q is not. With y true and q
    // false at the start, the add overrides the delete and q ends true.
    expect_agreement_in(plain_delete);
}

// A chain of roads: every road not listed is false by the closed world,
// which the forward planner reads without a statement per fact and the
// others read written out.
TEST(PddlReadingsAgreement, AChainOfRoadsInAClosedWorld) {
    // No effect writes road, so the roads of the initial state hold for the whole plan.
    const std::string domain =
        "(define (domain big) (:requirements :typing :durative-actions) (:types loc)\n"
        " (:predicates (at_ ?l - loc) (road ?a ?b - loc))\n"
        " (:durative-action go :parameters (?a ?b - loc) :duration (= ?duration 1)\n"
        "  :condition (and (at start (at_ ?a)) (at start (road ?a ?b)))\n"
        "  :effect (and (at start (not (at_ ?a))) (at end (at_ ?b)))))\n";
    std::string objects;
    std::string roads;
    // Six places give five roads, l0 to l1 up to l4 to l5. The other 31 of the 36 ordered pairs,
    // each place with itself included, are left to the closed world.
    for (int i = 0; i < 6; ++i) {
        objects += " l" + std::to_string(i);
        if (i > 0) roads += " (road l" + std::to_string(i - 1) + " l" + std::to_string(i) + ")";
    }
    auto problem = [&](const std::string& goal) {
        return "(define (problem bp) (:domain big) (:objects" + objects + " - loc) (:init (at_ l0)" + roads +
               ") (:goal " + goal + "))";
    };
    const std::string along = problem("(at_ l3)");
    // A move takes at_ away from its origin at its start and gives it to the destination at its
    // end, and each place has at most one road out. So at most one place holds at any instant, and
    // no plan reaches this goal.
    const std::string both = problem("(and (at_ l3) (at_ l2))");
    // Each move starts 1/100 after the one before it ends: 0 + 1 + 0.01 = 1.01 = 101/100, then
    // 1.01 + 1 + 0.01 = 2.02 = 101/50. The gap lets a move's start condition read the at_ that the
    // previous end wrote.
    const char* chain = "0: action_go(l0, l1) [1]\n101/100: action_go(l1, l2) [1]\n101/50: action_go(l2, l3) [1]\n";
    // The rejected plan fails twice over: no road from l0 to l2 is listed, and it stops short of
    // l3.
    expect_agreement_in({domain,
                         {{"along the chain", along.c_str(), {Answer::Plan}, {},
                           {{chain, true}, {"0: action_go(l0, l2) [1]\n", false}}, 16},
                          {"in two places at once", both.c_str(), {Answer::NoPlan}}}});
}

TEST(PddlReadingsAgreement, NamesSpelledAlike) {
    // Puts the given name in both the declaration and the end effect, so the clashing predicate is
    // written in every plan and not merely declared.
    auto travel = [](const std::string& predicate) {
        return "(define (domain rtam) (:requirements :strips :typing :durative-actions) (:types place)\n"
               " (:predicates (atx ?p - place) (" + predicate + "))\n"
               " (:durative-action go :parameters (?from - place ?to - place) :duration (= ?duration 2)\n"
               "  :condition (at start (atx ?from))\n"
               "  :effect (and (at start (not (atx ?from))) (at end (atx ?to)) (at end (" + predicate + ")))))\n";
    };
    // The goal leaves out the clashing predicate, so this one problem serves every spelling. The
    // second plan checks that names in a plan are matched without regard to case.
    const AgreementCase go{"go to the shop",
                           "(define (problem p1) (:domain rtam) (:objects home shop - place) (:init (atx home))"
                           " (:goal (and (atx shop))))",
                           {Answer::Plan},
                           {},
                           {{"0: action_go(home, shop) [2]\n", true}, {"0: action_GO(Home, SHOP) [2]\n", true}}};
    // The names clash in turn with an object, a type and the name that the action go carries in
    // plans, some in another case, since PDDL names ignore case.
    for (const std::string predicate : {"shop", "Shop", "SHOP", "place", "action_go", "Action_Go"}) {
        SCOPED_TRACE(predicate);
        expect_agreement_in({travel(predicate), {go}});
    }
    // The predicate is now `visited`, which clashes with nothing, so only the object `place` is
    // under test. The second plan is a legal move that also gives visited, but it ends at shop and
    // misses the goal.
    const AgreementCase object_place{"an object named as its type",
                                     "(define (problem p1) (:domain rtam) (:objects home shop place - place)"
                                     " (:init (atx home)) (:goal (and (atx place) (visited))))",
                                     {Answer::Plan},
                                     {},
                                     {{"0: action_go(home, place) [2]\n", true},
                                      {"0: action_go(home, shop) [2]\n", false}}};
    expect_agreement_in({travel("visited"), {object_place}});
}

// In plans loc_1 keeps its name and loc-1 appears as loc_1_2, even though loc-1 is declared first.
// Both objects satisfy the start condition, so go can run on either and only the goal tells them
// apart: swapping the two names would turn each expected answer round.
TEST(PddlReadingsAgreement, NamesThatDifferInDashAndUnderscore) {
    const DomainCases places{
        "(define (domain d6) (:requirements :strips :typing :durative-actions) (:types place)\n"
        " (:predicates (loc ?x - place) (g ?x - place))\n"
        " (:durative-action go :parameters (?x - place) :duration (= ?duration 1)\n"
        "  :condition (at start (loc ?x)) :effect (at end (g ?x))))\n",
        {
            {"the object written with _ is the goal",
             "(define (problem p6) (:domain d6) (:objects loc-1 loc_1 - place) (:init (loc loc-1) (loc loc_1))"
             " (:goal (g loc_1)))",
             {Answer::Plan}, {}, {{"0: action_go(loc_1) [1]\n", true}, {"0: action_go(loc_1_2) [1]\n", false}}},
            {"the object written with - is the goal",
             "(define (problem p6) (:domain d6) (:objects loc-1 LOC_1 - place) (:init (loc loc-1) (loc LOC_1))"
             " (:goal (g loc-1)))",
             {Answer::Plan}, {}, {{"0: action_go(loc_1_2) [1]\n", true}, {"0: action_go(loc_1) [1]\n", false}}},
        }};
    expect_agreement_in(places);
}

// Trace: x = -1 is above -1.5, and -y = 0.5 is above 0.25, so a may start. Its start sets y to
// -0.5 - (-1) = 0.5; its end sets x to -3 and y to 0.5 + (-2) = -1.5. At 2.01 b finds exactly
// these values. The texts mix `(- 1.5)`, a minus applied to a number, with `-3`, a signed number,
// and both must give the same values.
TEST(PddlReadingsAgreement, UnaryMinus) {
    const DomainCases numbers{
        "(define (domain n10) (:requirements :durative-actions :fluents :negative-preconditions)\n"
        " (:predicates (g) (h)) (:functions (x) (y))\n"
        " (:durative-action a :parameters () :duration (= ?duration 2)\n"
        "  :condition (and (at start (> (x) (- 1.5))) (at start (> (- (y)) 0.25)) (at start (not (g))))\n"
        "  :effect (and (at end (assign (x) (- 3))) (at end (assign (y) (+ (y) -2)))\n"
        "               (at start (assign (y) (- (y) (- 1)))) (at end (g))))\n"
        " (:durative-action b :parameters () :duration (= ?duration 1)\n"
        "  :condition (and (at start (= (x) -3)) (at start (= (y) (- 1.5)))) :effect (at end (h))))\n",
        {{"negated numbers and fluents",
          "(define (problem n10p) (:domain n10) (:init (= (x) (- 1)) (= (y) -0.5)) (:goal (and (g) (h))))",
          {Answer::Plan}, {}, {{"0: action_a() [2]\n201/100: action_b() [1]\n", true}}}}};
    expect_agreement_in(numbers);
}

// An ANML type named as PDDL names the type of every object.
TEST(PddlReadingsAgreement, AnAnmlTypeNamedObject) {
    // This text is ANML, so it goes to `expect_agreement` with its default reader and not through
    // `expect_agreement_in`, which would pair it with a PDDL domain.
    expect_agreement({"a type named object",
                      "type object;\n"
                      "instance object o1;\n"
                      "fluent boolean g(object x) := false;\n"
                      "action a(object x) { duration := 1; [end] g(x) := true; };\n"
                      "goal [end] g(o1);\n",
                      {Answer::Plan},
                      {},
                      {{"0: a(o1) [1]\n", true}}});
}

}  // namespace
}  // namespace ruvel::testing
