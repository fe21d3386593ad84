// Constants whose values read other constants, constants given their values
// by a forall, entries named through constants, and member constants given
// through objects of derived types or read by their object's name: each
// plans as the same values written out, in every planner variant and the
// forward planner's option sets; listed plans are checked by the validator
// and the replay, and the problem printed as ANML and read back gives the
// same answers.
#include <string>
#include <vector>

#include "planners/agreement_option_sets.h"
#include "planners/read_back.h"

namespace ruvel::testing {
namespace {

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

// An entry whose owner or arguments read constants is the entry of the
// objects they hold: `k(c) := 2` with c holding l2 is k(l2)'s, beside a
// default, in a forall, and a set of constants holds their objects.
TEST(ConstantValuesAgreement, AnEntryNamesItsTargetThroughConstants) {
    const std::vector<AgreementCase> cases = {
        {"an entry through a constant", R"(
type L;
instance L l1, l2;
constant L c := l2;
constant integer k(L x);
k(l1) := 1;
k(c) := 2;
fluent boolean g := false;
action a() { duration := 1; [start] k(l2) == 2; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"an entry through a constant beside a default", R"(
type L;
instance L l1, l2;
constant L c := l2;
constant integer k(L x);
k(*) := 1;
k(c) := 2;
fluent boolean g := false;
action a(L x) { duration := k(x); [start] x == c; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l2) [2]\n", true}, {"0: a(l2) [1]\n", false}}},
        {"a forall's entries through a constant", R"(
type L;
instance L l1, l2;
constant L c := l1;
constant integer k(L x, L y);
forall(L y) { k(y, c) := 1; };
k(l1, l2) := 2;
k(l2, l2) := 2;
fluent boolean g := false;
action a(L x) { duration := k(x, l1); [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l1) [1]\n", true}, {"0: a(l2) [1]\n", true}, {"0: a(l1) [2]\n", false}}},
        {"a set holding a constant", R"(
type L;
instance L l1, l2;
constant L c := l2;
constant set(L) s := {c};
fluent boolean g(L x) := false;
action a(L x) { duration := 1; [start] x in s; [end] g(x) := true; };
goal [end] g(l2);
)",
         {Answer::Plan},
         {},
         {{"0: a(l2) [1]\n", true}, {"0: a(l1) [1]\n", false}}},
        {"a member given through a constant that holds its object", R"(
type Vehicle with { constant integer seats; };
instance Vehicle b1, b2;
constant Vehicle rc := b2;
rc.seats := 3;
b1.seats := 1;
fluent boolean ok := false;
action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };
goal [end] ok;
)",
         {Answer::Plan},
         {},
         {{"0: go(b2) [1]\n", true}, {"0: go(b1) [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

// A member constant read through its object's name is read as through a
// parameter, whatever else its type owns, whether the object is of the type
// or of one derived from it.
const char* const kSeatsByName = R"(
type Vehicle with { constant integer seats; %s };
type Bus < Vehicle;
instance %s b1;
b1.seats := %s;
fluent boolean ok := false;
action go() { duration := 1; [start] b1.seats > 2; [end] ok := true; };
goal [end] ok;
)";

TEST(ConstantValuesAgreement, AMemberIsReadByItsObjectsName) {
    struct Case {
        const char* members;
        const char* type;
        const char* seats;
    };
    const Case cases[] = {
        {"", "Vehicle", "3"},
        {"", "Bus", "3"},
        {"fluent boolean used;", "Vehicle", "3"},
        {"", "Vehicle", "1"},
        {"", "Bus", "1"},
    };
    for (const Case& c : cases) {
        std::string text = kSeatsByName;
        for (const char* part : {c.members, c.type, c.seats}) text.replace(text.find("%s"), 2, part);
        const bool plans = std::string(c.seats) == "3";
        expect_agreement_in_every_form(
            {text.c_str(), text.c_str(), {plans ? Answer::Plan : Answer::NoPlan}, {}, {{"0: go() [1]\n", plans}}});
    }
}

}  // namespace
}  // namespace ruvel::testing
