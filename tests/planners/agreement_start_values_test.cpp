// Initial values that read other fluents: each reads the initial values of
// what it reads, wherever and in whatever order they are written, so that a
// block (`[start] { p := true; q := not p; };`) is the same statements written
// one by one. Every planner variant and the forward planner's option sets
// give one answer, listed plans are checked by the validator and the replay,
// and the problem printed as ANML (and, where PDDL can hold it, written as
// PDDL) and read back gives the same answers.
#include <string>
#include <vector>

#include "error_text.h"
#include "planners/agreement_option_sets.h"
#include "planners/read_back.h"

namespace ruvel::testing {
namespace {

// The case with its plans naming the actions as the PDDL reader names them.
AgreementCase as_read_from_pddl(AgreementCase c, std::vector<std::string>& texts) {
    texts.clear();
    for (const auto& [plan, valid] : c.plans) {
        std::string renamed = plan;
        for (auto at = renamed.find(": "); at != std::string::npos; at = renamed.find(": ", at + 9))
            renamed.insert(at + 2, "action_");
        texts.push_back(renamed);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) c.plans[i].first = texts[i].c_str();
    return c;
}

struct StartValuesCase {
    AgreementCase agreement;
    // Whether PDDL holds the problem (Boolean and float fluents, a value
    // that can be read).
    bool pddl;
};

void expect_agreement_in_every_form(const StartValuesCase& c) {
    expect_agreement_with_options(c.agreement);
    SCOPED_TRACE("printed as ANML and read back");
    expect_agreement(c.agreement, planner_variants(), anml_read_back);
    if (!c.pddl) return;
    SCOPED_TRACE("written as PDDL and read back");
    std::vector<std::string> texts;
    expect_agreement(as_read_from_pddl(c.agreement, texts), planner_variants(), pddl_read_back);
}

const char* const kNeedsP = R"(
fluent boolean p;
fluent boolean q;
fluent boolean done := false;
%s
action a() { duration := 1; [start] p; [end] done := true; };
goal [end] done;
)";

const char* const kNeedsNotQ = R"(
fluent boolean p;
fluent boolean q;
fluent boolean done := false;
%s
action a() { duration := 1; [start] not q; [end] done := true; };
goal [end] done;
)";

std::string start_values_in(const char* frame, const std::string& values) {
    std::string text = frame;
    text.replace(text.find("%s"), 2, values);
    return text;
}

TEST(StartValuesAgreement, AValueReadsTheValuesOthersGiveWhereverWritten) {
    const std::vector<std::string> texts = {
        start_values_in(kNeedsP, "[start] { p := true; q := not p; };"),
        start_values_in(kNeedsP, "[0] { p := true; q := not p; };"),
        start_values_in(kNeedsP, "[start] { p := true; q := p; };"),
        start_values_in(kNeedsNotQ, "[start] { p := true; q := not p; };"),
        start_values_in(kNeedsNotQ, "[start] { q := not p; p := true; };"),
        start_values_in(kNeedsNotQ, "[start] q := not p;\n[start] p := true;"),
        start_values_in(kNeedsNotQ, "[start] q := not p;\n[0] { p := true; };"),
        // Before time 0, after the initial values (which PDDL does not
        // write).
        start_values_in(kNeedsNotQ, "[-1] p := true;\n[start] { p := false; q := p; };"),
    };
    std::vector<StartValuesCase> cases;
    for (const std::string& text : texts) {
        const bool pddl = text.find("[-1]") == std::string::npos;
        cases.push_back({{text.c_str(), text.c_str(), {Answer::Plan}, {}, {{"0: a() [1]\n", true}}}, pddl});
    }
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

TEST(StartValuesAgreement, NumbersAndArgumentsReadTheValuesOthersGive) {
    const std::vector<StartValuesCase> cases = {
        {{"a block of integers", R"(
fluent integer n;
fluent integer m;
fluent boolean done := false;
[start] { n := 1; m := n + 1; };
action a() { duration := 1; [start] n > 0 and m == 2; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         false},
        {{"a chain of numbers written last first", R"(
fluent float x;
fluent float y;
fluent float z;
fluent boolean done := false;
[start] z := y + 1;
[start] y := x * 2;
[start] x := 1.5;
action a() { duration := 1; [start] z == 4; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         true},
        {{"a chain whose end the condition does not meet", R"(
fluent float x;
fluent float y;
fluent boolean done := false;
[start] y := x + 1;
[start] x := 1;
action a() { duration := 1; [start] y == 3; [end] done := true; };
goal [end] done;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}}},
         true},
        {{"an argument read from a value given after it", R"(
type L;
instance L l1, l2;
fluent L where;
fluent boolean at(L x);
fluent boolean done := false;
[start] { at(where) := true; at(l1) := false; where := l2; };
action a() { duration := 1; [start] at(l2) and not at(l1); [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         false},
        {{"only what a value depends on is read", R"(
fluent boolean p;
fluent boolean q;
fluent boolean r;
fluent boolean done := false;
[start] { q := p or r; r := true; };
action a() { duration := 1; [start] q; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         false},
    };
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

// A value that reads a fluent without an initial value, or itself through
// others, has none: no plan can start, and validate names the value.
TEST(StartValuesAgreement, AValueThatCannotBeReadLeavesNoPlan) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {start_values_in(kNeedsP, "[start] p := true;\n[start] { q := not r; };\nfluent boolean r;"),
         "Fluent r has no value at time 0, when [start] (q := (not r)) of the problem reads it!"},
        {start_values_in(kNeedsP, "[start] { p := q; q := p; };"),
         "Fluent p has no value at time 0, when [start] (q := p) of the problem reads it!"},
        {start_values_in(kNeedsP, "[start] { p := true; q := not q; };"),
         "Fluent q has no value at time 0, when [start] (q := (not q)) of the problem reads it!"},
    };
    for (const auto& [text, reason] : cases) {
        const AgreementCase c{text.c_str(), text.c_str(), {Answer::NoPlan}, {}, {{"0: a() [1]\n", false}}};
        expect_agreement_with_options(c);
        expect_agreement(c, planner_variants(), anml_read_back);
        Environment env;
        auto problem = parse_anml(env, text);
        std::string why;
        EXPECT_FALSE(TTValidator(env, problem).check_validity(read_plan(env, problem, "0: a() [1]\n"), &why));
        EXPECT_EQ(why, reason) << text;
    }
}

// A value whose target's arguments read fluents (`seen(pos)`) gives its value
// to the reference they read to in the start values, as the statement
// written out does: beside another value of that reference it is a second
// value, refused by every planner, the validator and the PDDL writer alike.
const char* const kSeenThroughPos = R"(
type L;
instance L l1, l2;
fluent boolean done := false;
%s
action a() { duration := 1; [start] seen(l1) and seen(l2); [end] done := true; };
goal [end] done;
)";

TEST(StartValuesAgreement, ATargetReadThroughAFluentIsTheReferenceItReadsTo) {
    struct Case {
        std::string values;
        // The reference given two values; null when the problem plans.
        const char* refused;
    };
    const Case cases[] = {
        {"fluent L pos := l1; fluent boolean seen(L x) := false; [start] seen(pos) := true;", "seen(l1)"},
        {"fluent L pos := l1; fluent boolean seen(L x);"
         "[start] seen(l1) := false; [start] seen(l2) := false; [start] seen(pos) := true;",
         "seen(l1)"},
        // Its argument given after it.
        {"fluent L pos; fluent boolean seen(L x) := true; [start] seen(pos) := false; [start] pos := l2;",
         "seen(l2)"},
        {"fluent integer[0, 3] n := 2; fluent boolean seen(L x) := true;"
         "fluent boolean done_at(integer[0, 3] i) := false; [start] done_at(n) := true;",
         "done_at(2)"},
        // Through a constant object, as the reference it holds.
        {"constant L c := l1; fluent boolean seen(L x) := false; [start] seen(c) := true;", "seen(l1)"},
        // The same value, or a reference no other value gives, plans.
        {"constant L c := l1; fluent boolean seen(L x); [start] seen(c) := true; [start] seen(l2) := true;",
         nullptr},
        {"constant L c := l2; constant L d := c; fluent boolean seen(L x);"
         "[start] seen(l1) := true; [start] seen(d) := true;",
         nullptr},
        {"fluent L pos := l1; fluent boolean seen(L x) := true; [start] seen(pos) := true;", nullptr},
        {"fluent L pos := l2; fluent boolean seen(L x); [start] seen(l1) := true; [start] seen(pos) := true;",
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = start_values_in(kSeenThroughPos, c.values);
        if (c.refused == nullptr) {
            expect_agreement_in_every_form({{text.c_str(), text.c_str(), {Answer::Plan}, {}, {{"0: a() [1]\n", true}}},
                                            false});
            continue;
        }
        const std::string message =
            std::string("InvalidParameterError: Found a double-initialization of fluent: ") + c.refused;
        const AgreementCase refused{text.c_str(), text.c_str(), {Answer::Refused, message}};
        expect_agreement(refused);
        expect_agreement(refused, planner_variants(), anml_read_back);
        Environment env;
        auto problem = parse_anml(env, text);
        EXPECT_EQ(error_text([&] { TTValidator(env, problem); }), message) << text;
        EXPECT_EQ(error_text([&] { written_pddl(problem); }), message) << text;
    }
}

// A value whose target names its fluent through an integer constant or a
// constant member object gives its value to the reference the constant
// holds.
TEST(StartValuesAgreement, ATargetNamedThroughConstantsIsTheReferenceTheyHold) {
    const std::vector<StartValuesCase> cases = {
        {{"through an integer constant", R"(
constant integer k := 2;
fluent boolean slot(integer[0, 3] i);
fluent boolean done := false;
[start] slot(0) := false;
[start] slot(1) := false;
[start] slot(3) := false;
[start] slot(k) := true;
action a() { duration := 1; [start] slot(2); [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         false},
        {{"through a constant member object", R"(
type R with { fluent boolean ready; };
instance R r1;
constant R rr := r1;
fluent boolean done := false;
[start] rr.ready := true;
action a() { duration := 1; [start] r1.ready; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         false},
    };
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

// A value whose target names its fluent through a constant (`slot(k)`), a
// constant object (`tok(c)`) or a constant member object (`rr.ready`) gives
// its value to the reference named, as the statement written out does: a
// condition on that reference reads it, and beside another value of it it
// is a second value.
TEST(StartValuesAgreement, ATargetNamedThroughAConstantIsTheReferenceItNames) {
    struct Naming {
        const char* declarations;
        const char* value;     // the start value through the constant
        const char* named;     // the reference it names
        const char* others;    // start values of the fluent's other references
    };
    const Naming namings[] = {
        {"constant integer k := 2; fluent boolean slot(integer[0, 2] i);", "[start] slot(k) := %s;", "slot(2)",
         "[start] slot(0) := false; [start] slot(1) := false;"},
        {"constant L c := l2; fluent boolean tok(L x);", "[start] tok(c) := %s;", "tok(l2)",
         "[start] tok(l1) := false;"},
        {"type R with { fluent boolean ready; }; instance R r1, r2; constant R rr := r2;",
         "[start] rr.ready := %s;", "r2.ready", "[start] r1.ready := false;"},
    };
    for (const Naming& n : namings) {
        auto problem_text = [&](const char* value, bool needs_true, const std::string& extra) {
            std::string given = n.value;
            given.replace(given.find("%s"), 2, value);
            return std::string("type L;\ninstance L l1, l2;\nfluent boolean done := false;\n") + n.declarations +
                   "\n" + n.others + "\n" + given + "\n" + extra + "action a() { duration := 1; [start] " +
                   (needs_true ? "" : "not ") + n.named + "; [end] done := true; };\ngoal [end] done;\n";
        };
        const std::string plans = problem_text("true", true, "");
        expect_agreement_in_every_form(
            {{plans.c_str(), plans.c_str(), {Answer::Plan}, {}, {{"0: a() [1]\n", true}}}, false});
        const std::string mirror = problem_text("true", false, "");
        expect_agreement_in_every_form(
            {{mirror.c_str(), mirror.c_str(), {Answer::NoPlan}, {}, {{"0: a() [1]\n", false}}}, false});
        const std::string twice = problem_text("true", true, std::string("[start] ") + n.named + " := false;\n");
        const std::string message =
            std::string("InvalidParameterError: Found a double-initialization of fluent: ") + n.named;
        const AgreementCase refused{twice.c_str(), twice.c_str(), {Answer::Refused, message}};
        expect_agreement(refused);
        Environment env;
        auto problem = parse_anml(env, twice);
        EXPECT_EQ(error_text([&] { TTValidator(env, problem); }), message) << twice;
    }
}

// Reading the values is linear: a chain of many values written last first
// reads without a deep stack.
TEST(StartValuesAgreement, ALongChainWrittenLastFirstIsRead) {
    constexpr int kLength = 3000;
    std::string text;
    for (int i = 0; i < kLength; ++i) text += "fluent integer x" + std::to_string(i) + ";\n";
    for (int i = kLength - 1; i > 0; --i)
        text += "[start] x" + std::to_string(i) + " := x" + std::to_string(i - 1) + " + 1;\n";
    text += "[start] x0 := 0;\nfluent boolean done := false;\n";
    text += "action a() { duration := 1; [start] x" + std::to_string(kLength - 1) + " == " +
            std::to_string(kLength - 1) + "; [end] done := true; };\ngoal [end] done;\n";
    Environment env;
    auto problem = parse_anml(env, text);
    auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
    ASSERT_TRUE(plan);
    std::string why;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(as_time_triggered(plan), &why)) << why;
}

}  // namespace
}  // namespace ruvel::testing
