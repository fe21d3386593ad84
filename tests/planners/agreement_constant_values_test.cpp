// Constants whose values read other constants, constants given their values
// by a forall, and member constants given through objects of derived types:
// each plans as the same values written out, in every planner variant and
// the forward planner's option sets; listed plans are checked by the
// validator and the replay, and the problem printed as ANML and read back
// gives the same answers.
#include <string>
#include <vector>

#include "planners/agreement_option_sets.h"
#include "planners/read_back.h"

namespace ruvel::testing {
namespace {

void expect_agreement_in_every_form(const AgreementCase& c) {
    expect_agreement_with_options(c);
    SCOPED_TRACE("printed as ANML and read back");
    expect_agreement(c, planner_variants(), anml_read_back);
}

// `a` needs k > 0; the constants' declarations and values come first.
std::string needing_k(const std::string& constants) {
    return constants + R"(
fluent boolean done := false;
action a() { duration := 1; [start] k > 0; [end] done := true; };
goal [end] done;
)";
}

TEST(ConstantValuesAgreement, AValueReadsOtherConstants) {
    const std::vector<std::pair<std::string, Answer>> texts = {
        {needing_k("constant integer j := 1; constant integer k := j;"), Answer::Plan},
        {needing_k("constant integer j := 1; constant integer k := j + 1;"), Answer::Plan},
        {needing_k("constant integer j := 1; constant integer k; k := j;"), Answer::Plan},
        {needing_k("constant integer k := j - 1; constant integer j := i * 2; constant integer i := 1;"),
         Answer::Plan},
        {needing_k("constant integer k := j - 2; constant integer j := i * 2; constant integer i := 1;"),
         Answer::NoPlan},
        {needing_k("type L; instance L l1, l2; constant integer j(L x); j(l1) := 1; j(l2) := j(l1) - 1;"
                   "constant L c := l1; constant integer k := j(c);"),
         Answer::Plan},
        {needing_k("type L; instance L l1, l2; constant integer j(L x); j(l1) := 1; j(l2) := j(l1) - 1;"
                   "constant integer k := j(l2);"),
         Answer::NoPlan},
        {needing_k("constant float j := 0.5; constant float k := j - 0.25;"), Answer::Plan},
    };
    for (const auto& [text, answer] : texts) {
        const bool plans = answer == Answer::Plan;
        expect_agreement_in_every_form({text.c_str(), text.c_str(), {answer}, {}, {{"0: a() [1]\n", plans}}});
    }
}

// The frame with its `%s` replaced by the statements that give values.
std::string with_values(const char* frame, const std::string& values) {
    std::string text = frame;
    text.replace(text.find("%s"), 2, values);
    return text;
}

const char* const kGivenByForall = R"(
type L;
instance L l1, l2, l3;
fluent boolean done := false;
constant integer k(L x);
%s
action a(L x) { duration := 1; [start] k(x) > 0; [end] done := true; };
goal [end] done;
)";

TEST(ConstantValuesAgreement, AForallGivesValuesAsWrittenOut) {
    auto with = [](const std::string& values) { return with_values(kGivenByForall, values); };
    const std::vector<std::string> texts = {
        with("forall(L y) { k(y) := 1; };"),
        with("[start] forall(L y) { k(y) := 1; };"),
        with("[0] forall(L y) { k(y) := 1; };"),
        with("forall(L y) { [start] k(y) := 1; };"),
        // Only l2 gets a value above 0, through a value that reads others.
        with("constant integer base(L x); base(l1) := 0; base(l2) := 3; base(l3) := -1;"
             "forall(L y) { k(y) := base(y) * 2; };"),
        // A forall that gives a fluent values too.
        with("fluent boolean seen(L x); forall(L y) { k(y) := 1; [start] seen(y) := false; };"),
    };
    for (const std::string& text : texts) {
        const bool only_l2 = text.find("base(") != std::string::npos;
        expect_agreement_in_every_form(
            {text.c_str(), text.c_str(), {Answer::Plan}, {}, {{"0: a(l2) [1]\n", true}, {"0: a(l1) [1]\n", !only_l2}}});
    }
}

const char* const kThroughSubtype = R"(
type Vehicle with {
 constant integer capacity;
 fluent boolean moved;
 action go() { duration := 1; [start] capacity > 2; [end] moved := true; };
};
type Truck < Vehicle;
type Tipper < Truck;
instance Truck t1;
instance Tipper t2;
%s
goal [end] t1.moved;
)";

TEST(ConstantValuesAgreement, AMemberIsGivenThroughObjectsOfDerivedTypes) {
    auto with = [](const std::string& values) { return with_values(kThroughSubtype, values); };
    const std::vector<std::pair<std::string, Answer>> texts = {
        {with("[start] t1.moved := false; [start] t2.moved := false; t1.capacity := 4; t2.capacity := 1;"),
         Answer::Plan},
        {with("[start] t1.moved := false; [start] t2.moved := false; t2.capacity := 4;"
              "t1.capacity := t2.capacity - 2;"),
         Answer::NoPlan},
        {with("[start] forall(Vehicle v) { v.moved := false; }; forall(Truck v) { v.capacity := 5; };"),
         Answer::Plan},
    };
    for (const auto& [text, answer] : texts) {
        const bool plans = answer == Answer::Plan;
        expect_agreement_in_every_form(
            {text.c_str(), text.c_str(), {answer}, {}, {{"0: t1.go() [1]\n", plans}, {"0: t2.go() [1]\n", false}}});
    }
}

}  // namespace
}  // namespace ruvel::testing
