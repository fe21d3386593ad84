// Refusals and warnings name the problem's own actions and statements, as
// the caller wrote them, in every planner: not the copies and rewritten
// statements the compilers made for a planner (an uncertain duration's
// shortest value in a window, a sigma fluent, a ground action's name), and
// the algorithm the caller asked for.
#include <algorithm>
#include <string>
#include <vector>

#include "compilers/problem_parts.h"
#include "error_text.h"
#include "model/action.h"
#include "model/model_factory.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(CallerNamesAgreement, ContainsInAnActionIsRefusedAsWritten) {
    const AgreementCase cases[] = {
        {"an uncertain duration", R"(
fluent boolean p := false;
fluent boolean g := false;
action setp() { duration := 1; [end] p := true; };
action u() { duration :in [2, 4]; [start, end] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::Refused,
                             "InternalError: Search planner does not support the timed condition: [all] contains p "
                             "(in action u)"})},
        {"a ground action", R"(
type Obj;
instance Obj o1;
fluent boolean p(Obj x);
[start] p(o1) := true;
fluent boolean g := false;
action u(Obj x) { duration := 2; [start, end] contains p(x); [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::Refused,
                             "InternalError: Search planner does not support the timed condition: [all] contains "
                             "p(x) (in action u(o1))"})},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// Runs every variant and returns, per variant, the warnings it gave.
std::vector<std::pair<std::string, std::vector<std::string>>> warnings_of(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& variant : planner_variants()) {
        Environment env;
        env.configuration.set_value("smt-max-horizon", 6L);
        variant.configure(env.configuration);
        auto problem = parse_anml(env, text);
        EXPECT_NO_THROW(variant.solve(env, problem)) << variant.name;
        out.emplace_back(variant.name, env.warnings.warnings());
    }
    return out;
}

// An uncertain duration interval that holds no duration: every planner
// warns once, naming the action, and never names what its compilers made.
TEST(CallerNamesAgreement, ActionsThatNeverRunAreNamedAsWritten) {
    struct Case {
        const char* name;
        const char* problem;
        std::string warning;
        // The SMT planner encodes actions with their parameters: it never
        // chooses an argument that leaves no duration, without a word.
        bool smt_silent = false;
    };
    const Case cases[] = {
        {"without parameters", R"(
fluent boolean p := false;
fluent boolean g := false;
action b() { duration := 1; [end] g := true; };
action u() { duration :in [5, 2]; [end] p := true; };
goal [end] g;
)",
         "Action u never runs: its duration interval [5, 2] holds no duration of zero or more"},
        {"with parameters", R"(
type Obj;
instance Obj o1, o2;
fluent boolean f(Obj x);
[start] f(o1) := false;
[start] f(o2) := false;
fluent boolean g := false;
action b() { duration := 1; [end] g := true; };
action go(Obj x) { duration :in [5, 2]; [end] f(x) := true; };
goal [end] g;
)",
         "Action go never runs: its duration interval [5, 2] holds no duration of zero or more"},
        {"a ground action", R"(
type Obj;
instance Obj o1, o2;
constant integer dist(Obj x);
dist(o1) := 2;
dist(o2) := -1;
fluent boolean f(Obj x);
[start] f(o1) := false;
[start] f(o2) := false;
fluent boolean g := false;
action b() { duration := 1; [end] g := true; };
action go(Obj x) { duration := dist(x); [end] f(x) := true; };
goal [end] g;
)",
         "Action go(o2) never runs: no duration meets its duration constraints", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [variant, warnings] : warnings_of(c.problem)) {
            SCOPED_TRACE(variant);
            if (c.smt_silent && variant.rfind("smt", 0) == 0) {
                EXPECT_EQ(warnings, std::vector<std::string>{});
            } else {
                EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
            }
        }
    }
}

// An initial set literal that reads a fluent is refused naming the problem's
// statement, also where no action writes the set and the forward planner
// would fold its value into the ground actions' conditions.
TEST(CallerNamesAgreement, AnInitialSetLiteralThatReadsAFluentIsRefusedAsWritten) {
    const std::string refused =
        "InternalError: Set compiler is not able to handle this expression: {pos} (in the statement [start] "
        "(held := {pos}); pos is read from the state: a set's elements are objects or constants, whatever "
        "transformer runs first)";
    const char* const frame = R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent set(L) held;
fluent boolean g := false;
[start] held := {pos};
action a(L x) { duration := 1; [start] x in held; [end] g := true; };
%s
goal [end] g;
)";
    for (const char* other : {"", "action drop(L x) { duration := 1; [end] held := {}; };"}) {
        std::string text = frame;
        text.replace(text.find("%s"), 2, other);
        expect_agreement({text.c_str(), text.c_str(), {Answer::Refused, refused}});
        Environment env;
        EXPECT_EQ(error_text([&] { TTValidator(env, parse_anml(env, text)); }), refused) << text;
    }
}

// An action that writes a fluent by an assignment and by a simulated effect
// is refused in the algorithm asked for.
TEST(CallerNamesAgreement, RefusalsNameTheAlgorithmAskedFor) {
    const char* text = R"(
fluent integer[0, 3] x := 0;
action a() { duration := 1; [end] x := 1; };
goal [end] x >= 1;
)";
    auto with_simulated_write = [](Environment& env, const std::string& anml) {
        auto parsed = parse_anml(env, anml);
        auto& ef = env.expression_factory;
        const auto& a = parsed->actions.at("a");
        auto effect = std::make_shared<model::SimulatedEffectImpl>();
        effect->timing = ef.make_point_interval(ef.make_end_anchor());
        effect->fluents = {ef.make_fluent_reference(parsed->fluents.at("x"), {})};
        effect->function = [&ef](const SearchState*, const FluentIndex&, const std::vector<Node*>&) {
            return std::vector<Node*>{ef.make_integer_constant(2)};
        };
        std::vector<Node*> expressions(a->expressions.begin(), a->expressions.end());
        auto action = env.model_factory->make_action("a", {}, false, a->parameters(), expressions, {effect});
        return env.model_factory->make_problem_instance(
            {action}, model::problem_fluents(*parsed), model::problem_constants(*parsed),
            model::problem_instances(*parsed), model::problem_user_types(*parsed), model::problem_expressions(*parsed),
            {}, parsed->metrics);
    };
    const std::string refused = "Actions with multiple normal and simulated effects on the same fluent are not "
                                "supported in the ";
    const AgreementCase c{"a simulated effect beside an assignment", text,
                          {Answer::NoPlan},
                          {{"smt", {Answer::Refused, "SMT planner does not support the simulated effect"}},
                           {"zavudod", {Answer::Refused, refused + "zavudod algorithm: in action a"}},
                           {"iw", {Answer::Refused, refused + "iw algorithm: in action a"}}}};
    expect_agreement(c, planner_variants(), with_simulated_write);
}

}  // namespace
}  // namespace ruvel::testing
