// Statements of the problem that every planner must read as the validator
// does: conditions without a time, conditions timed by the plan's end, reads
// of fluents that have no value. Each answer and each plan is checked as in
// agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// An untimed condition of the problem holds at the plan's start: in the
// initial state, before the effects of steps that start at 0.
TEST(StatementsAgreement, AnUntimedConditionOfTheProblemHoldsAtTheStart) {
    const AgreementCase cases[] = {
        {"given its value at the start",
         R"(
fluent boolean p;
[start] p := true;
p;
)",
         {Answer::Plan},
         {},
         {{"", true}}},
        {"broken by a step that starts at 0",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action a() { duration := 1; [start] p := false; [end] q := true; };
p;
goal [end] q;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"made true only by a step",
         R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
p;
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        // Without a time a goal is a condition at the start too.
        {"a goal without a time",
         R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
goal p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"a numeric comparison",
         R"(
fluent integer[0, 5] n := 2;
n > 1;
goal [end] n == 2;
)",
         {Answer::Plan}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The validator puts the plan's end one time unit after its last
// happening; the planners place the end themselves, so a condition timed
// before the end is refused, naming it, by every planner.
TEST(StatementsAgreement, AConditionTimedBeforeTheEndIsRefused) {
    auto refused = [](const char* statement) {
        return Expectation{Answer::Refused, std::string("does not support the timed condition: ") + statement};
    };
    const AgreementCase cases[] = {
        // The planners' own end would come after the timed effect; the
        // validator reads a at 5, before it.
        {"at an instant before the end",
         R"(
fluent boolean a := false;
[5] a := true;
[end - 1] a;
)",
         refused("[(end - 1)] a"),
         {},
         {{"", false}}},
        {"over an interval that ends before the end",
         R"(
fluent boolean p := true;
[start, end - 1] p;
)",
         refused("[start, (end - 1)] p")},
        {"over an interval that starts before the end",
         R"(
fluent boolean p := true;
[end - 2, end] p;
)",
         refused("[(end - 2), end] p")},
        {"contained in an interval before the end",
         R"(
fluent boolean p := true;
[end - 2, end] contains p;
)",
         refused("")},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(StatementsAgreement, AGoalAtEndMinusZeroIsAtTheEnd) {
    expect_agreement({"a goal at end - 0",
                      R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
goal [end - 0] p;
)",
                      {Answer::Plan}});
}

}  // namespace
}  // namespace ruvel::testing
