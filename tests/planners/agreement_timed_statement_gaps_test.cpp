// Two timed statements of the problem on one fluent, at gaps around 10^-5
// before, across and after 0, the fluent named directly or through a
// constant, a constant object or a fluent argument. Plans are read to 5
// decimals, so after 0 two statements at different times that round alike,
// where the earlier writes what the later touches, are read otherwise than
// exactly: the forward and SMT planners refuse them and `validate` refuses
// the problem alike, with one message naming both; so are two writes after
// 0 at exactly one time, a double effect no plan passes. Everything else is read
// exactly, statements before 0 before every step however close to 0: each
// answer agrees with the validator and the exact replay on `0: a() [1]`,
// and a problem whose plan they accept is never answered "no plan".
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "export/export_test_support.h"
#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

// `x`, a multiple of 10^-6, written as a decimal.
std::string decimal(const rational& x) {
    const long millionths = static_cast<long>((x * rational(1000000)).numerator());
    const long whole = millionths < 0 ? -millionths : millionths;
    const std::string fraction = std::to_string(1000000 + whole % 1000000).substr(1);
    return (millionths < 0 ? "-" : "") + std::to_string(whole / 1000000) + "." + fraction;
}

rational millionths(long n) { return rational(n) / rational(1000000); }

// How the first statement names the fluent the second names directly.
struct Naming {
    const char* name;
    const char* declarations;
    const char* through;
    const char* direct;
    // A fluent of type L, which holds l1 until l2 is written, rather than a
    // Boolean one, false until true is.
    bool object = false;
    // The reference is known only in the state (an argument reads a
    // fluent): two writes at one time meet there, in a plan, not in the
    // problem.
    bool in_the_state = false;
};

const Naming kNamings[] = {
    {"directly", "", "h(l1)", "h(l1)"},
    {"through a constant", "constant L c := l1;\n", "h(c)", "h(l1)"},
    {"through a fluent argument", "fluent L sel := l1;\n", "h(sel)", "h(l1)", false, true},
    {"through a constant object", "constant Robot rr := r1;\n", "rr.pos", "r1.pos", true},
};

std::string written(const Naming& n, const std::string& reference, bool on) {
    if (n.object) return reference + " := " + (on ? "l2" : "l1");
    return reference + " := " + (on ? "true" : "false");
}

std::string holds(const Naming& n, const std::string& reference, bool on) {
    if (n.object) return on ? reference + " == l2" : "not (" + reference + " == l2)";
    return on ? reference : "not " + reference;
}

enum class Shape { TwoWrites, WriteThenRead, WriteThenFailingRead, ReadThenWrite };

struct ShapeCase {
    const char* name;
    Shape shape;
};

const ShapeCase kShapes[] = {
    {"two writes", Shape::TwoWrites},
    {"a write and a read of its value", Shape::WriteThenRead},
    {"a write and a read of the value before it", Shape::WriteThenFailingRead},
    {"a read and a write", Shape::ReadThenWrite},
};

// The fluents the statements touch, and `a`, which touches none of them.
const char* const kDeclarations =
    "type L;\ninstance L l1, l2;\nfluent boolean h(L x);\n"
    "type Robot with { fluent L pos; };\ninstance Robot r1, r2;\n"
    "[start] { h(l1) := false; h(l2) := false; r1.pos := l1; r2.pos := l1; };\n"
    "fluent boolean done := false;\naction a() { duration := 1; [end] done := true; };\ngoal [end] done;\n";

// The problem: `a` touches nothing of the fluent; the two statements at t1
// and t2 (t1 <= t2) touch it.
std::string problem_text(const Naming& n, Shape shape, const std::string& t1, const std::string& t2) {
    std::string text = std::string(kDeclarations) + n.declarations;
    const std::string first = "[" + t1 + "] ";
    const std::string second = "[" + t2 + "] ";
    switch (shape) {
        case Shape::TwoWrites:
            return text + first + written(n, n.through, true) + ";\n" + second + written(n, n.direct, false) + ";\n";
        case Shape::WriteThenRead:
            return text + first + written(n, n.through, true) + ";\n" + second + holds(n, n.direct, true) + ";\n";
        case Shape::WriteThenFailingRead:
            return text + first + written(n, n.through, true) + ";\n" + second + holds(n, n.direct, false) + ";\n";
        case Shape::ReadThenWrite:
            return text + first + holds(n, n.through, false) + ";\n" + second + written(n, n.direct, true) + ";\n";
    }
    return text;
}

// Whether `0: a() [1]` is valid, read exactly.
bool valid_exactly(Shape shape, const rational& t1, const rational& t2) {
    switch (shape) {
        case Shape::TwoWrites: return t1 != t2;
        case Shape::WriteThenRead: return t1 < t2;
        case Shape::WriteThenFailingRead: return t1 == t2;
        case Shape::ReadThenWrite: return true;
    }
    return false;
}

// Whether plans, read to 5 decimals, read the pair otherwise than exactly.
bool read_at_one_instant(Shape shape, const rational& t1, const rational& t2) {
    return shape != Shape::ReadThenWrite && t1 > rational(0) && t1 != t2 && round(t1, 5) == round(t2, 5);
}

// The simple planner and iterated width refuse the problem's effects and
// conditions after 0; before 0 they answer as the others.
std::map<std::string, Expectation> one_step_planners(Shape shape, const rational& t1, const rational& t2) {
    const bool write_after = (shape == Shape::ReadThenWrite ? t2 : t1) > rational(0) ||
                             (shape == Shape::TwoWrites && t2 > rational(0));
    const bool read_after = shape != Shape::TwoWrites && (shape == Shape::ReadThenWrite ? t1 : t2) > rational(0);
    if (write_after && read_after) return one_step_at_a_time({Answer::Refused, "does not support"});
    if (write_after) return one_step_at_a_time(kTimedEffectRefused);
    if (read_after) return one_step_at_a_time(kTimedConditionRefused);
    return {};
}

const char* const kIndistinct = "at times that plans, read to 5 decimals, cannot tell apart";
const char* const kDoubleWrite = "no plan can pass that instant";

// What the planners and the validator refuse the pair with, or null: the
// pair plans read at one instant otherwise than exactly, or two writes after
// 0 at exactly one time of references the problem names alike, a double
// effect no plan passes.
const char* refusal_of(const Naming& n, Shape shape, const rational& t1, const rational& t2) {
    if (read_at_one_instant(shape, t1, t2)) return kIndistinct;
    if (shape == Shape::TwoWrites && t1 > rational(0) && t1 == t2 && !n.in_the_state) return kDoubleWrite;
    return nullptr;
}

// The refusal of the forward planner's constructor, or "".
std::string ftp_refusal(const ProblemReader& read, const std::string& text) {
    Environment env;
    auto problem = read(env, text);
    try {
        tp::ftp::FtpPlanner planner(env, problem, nullptr);
    } catch (const InvalidParameterError& e) {
        return e.what();
    }
    return "";
}

// The planners and `validate` refuse the problem alike, naming the pair.
void expect_refused_alike(const AgreementCase& c, const ProblemReader& read,
                          const std::vector<PlannerVariant>& variants = planner_variants(),
                          const char* refused_with = kIndistinct) {
    SCOPED_TRACE(std::string("case: ") + c.name);
    const std::string refusal = ftp_refusal(read, c.problem);
    EXPECT_NE(refusal.find(refused_with), std::string::npos) << refusal;
    Environment env;
    auto problem = read(env, c.problem);
    try {
        TTValidator validator(env, problem);
        ADD_FAILURE() << "validate reads the problem the planners refuse";
    } catch (const InvalidParameterError& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    AgreementCase refused = c;
    refused.expected = {Answer::Refused, refusal};
    expect_agreement(refused, variants, read);
}

const ProblemReader kAnml = [](Environment& env, const std::string& text) { return parse_anml(env, text); };

// Two times, t1 <= t2, and where they lie.
struct Pair {
    std::string name;
    rational t1, t2;
};

// Pairs `gaps` millionths apart: near -0.5, ending just before 0, across 0,
// from just after 0, from 0.5 and from 0.499996, which rounds up.
std::vector<Pair> pairs_around_the_rounding(std::initializer_list<long> gaps = {0, 1, 9, 11}) {
    struct Position {
        const char* name;
        rational anchor;
        // Whether the anchor is the second time, else the first.
        bool second = false;
    };
    const Position positions[] = {
        {"before 0", -millionths(499996)},
        {"ending just before 0", -millionths(1), true},
        {"across 0", -millionths(4)},
        {"just after 0", millionths(1)},
        {"after 0", millionths(500000)},
        {"after 0, rounding up", millionths(499996)},
    };
    std::vector<Pair> pairs;
    for (const Position& position : positions) {
        for (long gap : gaps) {
            const rational t1 = position.second ? position.anchor - millionths(gap) : position.anchor;
            const rational t2 = t1 + millionths(gap);
            pairs.push_back({std::string(position.name) + ", " + decimal(t1) + " and " + decimal(t2), t1, t2});
        }
    }
    return pairs;
}

// The planners in their plain settings, the forward planner deordered too
// unless `deordered` is false: the options the others add leave the
// reading of the problem's statements alone, and tables this wide through
// all of them would take minutes.
std::vector<PlannerVariant> plain_variants(bool deordered = true) {
    std::vector<PlannerVariant> chosen;
    for (const auto& v : planner_variants()) {
        const std::string name = v.name;
        if (name == "ftp -r" || name == "ftp -k" || name == "smt -O" || (name == "ftp -d" && !deordered)) continue;
        chosen.push_back(v);
    }
    return chosen;
}

void expect_agreement_at_gaps(const Naming& naming, const std::vector<Pair>& pairs,
                               const std::vector<PlannerVariant>& variants) {
    for (const Pair& pair : pairs) {
        for (const ShapeCase& shape : kShapes) {
            const std::string text = problem_text(naming, shape.shape, decimal(pair.t1), decimal(pair.t2));
            const std::string name = std::string(naming.name) + ", " + shape.name + ", " + pair.name;
            SCOPED_TRACE(text);
            const auto one_step = one_step_planners(shape.shape, pair.t1, pair.t2);
            if (const char* refusal = refusal_of(naming, shape.shape, pair.t1, pair.t2)) {
                expect_refused_alike({name.c_str(), text.c_str(), {}, one_step}, kAnml, variants, refusal);
                continue;
            }
            const bool valid = valid_exactly(shape.shape, pair.t1, pair.t2);
            expect_agreement({name.c_str(), text.c_str(), {valid ? Answer::Plan : Answer::NoPlan}, one_step,
                              {{"0: a() [1]\n", valid}}},
                             variants);
        }
    }
}

TEST(TimedStatementGapsAgreement, NamedDirectly) {
    expect_agreement_at_gaps(kNamings[0], pairs_around_the_rounding(), plain_variants());
}

TEST(TimedStatementGapsAgreement, NamedThroughAConstant) {
    expect_agreement_at_gaps(kNamings[1], pairs_around_the_rounding({0, 1, 11}), plain_variants(false));
}

TEST(TimedStatementGapsAgreement, NamedThroughAFluentArgument) {
    expect_agreement_at_gaps(kNamings[2], pairs_around_the_rounding({0, 1, 11}), plain_variants(false));
}

TEST(TimedStatementGapsAgreement, NamedThroughAConstantObject) {
    expect_agreement_at_gaps(kNamings[3], pairs_around_the_rounding({0, 1, 11}), plain_variants(false));
}

// Statements 10^-6 apart after 0 whose names read constants and fluents:
// the pair is refused where the two name one state variable, or where one
// may, its argument reading a fluent that something writes, and planned
// where they name two; an argument that reads a fluent nothing writes after
// the start names what that fluent keeps.
TEST(TimedStatementGapsAgreement, WhatTheNamesRead) {
    struct Case {
        const char* name;
        const char* statements;
        bool refused;
    };
    const Case cases[] = {
        {"a constant naming another object", "constant L c := l2;\n[0.5] h(c) := true;\n[0.500001] h(l1) := false;\n",
         false},
        {"a constant object naming another object",
         "constant Robot rr := r2;\n[0.5] rr.pos := l2;\n[0.500001] r1.pos := l1;\n", false},
        {"a value read through a constant", "constant L c := l1;\nfluent boolean g := false;\n"
                                            "[0.5] h(l1) := true;\n[0.500001] g := h(c);\n", true},
        {"an argument the earlier statement writes",
         "fluent L sel := l1;\n[0.5] sel := l2;\n[0.500001] h(sel) := true;\n", true},
        {"a fluent argument that keeps naming another reference of its fluent",
         "fluent L sel := l1;\n[0.5] h(sel) := true;\n[0.500001] h(l2) := false;\n", false},
        {"a fluent argument that keeps naming the reference",
         "fluent L sel := l2;\n[0.5] h(sel) := true;\n[0.500001] h(l2) := false;\n", true},
        // Whichever value sel holds when a step may write it: the argument
        // may name h(l2).
        {"a fluent argument a step writes, beside another reference of its fluent",
         "fluent L sel := l1;\naction move() { duration := 1; [end] sel := l2; };\n"
         "[0.5] h(sel) := true;\n[0.500001] h(l2) := false;\n", true},
        {"a fluent argument read before a write",
         "fluent L sel := l1;\nfluent boolean g := false;\n[0.5] g := h(sel);\n[0.500001] h(l2) := true;\n", false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kDeclarations) + c.statements;
        const auto one_step = one_step_at_a_time(kTimedEffectRefused);
        if (c.refused) {
            expect_refused_alike({c.name, text.c_str(), {}, one_step}, kAnml);
            continue;
        }
        expect_agreement({c.name, text.c_str(), {Answer::Plan}, one_step, {{"0: a() [1]\n", true}}});
    }
}

// A domain whose action `a` needs `h` at its start when `reads`, else
// touches nothing of it.
std::string timed_literals_domain(bool reads) {
    return std::string("(define (domain d) (:requirements :durative-actions :timed-initial-literals)\n"
                       " (:predicates (h) (done))\n"
                       " (:durative-action a :parameters () :duration (= ?duration 1)\n"
                       "  :condition ") +
           (reads ? "(at start (h))" : "(and)") + " :effect (at end (done))))\n";
}

ProblemReader timed_literals(bool reads, std::string init) {
    return [reads, init = std::move(init)](Environment& env, const std::string&) {
        return read_pddl_texts(env, timed_literals_domain(reads),
                               "(define (problem p) (:domain d) (:init " + init + ") (:goal (done)))");
    };
}

// A timed literal before 0 comes before every step, however close to 0: it
// gives the state the plan starts from.
TEST(TimedStatementGapsAgreement, ATimedLiteralJustBefore0) {
    for (long before : {500000, 10, 6, 4, 1}) {
        const std::string t = decimal(-millionths(before));
        SCOPED_TRACE(t);
        expect_agreement({"made true", "", {Answer::Plan}, {}, {{"0: action_a() [1]\n", true}}}, plain_variants(),
                         timed_literals(true, "(at " + t + " (h))"));
        expect_agreement({"made false", "", {Answer::NoPlan}, {}, {{"0: action_a() [1]\n", false}}},
                         plain_variants(), timed_literals(true, "(h) (at " + t + " (not (h)))"));
    }
}

// `h` made true and then false by two timed literals, which `a` does not
// read.
TEST(TimedStatementGapsAgreement, TwoTimedLiterals) {
    for (const Pair& pair : pairs_around_the_rounding()) {
        const ProblemReader read =
            timed_literals(false, "(at " + decimal(pair.t1) + " (h)) (at " + decimal(pair.t2) + " (not (h)))");
        const auto one_step = one_step_planners(Shape::TwoWrites, pair.t1, pair.t2);
        if (const char* refusal = refusal_of(kNamings[0], Shape::TwoWrites, pair.t1, pair.t2)) {
            expect_refused_alike({pair.name.c_str(), "", {}, one_step}, read, plain_variants(), refusal);
            continue;
        }
        const bool valid = valid_exactly(Shape::TwoWrites, pair.t1, pair.t2);
        expect_agreement({pair.name.c_str(), "", {valid ? Answer::Plan : Answer::NoPlan}, one_step,
                          {{"0: action_a() [1]\n", valid}}},
                         plain_variants(), read);
    }
}

}  // namespace
}  // namespace ruvel::testing
