// Contains conditions whose window leaves out an end. A window reads the
// state current at its start (before that instant's effects when it holds
// its start, after them when it leaves it out), then the state each
// happening inside it leaves, up to, not including, its end: whether the end
// is in the window does not matter. Each answer and each plan is checked as
// in agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// `watch` needs p somewhere in WINDOW, which `light` makes true for its run.
std::string watched(const std::string& window) {
    return R"(
fluent boolean p := false;
fluent boolean q := false;
action light() { duration := 1; [start] p := true; [end] p := false; };
action watch() { duration := 3; )" +
           window + R"( contains p; [end] q := true; };
goal [end] q;
)";
}

// The simple planner and iterated width refuse a step's contains condition
// over an interval.
const auto kStepWindowRefused = one_step_at_a_time(kTimedConditionRefused);

TEST(OpenContainsAgreement, AStepsWindowMetByAnotherStep) {
    const char* const windows[] = {"(start, end]", "(start, end)", "[start, end)", "[start, end]"};
    for (const char* window : windows) {
        const std::string text = watched(window);
        const std::string name = std::string(window) + " met inside";
        AgreementCase c{name.c_str(),
                        text.c_str(),
                        {Answer::Plan},
                        kStepWindowRefused,
                        {{"0: watch() [3]\n1: light() [1]\n", true},
                         {"0: watch() [3]\n3: light() [1]\n", false},
                         {"0: light() [1]\n1.5: watch() [3]\n", false}}};
        // A window that leaves out its start reads nothing at that instant:
        // `light` may start there too, and its write is read. (One that
        // holds its start reads p there, which PDDL 2.1 keeps apart from
        // light's write and `validate` reads before it.)
        if (window[0] == '(') c.plans.push_back({"0: light() [1]\n0: watch() [3]\n", true});
        expect_agreement(c);
    }
}

// The state current at the window's start: before the step's own start
// effect for a window that holds its start, after it for one that leaves it
// out (as for `(start, end]` in agreement_split_statements_test.cpp).
TEST(OpenContainsAgreement, TheStartOfAStepsWindow) {
    auto text = [](const std::string& window) {
        return R"(
fluent boolean p := true;
fluent boolean q := false;
action watch() { duration := 3; [start] p := false; )" +
               window + R"( contains p; [end] q := true; };
goal [end] q;
)";
    };
    const std::string open_both = text("(start, end)");
    const std::string closed = text("[start, end)");
    const AgreementCase cases[] = {
        {"left out at both ends",
         open_both.c_str(),
         {Answer::NoPlan},
         kStepWindowRefused,
         {{"0: watch() [3]\n", false}}},
        {"held, before the start effect",
         closed.c_str(),
         {Answer::Plan},
         kStepWindowRefused,
         {{"0: watch() [3]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The problem's windows around a timed effect that takes p away at 1: a
// window that leaves out its start at 1 reads the state after that
// instant's effect; one that ends at 1 reads the state before it.
TEST(OpenContainsAgreement, TheProblemsWindowsAroundATimedEffect) {
    auto text = [](const std::string& window) {
        return R"(
fluent boolean p := true;
fluent boolean g := false;
[1] p := false;
action a() { duration := 1; [end] g := true; };
)" + window + R"( contains p;
goal [end] g;
)";
    };
    struct Window {
        const char* window;
        bool met;
    };
    const Window windows[] = {{"(0, 1]", true}, {"(0, 1)", true}, {"(1, 2]", false}, {"(1, 2)", false}};
    const auto refused = one_step_at_a_time(kTimedEffectRefused);
    for (const Window& w : windows) {
        const std::string problem = text(w.window);
        const std::string name = std::string(w.window) + (w.met ? " met" : " not met");
        expect_agreement({name.c_str(), problem.c_str(), {w.met ? Answer::Plan : Answer::NoPlan}, refused,
                          {{"0: a() [1]\n", w.met}}});
    }
}

// An open window of a step whose duration is free: at a duration at which
// its ends meet it holds nothing, so the step must run longer.
TEST(OpenContainsAgreement, AnOpenWindowOfAFreeDuration) {
    const AgreementCase c{"(start + 1, end] at least 1 long",
                          R"(
fluent boolean p := false;
fluent boolean q := false;
action light() { duration := 1; [end] p := true; };
action watch() { duration >= 1; duration <= 3; (start + 1, end] contains p; [end] q := true; };
goal [end] q;
)",
                          {Answer::Plan},
                          kStepWindowRefused,
                          {{"0: watch() [3]\n0.5: light() [1]\n", true},
                           {"0: light() [1]\n0: watch() [1]\n", false}}};
    expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
