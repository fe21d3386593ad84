// What has no value, in every position a number stands in: a quotient whose
// divisor is 0 (through a constant, a constant object's member, a member, a
// constant with arguments, a fluent, a parameter) and a constant that is
// given no value. A step that has no value where it would be taken is never
// taken, a statement of the problem that has none holds in no plan, and
// every planner answers alike; each answer and each plan is checked as in
// agreement_fixture.h.
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "missing_values_problem.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// `a2` then `b` reach the goal; the position tried holds `6 / D`.
const char* const kBase = kMissingValuesBase;
const char* const kOtherWay = kMissingValuesOtherWay;

struct Divisor {
    const char* name;
    const char* text;
};

// A divisor that is 0, or that has no value at all (`unset`).
const Divisor kDivisors[] = {
    {"a constant", "z"},
    {"a constant object's member", "rr.w"},
    {"a member", "r1.w"},
    {"a constant with arguments", "cap(l1)"},
    {"a constant with arguments through a member", "cap(rr.home)"},
    {"a fluent", "zf"},
    {"a constant without a value", "unset"},
};

std::string replaced(std::string text, const std::string& divisor) {
    for (auto at = text.find('D'); at != std::string::npos; at = text.find('D', at + divisor.size()))
        text.replace(at, 1, divisor);
    return text;
}

// Keeps the texts the cases point into.
struct CaseTexts {
    std::deque<std::string> texts;
    const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

// SMT divides by numbers only: it refuses a divisor read from a fluent,
// folded away or not.
const Expectation kSmtRefusesFluentDivisor{Answer::Refused, "Non-Linear division found!"};

TEST(MissingValuesAgreement, AStepThatHasNoValueIsNeverTaken) {
    struct Position {
        const char* name;
        const char* action;  // the action `a`, with `D` for the divisor
    };
    const Position positions[] = {
        {"an effect", "action a() { duration := 2; [end] h := 6 / D; [end] f := 3; };"},
        {"a condition", "action a() { duration := 2; [start] 6 / D >= 0; [end] f := 3; };"},
        {"a condition its other operand decides", "action a() { duration := 2; [start] 6 / D >= 0 or true; [end] f := 3; };"},
        {"a duration", "action a() { duration := 6 / D + 1; [end] f := 3; };"},
        {"a duration bound", "action a() { duration >= 6 / D; duration <= 9; [end] f := 3; };"},
        {"a timing", "action a() { duration := 2; [start + 6 / D / 3] h := 3; [end] f := 3; };"},
        {"an uncertain duration bound", "action a() { duration :in [1, 6 / D]; [end] f := 3; };"},
        {"a condition over the run", "action a() { duration := 2; [start, end] 6 / D >= 0; [end] f := 3; };"},
        {"a cost",
         "action a() :: (\"cost\", 6 / D) { duration := 1; [end] f := 3; };\n"
         "::(\"metric\", \"minimize-action-cost\", 1);"},
    };
    // A parameter whose type holds 0 alone, for a step.
    std::vector<Divisor> divisors(std::begin(kDivisors), std::end(kDivisors));
    divisors.push_back({"a parameter", "k"});
    CaseTexts texts;
    for (const Position& position : positions) {
        for (const Divisor& divisor : divisors) {
            const std::string name = std::string(position.name) + " through " + divisor.name;
            const bool fluent = std::string(divisor.text) == "zf";
            const bool cost = std::string(position.name) == "a cost";
            std::string action = position.action;
            if (std::string(divisor.text) == "k") action.replace(action.find("a()"), 3, "a(integer[0, 0] k)");
            const bool folded = std::string(position.name) == "a condition its other operand decides";
            // A timing read from a fluent is the timing rule's, not this one's.
            if (fluent && std::string(position.name) == "a timing") continue;
            AgreementCase c{texts.keep(name), texts.keep(kBase + replaced(action, divisor.text) + "\n"),
                            {Answer::Plan}, {}, {{kOtherWay, true}}};
            if (fluent && !cost) c.except["smt"] = kSmtRefusesFluentDivisor;
            if (fluent && cost) c.except["smt -O"] = kSmtRefusesFluentDivisor;
            if (fluent && std::string(position.name) == "a duration bound")
                c.except = {{"smt", kSmtRefusesFluentDivisor},
                            {"zavudod", {Answer::Refused, "Actions duration not specified!"}},
                            {"iw", {Answer::Refused, "Actions duration not specified!"}}};
            // What the value depends on is read, as of a fluent without a
            // value: `6 / unset >= 0 or true` holds, and its step is a plan.
            if (folded && std::string(divisor.text) == "unset")
                c.plans.push_back({"0: a() [2]\n201/100: b() [1]\n", true});
            else if (!fluent && !cost && std::string(divisor.text) != "k")
                c.plans.push_back({"0: a() [2]\n201/100: b() [1]\n", false});
            expect_agreement(c);
        }
    }
}

TEST(MissingValuesAgreement, AStatementOfTheProblemThatHasNoValueHoldsInNoPlan) {
    struct Position {
        const char* name;
        const char* statement;
    };
    const Position positions[] = {
        {"a goal", "goal [end] g and 6 / D >= 1;"},
        {"a goal its other operand decides", "goal [end] g or 6 / D >= 1;"},
        {"a timed condition", "[2] 6 / D >= 1;"},
        {"a timed effect", "[2] h := 6 / D;"},
        {"a condition over an interval", "[0, 5] 6 / D >= 0;"},
        {"an initial value", "[start] h := 6 / D;"},
    };
    CaseTexts texts;
    for (const Position& position : positions) {
        for (const Divisor& divisor : kDivisors) {
            const std::string name = std::string(position.name) + " through " + divisor.name;
            const std::string statement = position.statement;
            const bool fluent = std::string(divisor.text) == "zf";
            // A constant without a value is read as a fluent without one:
            // `g or 6 / unset >= 1` holds where g does. A quotient by zero
            // has no value whatever decides the rest.
            const bool decided = std::string(divisor.text) == "unset" &&
                                 std::string(position.name) == "a goal its other operand decides";
            AgreementCase c{texts.keep(name), texts.keep(kBase + replaced(statement, divisor.text) + "\n"),
                            {decided ? Answer::Plan : Answer::NoPlan}, {}, {{kOtherWay, decided}}};
            if (fluent) {
                c.except["smt"] = kSmtRefusesFluentDivisor;
                if (statement.rfind("[2] h", 0) == 0) {
                    c.except["zavudod"] = c.except["iw"] = kTimedEffectRefused;
                } else if (statement.rfind("[2]", 0) == 0 || statement.rfind("[0, 5]", 0) == 0) {
                    c.except["zavudod"] = c.except["iw"] = kTimedConditionRefused;
                }
            }
            expect_agreement(c);
        }
    }
}

// A metric that has no value in any plan ranks none: every planner plans,
// `-O` among them.
TEST(MissingValuesAgreement, AMetricThatHasNoValueRanksNoPlan) {
    CaseTexts texts;
    for (const Divisor& divisor : kDivisors) {
        if (std::string(divisor.text) == "zf") continue;
        AgreementCase c{texts.keep(std::string("a metric through ") + divisor.name),
                        texts.keep(kBase + replaced("::(\"metric\", \"minimize\", 6 / D);", divisor.text) + "\n"),
                        {Answer::Plan}, {}, {{kOtherWay, true}}};
        expect_agreement(c);
    }
}

// The quotient is computed whatever the other operands of a condition
// decide: its step takes no step with k = 0, as the validator reads it.
TEST(MissingValuesAgreement, AQuotientByZeroStopsAStepWhateverTheFold) {
    const char* const conditions[] = {
        "6 / k >= 0 or true", "true or 6 / k >= 0", "6 / k == 6 / k", "not ((6 / k > 1) and false)",
        "(6 / k > 1) implies true",
    };
    CaseTexts texts;
    for (const char* condition : conditions) {
        for (const char* range : {"[0, 1]", "[0, 0]"}) {
            const bool only_zero = std::string(range) == "[0, 0]";
            const std::string problem = std::string("fluent boolean g := false;\naction qa(integer") + range +
                                        " k) { duration := 1; [start] " + condition +
                                        "; [end] g := true; };\ngoal [end] g;\n";
            AgreementCase c{texts.keep(std::string(condition) + " with k in " + range), texts.keep(problem),
                            {only_zero ? Answer::NoPlan : Answer::Plan}, {}, {{"0: qa(0) [1]\n", false}}};
            if (!only_zero) c.plans.push_back({"0: qa(1) [1]\n", true});
            expect_agreement(c);
        }
    }
}

// A cost that has no value on a step's arguments leaves the step out, as a
// statement of it would: every planner, the grounders and the validator.
TEST(MissingValuesAgreement, AStepWhoseCostHasNoValueIsNeverTaken) {
    const AgreementCase cases[] = {
        {"the only step divides its cost by zero",
         R"(
fluent boolean g := false;
action qa(integer[0, 0] k) :: ("cost", 6 / k) { duration := 1; [end] g := true; };
goal [end] g;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::NoPlan},
         {},
         {{"0: qa(0) [1]\n", false}}},
        {"another step has a cost",
         R"(
fluent boolean g := false;
fluent integer[0, 9] n := 9;
action qa(integer[0, 2] k) :: ("cost", 6 / k) { duration := 1; [end] g := true; [end] n := k; };
goal [end] g;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::Plan},
         {},
         {{"0: qa(0) [1]\n", false}, {"0: qa(1) [1]\n", true}}},
        {"a cost read from a constant entry without a value",
         R"(
type L;
instance L l1, l2;
constant integer price(L x);
price(l2) := 4;
fluent boolean g := false;
action buy(L x) :: ("cost", price(x)) { duration := 1; [end] g := true; };
goal [end] g;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::Plan},
         {},
         {{"0: buy(l1) [1]\n", false}, {"0: buy(l2) [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A constant without a value is one as a fluent declared without one: harmless
// where nothing reads it, and a statement that reads it has no value.
TEST(MissingValuesAgreement, AConstantWithoutAValueIsReadAsAFluentWithoutOne) {
    const AgreementCase cases[] = {
        {"a constant nothing reads",
         R"(
constant integer k;
fluent boolean g := false;
action use() { duration := 1; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: use() [1]\n", true}}},
        {"a member no object gives a value",
         R"(
type L;
instance L l1, l2;
type R with { constant L home; constant integer w; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
fluent boolean g := false;
action use() { duration := 1; [start] r1.home == l1; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: use() [1]\n", true}}},
        {"an entry only the wanted step reads",
         R"(
type L;
instance L l1, l3;
constant integer cap(L x);
cap(l1) := 0;
fluent boolean g := false;
action a(L x) { duration := 1; [start] x == l3 and (cap(x) > 0 or cap(x) <= 0); [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a(l3) [1]\n", false}}},
        {"an entry beside entries with values",
         R"(
type L;
instance L l1, l2, l3;
constant integer cap(L x);
cap(l1) := 0;
cap(l2) := 5;
fluent boolean g := false;
action a(L x) { duration := 1; [start] cap(x) >= 3 or cap(x) < 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l3) [1]\n", false}, {"0: a(l1) [1]\n", true}}},
        {"an entry named through a fluent",
         R"(
type L;
instance L l1, l2, l3;
constant integer cap(L x);
cap(l1) := 1;
fluent L pos := l3;
fluent boolean g := false;
action go() { duration := 1; [end] pos := l1; };
action a() { duration := 1; [start] cap(pos) >= 1; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", false}, {"0: go() [1]\n101/100: a() [1]\n", true}}},
        {"a goal that reads a constant without a value",
         R"(
constant integer k;
fluent boolean g := false;
action use() { duration := 1; [end] g := true; };
goal [end] g and k > 0;
)",
         {Answer::NoPlan},
         {},
         {{"0: use() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
