// Simulated effects beside what the planners compile around them: fluents
// whose values cannot be listed, fluents only a simulated effect reads, and
// actions of uncertain duration. Each case runs through every planner
// variant, the forward planner with each heuristic, the simple planner and
// iterated width with each of theirs, the validator and the replay.

#include <functional>
#include <string>
#include <vector>

#include "compilers/problem_parts.h"
#include "model/action.h"
#include "model/model_factory.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// A simulated effect added to an action of an ANML problem: at the action's
// start or end it writes `target` with `value` of what `sources` hold.
struct SimulatedWrite {
    const char* action;
    const char* time;
    const char* target;
    std::vector<const char*> sources;
    std::function<Node*(model::ExpressionFactory&, const std::vector<Node*>&)> value;
};

Node* plus_one(model::ExpressionFactory& ef, const std::vector<Node*>& read) {
    return ef.make_integer_constant(ef.get_integer_constant(read.front()) + integer(1));
}

Node* plus_half(model::ExpressionFactory& ef, const std::vector<Node*>& read) {
    const rational x = ef.is_integer_constant(read.front()) ? rational(ef.get_integer_constant(read.front()))
                                                            : ef.get_rational_constant(read.front());
    return ef.make_rational_constant(x + rational(1, 2));
}

Node* same(model::ExpressionFactory&, const std::vector<Node*>& read) { return read.front(); }

Node* always_true(model::ExpressionFactory& ef, const std::vector<Node*>&) { return ef.make_boolean_constant(true); }

Node* negated(model::ExpressionFactory& ef, const std::vector<Node*>& read) {
    return ef.make_boolean_constant(!ef.get_boolean_constant(read.front()));
}

ProblemReader with_simulated(std::vector<SimulatedWrite> writes) {
    return [writes](Environment& env, const std::string& text) {
        auto parsed = parse_anml(env, text);
        auto& ef = env.expression_factory;
        auto& mf = *env.model_factory;
        std::vector<std::shared_ptr<model::ActionImpl>> actions;
        for (const auto& [name, a] : parsed->actions) {
            auto simulated = a->simulated_effects();
            for (const auto& w : writes) {
                if (name != w.action) continue;
                std::vector<Node*> sources;
                for (const char* s : w.sources) sources.push_back(ef.make_fluent_reference(parsed->fluents.at(s), {}));
                auto effect = std::make_shared<model::SimulatedEffectImpl>();
                effect->timing = ef.make_point_interval(std::string(w.time) == "start" ? ef.make_start_anchor()
                                                                                       : ef.make_end_anchor());
                effect->fluents = {ef.make_fluent_reference(parsed->fluents.at(w.target), {})};
                effect->function = [&ef, sources, value = w.value](const SearchState* state, const FluentIndex& index,
                                                                   const std::vector<Node*>&) {
                    std::vector<Node*> read;
                    for (Node* s : sources) read.push_back(state->value(index, s));
                    return std::vector<Node*>{value(ef, read)};
                };
                simulated.push_back(std::move(effect));
            }
            std::vector<Node*> expressions(a->expressions.begin(), a->expressions.end());
            actions.push_back(mf.make_action(name, {}, false, a->parameters(), expressions, simulated));
        }
        return mf.make_problem_instance(actions, model::problem_fluents(*parsed), model::problem_constants(*parsed),
                                        model::problem_instances(*parsed), model::problem_user_types(*parsed),
                                        model::problem_expressions(*parsed), {}, parsed->metrics);
    };
}

// planner_variants(), then the forward planner with each heuristic and the
// simple planner and iterated width with each of theirs.
const std::vector<PlannerVariant>& all_variants() {
    static const std::vector<PlannerVariant> all = [] {
        std::vector<PlannerVariant> v = planner_variants();
        auto ftp = [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); };
        auto zavudod = [](Environment& env, const auto& p) { return zavudod::ZAvudodPlanner(env, p, 0, {}).solve(); };
        auto iw = [](Environment& env, const auto& p) { return iw::IWPlanner(env, p).solve(); };
        static const char* const kFtpHeuristics[] = {"hff", "hmax", "hlandmarks", "hsize", "blind"};
        static const std::string kFtpNames[] = {"ftp -B hff", "ftp -B hmax", "ftp -B hlandmarks", "ftp -B hsize",
                                                "ftp -B blind"};
        for (std::size_t i = 0; i < 5; ++i) {
            std::string h = kFtpHeuristics[i];
            v.push_back({kFtpNames[i].c_str(),
                         [h](Configuration& c) { c.set_value("ftp-heuristic", std::vector<std::string>{h}); }, ftp});
        }
        static const char* const kSimpleHeuristics[] = {"hadd", "hff", "hlandmarks", "blind"};
        static const std::string kZNames[] = {"zavudod -A hadd", "zavudod -A hff", "zavudod -A hlandmarks",
                                              "zavudod -A blind"};
        static const std::string kIwNames[] = {"iw -A hadd", "iw -A hff", "iw -A hlandmarks", "iw -A blind"};
        for (std::size_t i = 0; i < 4; ++i) {
            std::string h = kSimpleHeuristics[i];
            auto set = [h](Configuration& c) { c.set_value("zavudod-heuristic", h); };
            v.push_back({kZNames[i].c_str(), set, zavudod});
            v.push_back({kIwNames[i].c_str(), set, iw});
        }
        return v;
    }();
    return all;
}

const Expectation kSimulatedEffectRefused{Answer::Refused, "SMT planner does not support the simulated effect"};

struct SimulatedCase {
    AgreementCase agreement;
    std::vector<SimulatedWrite> writes;
};

void expect_simulated_agreement(const std::vector<SimulatedCase>& cases,
                      const std::vector<PlannerVariant>& variants = all_variants()) {
    for (const auto& c : cases) expect_agreement(c.agreement, variants, with_simulated(c.writes));
}

// A simulated effect may give its fluent any value: the heuristics read it
// so (never a dead end through it), also where the fluent's values cannot be
// listed, and the simple planners plan with it as with the assignment.
TEST(SimulatedMixAgreement, AnyValueOfAFluentWithoutBounds) {
    const SimulatedWrite count{"inc", "end", "c", {"c"}, plus_one};
    expect_simulated_agreement({
        {{"an integer without bounds", R"(
fluent integer c := 0;
action inc() { duration := 1; };
goal [end] c == 2;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: inc() [1]\n1.01: inc() [1]\n", true}, {"0: inc() [1]\n", false}}},
         {count}},
        {{"an integer without bounds beside another effect", R"(
fluent integer c := 0;
fluent boolean g := false;
action inc() { duration := 1; [end] g := true; };
goal [end] c == 2 and g;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: inc() [1]\n1.01: inc() [1]\n", true}, {"0: inc() [1]\n", false}}},
         {count}},
        {{"a float", R"(
fluent float r := 0;
action inc() { duration := 1; };
goal [end] r >= 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: inc() [1]\n1.01: inc() [1]\n", true}, {"0: inc() [1]\n", false}}},
         {{"inc", "end", "r", {"r"}, plus_half}}},
        {{"a float with bounds", R"(
fluent float[0, 5] r := 0;
action inc() { duration := 1; };
goal [end] r >= 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: inc() [1]\n1.01: inc() [1]\n", true}}},
         {{"inc", "end", "r", {"r"}, plus_half}}},
        // The heuristics take it for any number; the states it reaches are
        // few, so every search ends.
        {{"a simulated effect that keeps the value", R"(
fluent integer c := 0;
action inc() { duration := 1; };
goal [end] c == 2;
)",
          {Answer::NoPlan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: inc() [1]\n1.01: inc() [1]\n", false}}},
         {{"inc", "end", "c", {"c"}, same}}},
    });
}

// Simulated effects that write booleans only, beside ordinary decreases of
// an integer without bounds: every heuristic reads the simulated fluents as
// taking either value, without computing the ordinary effects' values, so the
// max heuristic plans as with the same effects written as ordinary ones.
TEST(SimulatedMixAgreement, BooleanSimulatedEffectsBesideADecreaseWithoutBounds) {
    const char* const problem = R"(
fluent boolean p0 := false;
fluent boolean p1 := false;
fluent boolean p2 := true;
fluent boolean p3 := true;
fluent integer c := 0;
fluent integer d := 2;
action a0() { duration := 1.5; [end] p0; [start] p0 := true; [end] p0 := true; };
action a1() { duration := 1; [start] c == 1; [end] p3 := true; [end] c :-= 1; };
action a2() { duration := 2; [start] d == 0; [start] not p3; [end] p1 := true; [end] p3 := false; };
action a3() { duration := 1.5; [all] p3; [end] not p0; };
action a4() { duration >= 1; duration <= 3; [end] c :-= 1; [end] p2 := true; };
goal [end] not p3;
goal [end] c <= -1;
)";
    const std::vector<SimulatedWrite> writes = {{"a3", "start", "p0", {"p3"}, negated},
                                                {"a4", "end", "p3", {"p0"}, same}};
    // The landmark heuristic refuses a computed number that may achieve a
    // landmark; the simple planners need a duration assignment.
    const Expectation landmarks{Answer::Refused, "integer is not a finite domain type"};
    const Expectation no_assignment{Answer::Refused, "Actions duration not specified"};
    const std::string fixed = std::string(problem).replace(std::string(problem).find("duration >= 1; duration <= 3;"),
                                                           29, "duration := 2;");
    expect_simulated_agreement({
        {{"booleans written by simulated effects",
          problem,
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused},
           {"ftp -B hlandmarks", landmarks},
           {"zavudod", no_assignment},
           {"iw", no_assignment}},
          {{"0: a4() [1]\n", true}, {"0: a3() [1.5]\n", false}}},
         writes},
        {{"the same with a duration assignment",
          fixed.c_str(),
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused},
           {"ftp -B hlandmarks", landmarks},
           {"zavudod -A hlandmarks", landmarks},
           {"iw -A hlandmarks", landmarks}},
          {{"0: a4() [2]\n", true}}},
         writes},
    });
}

// A number a simulated effect raises, where the plan needs two fluents at
// once: iterated width's first widths prune the plan and must end for the
// wider ones to find it. Within bounds, a raise past the upper one fails the
// step, as an assignment's does; without bounds, a number past the first
// values its novelty counts no longer makes a state new below the full
// width, which prunes nothing.
TEST(SimulatedMixAgreement, IteratedWidthEndsOnANumberASimulatedEffectRaises) {
    const SimulatedWrite raise_x{"a", "end", "x", {"x"}, plus_one};
    expect_simulated_agreement({
        {{"a bounded integer", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action b() { duration := 1; [end] g := true; };
action a() { duration := 1; };
goal [end] g and x == 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: a() [1]\n1.01: b() [1]\n", true},
           {"0: a() [1]\n1.01: a() [1]\n2.02: a() [1]\n3.03: a() [1]\n4.04: b() [1]\n", false}}},
         {raise_x}},
        {{"a bounded integer that cannot reach the goal", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action b() { duration := 1; [start] x == 3; [end] g := true; };
action a() { duration := 1; [start] not g; };
goal [end] g and x == 1;
)",
          {Answer::NoPlan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: a() [1]\n1.01: a() [1]\n2.02: a() [1]\n3.03: b() [1]\n", false}}},
         {raise_x}},
        {{"an integer without bounds", R"(
fluent boolean g := false;
fluent integer x := 0;
action b() { duration := 1; [end] g := true; };
action a() { duration := 1; };
goal [end] g and x == 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: a() [1]\n1.01: b() [1]\n", true}}},
         {raise_x}},
        {{"an integer without bounds raised past the values novelty counts", R"(
fluent boolean g := false;
fluent integer x := 0;
action b() { duration := 1; [end] g := true; };
action a() { duration := 1; };
goal [end] g and x == 66;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}}},
         {raise_x}},
    });
}

// A fluent that nothing writes and no statement reads is still in the state
// a simulated effect reads.
TEST(SimulatedMixAgreement, AFluentOnlyASimulatedEffectReads) {
    expect_simulated_agreement({
        {{"an integer nothing writes", R"(
fluent integer c := 5;
fluent integer d := 0;
action copy() { duration := 1; };
goal [end] d == 5;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: copy() [1]\n", true}}},
         {{"copy", "end", "d", {"c"}, same}}},
        {{"a boolean nothing writes, another action reads", R"(
fluent boolean p := true;
fluent boolean g := false;
fluent boolean h := false;
action copy() { duration := 1; };
action other() { duration := 1; [start] p; [end] h := true; };
goal [end] g and h;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: copy() [1]\n1.01: other() [1]\n", true}}},
         {{"copy", "end", "g", {"p"}, same}}},
    });
}

const char* const kSlowBeside = R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action slow() { duration :in [1, 3]; [end] g := true; };
action a() { duration := 1; };
goal [end] g and x == 1;
)";

// An action of uncertain duration beside a simulated effect: the effect may
// read any fluent, so it happens where every fluent an uncertain action
// writes from its end shows the same value whichever duration it takes.
TEST(SimulatedMixAgreement, AnActionOfUncertainDurationBesideASimulatedEffect) {
    const SimulatedWrite raise_x{"a", "end", "x", {"x"}, plus_one};
    expect_simulated_agreement({
        {{"sharing nothing", kSlowBeside,
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          // The simulated effect at the end of a may fall before slow's
          // end window [1, 3] or after it, not inside: g differs there
          // between the durations, and the effect may read it.
          {{"0: slow() [3]\n3.01: a() [1]\n", true},
           {"0: a() [1]\n1.01: slow() [3]\n", true},
           {"0: slow() [3]\n0: a() [1]\n", true},
           {"0: slow() [3]\n2.01: a() [1]\n", true},
           {"0: slow() [3]\n0.5: a() [1]\n", false},
           {"0: slow() [3]\n2: a() [1]\n", false}}},
         {raise_x}},
        {{"sharing nothing, a number without bounds", R"(
fluent boolean g := false;
fluent integer x := 0;
action slow() { duration :in [1, 3]; [end] g := true; };
action a() { duration := 1; };
goal [end] g and x == 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: slow() [3]\n3.01: a() [1]\n", true}}},
         {raise_x}},
        {{"a simulated effect at the start of the uncertain action", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action slow() { duration :in [1, 3]; [end] g := true; };
goal [end] g and x == 1;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: slow() [3]\n", true}, {"0: slow() [2]\n", true}}},
         {{"slow", "start", "x", {"x"}, plus_one}}},
        // The uncertain action reads y at its end, over every time its end
        // may fall at: the simulated write of y may not happen there.
        {{"the uncertain action reads from its end what the simulated effect writes", R"(
fluent boolean g := false;
fluent boolean y := false;
action slow() { duration :in [1, 3]; [end] not y; [end] g := true; };
action a() { duration := 1; };
goal [end] g and y;
)",
          {Answer::Plan},
          {{"smt", kSimulatedEffectRefused}},
          {{"0: slow() [3]\n3.01: a() [1]\n", true}, {"0: slow() [3]\n0.5: a() [1]\n", false}}},
         {{"a", "end", "y", {"y"}, always_true}}},
    });
}

// Where the simulated effect's time or its write depends on an uncertain
// duration, every planner and the validator refuse the problem, naming the
// uncertain action and the simulated effect.
TEST(SimulatedMixAgreement, ASimulatedEffectTheDurationDecidesIsRefused) {
    struct Case {
        const char* name;
        const char* problem;
        SimulatedWrite write;
        const char* message;
    };
    const Case cases[] = {
        {"at the end of the uncertain action", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action slow() { duration :in [1, 3]; [end] g := true; };
goal [end] g and x == 1;
)",
         {"slow", "end", "x", {"x"}, plus_one},
         "Action slow cannot be checked for every duration it may take: the simulated effect of action slow on x at "
         "[end] happens at a time its duration decides"},
        {"writing what the uncertain action writes from its end", R"(
fluent boolean g := false;
action slow() { duration :in [1, 3]; [end] g := true; };
action a() { duration := 1; };
goal [end] g;
)",
         {"a", "end", "g", {"g"}, always_true},
         "Action slow of uncertain duration and the simulated effect of action a on g at [end] both write g: the "
         "planners cannot check the simulated effect for every duration slow may take"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Expectation refused{Answer::Refused, c.message};
        AgreementCase agreement{c.name, c.problem, refused, {{"smt", kSimulatedEffectRefused}}};
        expect_agreement(agreement, all_variants(), with_simulated({c.write}));
        Environment env;
        auto problem = with_simulated({c.write})(env, c.problem);
        std::string error;
        try {
            TTValidator(env, problem);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The validator names the read that a duration decides.
TEST(SimulatedMixAgreement, TheValidatorNamesTheReadTheDurationDecides) {
    Environment env;
    auto problem = with_simulated({{"a", "end", "x", {"x"}, plus_one}})(env, kSlowBeside);
    std::string reason;
    EXPECT_FALSE(
        TTValidator(env, problem).check_validity(read_plan(env, problem, "0: slow() [3]\n0.5: a() [1]\n"), &reason));
    EXPECT_EQ(reason,
              "The value of g read at time 3/2 by the simulated effect on x at [end] of step a() at time 1/2 depends "
              "on the duration of an uncertain action: [end] (g := true) of step slow() at time 0 may happen before "
              "or after it!");
}

}  // namespace
}  // namespace ruvel::testing
