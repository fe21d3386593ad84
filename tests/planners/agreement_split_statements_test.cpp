// Statements that the temporal compilers of a planner's chain must keep when
// they split or rebuild an action: an effect that reads a duration the
// partial order compiler splits, and contains conditions of actions. Every
// planner plans them or refuses the problem naming the statement; none
// answers "no plan" for a problem it cannot read.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// Two inner points that change order at duration 2 split fill's duration
// range; the effect at its end reads the duration in every variant.
TEST(SplitStatementsAgreement, AnEffectThatReadsADurationThatIsSplit) {
    // The condition amount >= 3.0 makes the chosen duration matter: fill [3] ends at 3 with amount
    // 3, so check can start at 3.01, while fill [2.5] leaves amount at 2.5 and check's start
    // condition fails. A planner that lost the link between the effect and the split duration
    // could therefore accept the second plan or miss the first. The three overrides are for
    // variants that refuse a duration left as a range, and the texts differ because ftp names the
    // effect while zavudod and iw name the action.
    AgreementCase c{"fill, then check the amount",
                    R"(
fluent boolean p := false;
fluent boolean q := false;
fluent float amount := 0.0;
fluent boolean g := false;
action fill() { duration >= 2; duration <= 5; [start + 1] p := true; [end - 1] q := true; [end] amount := duration; };
action check() { duration := 1; [start] p and q; [start] amount >= 3.0; [end] g := true; };
goal [end] g;
)",
                    {Answer::Plan},
                    {{"ftp",
                      {Answer::Refused,
                       "An effect reads the duration of an action whose duration is not fixed: (amount := duration)"}},
                     {"zavudod", {Answer::Refused, "Actions duration not specified! (in action fill)"}},
                     {"iw", {Answer::Refused, "Actions duration not specified! (in action fill)"}}},
                    {{"0: fill() [3]\n3.01: check() [1]\n", true}, {"0: fill() [2.5]\n2.51: check() [1]\n", false}}};
    // Set after construction, which is why the case is not const. Even the longest fill, 5,
    // followed by check, 1, ends only a little after 6, below this value.
    c.horizon = 10;
    expect_agreement(c);
}

// Each case pairs one planner answer with listed plans on both sides of the window's edge where it
// can, so that a window read too wide or too narrow shows up as a wrong verdict. The variants that
// run one step at a time are expected to refuse even the cases whose answer is NoPlan, since for
// them the condition is unreadable, not unmet.
TEST(SplitStatementsAgreement, AContainsConditionOfAnAction) {
    // The text stops before the statement because the cases word theirs differently, such as
    // `[all] contains p` and `(start, end] contains p`, and one expectation serves them all.
    const Expectation search_refuses{Answer::Refused, "does not support the timed condition"};
    // In the first case watch covers 3 time units. Started at 0.01 it finds p already true from
    // flash at 0; started at 0 it sees p turn true at 2; a flash at 3.5 comes after the window has
    // closed at 3. In the case with parameters the window of watch(l1) runs from 1 to 3, so
    // flash(l1) at 1.5 meets it, flash(l1) at 3.5 is too late, and flash(l2) lights another lamp.
    const AgreementCase cases[] = {
        {"met by another step within the run",
         R"(
fluent boolean p := false;
fluent boolean seen := false;
action watch() { duration := 3; [all] contains p; [end] seen := true; };
action flash() { duration := 2; [start] p := true; [end] p := false; };
goal [end] seen;
)",
         {Answer::Plan},
         one_step_at_a_time(search_refuses),
         {{"0: flash() [2]\n0.01: watch() [3]\n", true},
          {"2: flash() [2]\n0: watch() [3]\n", true},
          {"0: watch() [3]\n", false},
          {"0: watch() [3]\n3.5: flash() [2]\n", false}}},
        // The state before the start's effects is the window's first.
        {"met before the step's own start effects",
         R"(
fluent boolean p := true;
fluent boolean seen := false;
action watch() { duration := 3; [all] contains p; [start] p := false; [end] seen := true; };
goal [end] seen;
)",
         {Answer::Plan},
         one_step_at_a_time(search_refuses),
         {{"0: watch() [3]\n", true}}},
        // A window open on the left leaves that state out.
        {"a window open on the left, never met",
         R"(
fluent boolean p := true;
fluent boolean seen := false;
action watch() { duration := 3; (start, end] contains p; [start] p := false; [end] seen := true; };
goal [end] seen;
)",
         {Answer::NoPlan},
         one_step_at_a_time(search_refuses),
         {{"0: watch() [3]\n", false}}},
        {"over a window with parameters",
         R"(
type Lamp; instance Lamp l1, l2;
fluent boolean lit(Lamp l);
fluent boolean seen(Lamp l);
[start] lit(l1) := false; [start] lit(l2) := false; [start] seen(l1) := false; [start] seen(l2) := false;
action watch(Lamp l) { duration := 3; [start + 1, end] contains lit(l); [end] seen(l) := true; };
action flash(Lamp l) { duration := 1; [start] lit(l) := true; [end] lit(l) := false; };
goal [end] seen(l1);
)",
         {Answer::Plan},
         one_step_at_a_time(search_refuses),
         {{"0: watch(l1) [3]\n1.5: flash(l1) [1]\n", true},
          {"0: watch(l1) [3]\n3.5: flash(l1) [1]\n", false},
          {"0: watch(l1) [3]\n1.5: flash(l2) [1]\n", false}}},
        {"never met",
         R"(
fluent boolean p := false;
fluent boolean seen := false;
action watch() { duration := 3; [all] contains p; [end] seen := true; };
goal [end] seen;
)",
         {Answer::NoPlan},
         one_step_at_a_time(search_refuses),
         {{"0: watch() [3]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The length of the part of a window in which a contains condition must
// hold is read by no planner nor by the validator: each refuses it, naming
// the statement as written, also beside an action of uncertain duration,
// whose compiler rewrites the problem's conditions.
TEST(SplitStatementsAgreement, AContainsConditionWithADuration) {
    // Here the whole statement can be spelled out, label w included, because the four cases that
    // use it contain the same condition.
    const Expectation search_refuses{Answer::Refused, "does not support the timed condition: [all] contains [2] w: p"};
    const Expectation refused{Answer::Refused, "Unsupported contains with duration: [all] contains [2] w: p"};
    // The order matters: the validator checks further down pick these entries by index, so a case
    // inserted or moved here must be matched there. No plans are listed in these cases, as there
    // is no valid or invalid verdict to expect from a validator that throws.
    const AgreementCase cases[] = {
        {"of the problem",
         R"(
fluent boolean p := false;
fluent boolean done := false;
action on() { duration := 1; [end] p := true; };
action off() { duration := 1; [start] p; [end] p := false; [end] done := true; };
[all] contains [2] w: p;
goal [end] done;
)",
         refused,
         one_step_at_a_time(search_refuses)},
        {"of the problem, beside an action of uncertain duration",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [2, 3]; [end] p := true; [end] g := true; };
[all] contains [2] w: p;
goal [end] g;
)",
         refused,
         one_step_at_a_time(search_refuses)},
        {"of an action",
         R"(
fluent boolean p := false;
fluent boolean seen := false;
action watch() { duration := 3; [all] contains [2] w: p; [end] seen := true; };
action flash() { duration := 2; [start] p := true; [end] p := false; };
goal [end] seen;
)",
         refused,
         one_step_at_a_time(search_refuses)},
        {"of an action of uncertain duration",
         R"(
fluent boolean p := false;
fluent boolean seen := false;
action watch() { duration :in [2, 3]; [all] contains [2] w: p; [end] seen := true; };
action flash() { duration := 2; [start] p := true; [end] p := false; };
goal [end] seen;
)",
         refused,
         one_step_at_a_time(search_refuses)},
    };
    for (const auto& c : cases) expect_agreement(c);

    // Inside a forall, or in an action of a user type, the statement is
    // still named as written, before the compilers expand or rename it.
    const Expectation in_forall{Answer::Refused, "Unsupported contains with duration: [all] contains [2] p(x)"};
    // The argument must appear as x, the variable of the forall. Text with t1 or t2 in its place
    // would mean that the message was built after the expansion.
    const Expectation search_in_forall{Answer::Refused,
                                       "does not support the timed condition: [all] contains [2] p(x)"};
    // The second and third entries are also picked by index below. Their expected texts add where
    // the statement stands, the action and, for a member action, its type.
    const AgreementCase written_cases[] = {
        {"inside a forall of the problem",
         R"(
type T;
instance T t1, t2;
fluent boolean p(T x) := false;
fluent boolean done := false;
action on(T x) { duration := 1; [end] p(x) := true; };
action fin() { duration := 1; [end] done := true; };
forall(T x) { [all] contains [2] p(x); };
goal [end] done;
)",
         in_forall,
         one_step_at_a_time(search_in_forall)},
        {"inside a forall of an action",
         R"(
type T;
instance T t1, t2;
fluent boolean p(T x) := false;
fluent boolean seen := false;
action watch() { duration := 3; forall(T x) { [all] contains [2] p(x); }; [end] seen := true; };
action flash(T x) { duration := 2; [start] p(x) := true; [end] p(x) := false; };
goal [end] seen;
)",
         {Answer::Refused, "Unsupported contains with duration: [all] contains [2] p(x) (in action watch)"},
         one_step_at_a_time(
             {Answer::Refused, "does not support the timed condition: [all] contains [2] p(x) (in action watch)"})},
        {"in an action of a user type",
         R"(
type Lamp with {
  fluent boolean p;
  fluent boolean seen;
  action watch() { duration := 3; [all] contains [2] p; [end] seen := true; };
  action flash() { duration := 2; [start] p := true; [end] p := false; };
};
instance Lamp l1;
[start] l1.p := false;
[start] l1.seen := false;
goal [end] l1.seen;
)",
         {Answer::Refused, "Unsupported contains with duration: [all] contains [2] p (in action watch of type Lamp)"},
         one_step_at_a_time({Answer::Refused, "does not support the timed condition: [all] contains [2] p"})},
    };
    for (const auto& c : written_cases) expect_agreement(c);

    // The message is the complete error text, compared for equality, so it carries the
    // "InternalError: " prefix that the planner expectations above leave out.
    struct Validated {
        const char* problem;
        const char* plan;
        std::string message;
    };
    // Each plan uses only steps the problem declares, with durations they allow, such as 3 for a
    // duration in [2, 3], so the contains statement is what gets reported. Actions of a user type
    // are named through their instance, as in l1.watch().
    const Validated validated[] = {
        {cases[0].problem, "0: on() [1]\n1.01: off() [1]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] w: p"},
        {cases[1].problem, "0: a() [3]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] w: p"},
        {cases[2].problem, "0: flash() [2]\n0.01: watch() [3]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] w: p (in action watch)"},
        {cases[3].problem, "0: flash() [2]\n0.01: watch() [3]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] w: p (in action watch)"},
        {written_cases[1].problem, "0: flash(t1) [2]\n0.01: watch() [3]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] p(x) (in action watch)"},
        {written_cases[2].problem, "0: l1.flash() [2]\n0.01: l1.watch() [3]\n",
         "InternalError: Unsupported contains with duration: [all] contains [2] p (in action watch of type Lamp)"},
    };
    for (const auto& v : validated) {
        SCOPED_TRACE(v.plan);
        // A new environment for each entry keeps apart problems that declare the same names, such
        // as p, seen and watch. It is declared before the problem and the plan built with it, so
        // it is destroyed after them.
        Environment env;
        auto problem = parse_anml(env, v.problem);
        auto plan = read_plan(env, problem, v.plan);
        // Stays empty when nothing is thrown. Since no expected message is empty, a validator that
        // merely returned true or false would fail the comparison.
        std::string error;
        // Parsing and reading the plan stay outside the try, so an error there ends the test
        // instead of being compared as if it were the refusal. The constructor is inside, so a
        // refusal may come from it or from the check.
        try {
            TTValidator(env, problem).check_validity(plan);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, v.message);
    }
}

}  // namespace
}  // namespace ruvel::testing
