// Simulated effects that change what the plan needs, run through every
// planner variant: the planners that apply them plan with them, the SMT
// planner refuses them by name, and no planner places an effect's read where
// another step's effect at the same instant changes what it reads.

#include <algorithm>

#include "compilers/problem_parts.h"
#include "model/action.h"
#include "model/model_factory.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// A simulated effect added to an action of an ANML problem: at the action's
// start or end it writes `target` with `value` of what `source` holds and of
// the step's arguments.
struct ArgumentWrite {
    const char* action;
    const char* time;
    const char* target;
    const char* source;
    std::function<Node*(model::ExpressionFactory&, Node*, const std::vector<Node*>&)> value;
};

// The value read, one more (or the argument more), up to 3: a count that
// stays within its range.
Node* one_more(model::ExpressionFactory& ef, Node* read, const std::vector<Node*>& arguments) {
    const integer more = arguments.empty() ? integer(1) : ef.get_integer_constant(arguments.front());
    return ef.make_integer_constant(std::min(ef.get_integer_constant(read) + more, integer(3)));
}

Node* same_value(model::ExpressionFactory&, Node* read, const std::vector<Node*>&) { return read; }

// Reads ANML and gives the named actions the simulated writes.
ProblemReader with_argument_writes(std::vector<ArgumentWrite> writes) {
    return [writes](Environment& env, const std::string& text) {
        auto parsed = parse_anml(env, text);
        auto& ef = env.expression_factory;
        auto& mf = *env.model_factory;
        std::vector<std::shared_ptr<model::ActionImpl>> actions;
        for (const auto& [name, a] : parsed->actions) {
            auto simulated = a->simulated_effects();
            for (const auto& w : writes) {
                if (name != w.action) continue;
                Node* target = ef.make_fluent_reference(parsed->fluents.at(w.target), {});
                Node* source = ef.make_fluent_reference(parsed->fluents.at(w.source), {});
                auto effect = std::make_shared<model::SimulatedEffectImpl>();
                effect->timing = ef.make_point_interval(std::string(w.time) == "start" ? ef.make_start_anchor()
                                                                                       : ef.make_end_anchor());
                effect->fluents = {target};
                effect->function = [&ef, source, value = w.value](const SearchState* state, const FluentIndex& index,
                                                                  const std::vector<Node*>& arguments) {
                    return std::vector<Node*>{value(ef, state->value(index, source), arguments)};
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

const Expectation kSmtRefusesSimulatedEffects{Answer::Refused, "SMT planner does not support the simulated effect"};
// The simple planner's refusal of an action that writes a fluent by an
// assignment and by a simulated effect.
const Expectation kBothWritesRefused{Answer::Refused, "multiple normal and simulated effects on the same fluent"};

// A case with the simulated writes its problem's actions get.
struct ArgumentWriteCase {
    AgreementCase agreement;
    std::vector<ArgumentWrite> writes;
};

void expect_argument_write_agreement(const std::vector<ArgumentWriteCase>& cases) {
    for (const auto& c : cases) expect_agreement(c.agreement, planner_variants(), with_argument_writes(c.writes));
}

// What a simulated effect writes counts as any effect's would: for the goal,
// and for the novelty of the states iterated width makes (an action whose
// only effect is simulated makes new states).
TEST(SimulatedWritesAgreement, PlannersReadWhatSimulatedEffectsWrite) {
    const ArgumentWrite raise_a{"a", "end", "x", "x", one_more};
    expect_argument_write_agreement({
        {{"only the simulated effect reaches the goal", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action a() { duration := 1; [end] g := true; };
goal [end] x == 2;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [1]\n1.01: a() [1]\n", true}, {"0: a() [1]\n", false}}},
         {raise_a}},
        {{"the simulated effect breaks the goal", R"(
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action a() { duration := 1; [end] g := true; };
goal [end] g and x == 0;
)",
          {Answer::NoPlan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [1]\n", false}, {"0: a() [1]\n1.01: a() [1]\n", false}}},
         {raise_a}},
        {{"only a simulated effect", R"(
fluent integer[0, 3] x := 0;
action a() { duration := 1; };
goal [end] x == 2;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [1]\n1.01: a() [1]\n", true}, {"0: a() [1]\n", false}}},
         {raise_a}},
        // The ground copies of an action call its simulated effect with their
        // arguments.
        {{"raise by the argument", R"(
fluent integer[0, 3] x := 0;
action raise(integer[1, 2] k) { duration := 1; };
goal [end] x == 2;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: raise(2) [1]\n", true}, {"0: raise(1) [1]\n", false}}},
         {{"raise", "end", "x", "x", one_more}}},
        // The end effect of a carries its simulated effect: the forward
        // planner's heuristic reads them as one part, as its search does,
        // and a running a still gives y (it cannot start again once p is
        // false).
        {{"a simulated effect beside an effect of its instant", R"(
fluent boolean p := true;
fluent boolean y := false;
fluent boolean g := false;
fluent integer[0, 3] x := 0;
action a() { duration := 2; [start] p; [start] p := false; [start + 1] y := true; [end] g := true; };
action b() { duration := 1; [start] y; [end] x := 1; };
goal [end] g and x == 1;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [2]\n1.01: b() [1]\n", true}, {"0: a() [2]\n0.5: b() [1]\n", false}}},
         {{"a", "end", "x", "x", same_value}}},
    });
}

// A simulated effect reads the whole state: it comes after the effects it
// may read, also of steps that touch none of its fluents.
TEST(SimulatedWritesAgreement, ASimulatedEffectReadsAfterTheEffectsBeforeIt) {
    expect_argument_write_agreement({
        // copy() sets g to what p holds at its end, so it must end after put().
        {{"copy at the end after put", R"(
fluent boolean p := false;
fluent boolean g := false;
action put() { duration := 1; [end] p := true; };
action copy() { duration := 1; };
goal [end] g;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: put() [1]\n1.01: copy() [1]\n", true},
           {"0: put() [1]\n0: copy() [1]\n", false},
           {"0: put() [1]\n0.5: copy() [1]\n", true}}},
         {{"copy", "end", "g", "p", same_value}}},
        {{"copy at the start after put", R"(
fluent boolean p := false;
fluent boolean g := false;
action put() { duration := 1; [end] p := true; };
action copy() { duration := 1; };
goal [end] g;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: put() [1]\n1.01: copy() [1]\n", true}, {"0: put() [1]\n1: copy() [1]\n", false}}},
         {{"copy", "start", "g", "p", same_value}}},
    });
}

// The simulated effects of one instant all read the state before it, as the
// instant's assignments do; one that writes what an assignment of the same
// instant writes is a double effect.
TEST(SimulatedWritesAgreement, SimulatedEffectsOfOneInstantReadTheStateBeforeIt) {
    expect_argument_write_agreement({
        // y takes x before a() raises it: never both 1.
        {{"two simulated effects", R"(
fluent integer[0, 3] x := 0;
fluent integer[0, 3] y := 0;
action a() { duration := 1; };
goal [end] x == 1 and y == 1;
)",
          {Answer::NoPlan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [1]\n", false}, {"0: a() [1]\n1.01: a() [1]\n", false}}},
         {{"a", "end", "x", "x", one_more}, {"a", "end", "y", "x", same_value}}},
        // y takes the p before a()'s own end effect sets it.
        {{"a simulated effect beside an assignment", R"(
fluent boolean p := false;
fluent boolean y := false;
action a() { duration := 1; [end] p := true; };
goal [end] y;
)",
          {Answer::Plan},
          {{"smt", kSmtRefusesSimulatedEffects}},
          {{"0: a() [1]\n", false}, {"0: a() [1]\n1.01: a() [1]\n", true}}},
         {{"a", "end", "y", "p", same_value}}},
        {{"written twice", R"(
fluent integer[0, 3] x := 0;
action a() { duration := 1; [end] x := 1; };
goal [end] x >= 1;
)",
          {Answer::NoPlan},
          {{"smt", kSmtRefusesSimulatedEffects}, {"zavudod", kBothWritesRefused}, {"iw", kBothWritesRefused}},
          {{"0: a() [1]\n", false}}},
         {{"a", "end", "x", "x", one_more}}},
    });
}

// A member constant read through its object's name beside a simulated
// effect: the member constants are lifted in place, so that the effect's
// function reads and writes the caller's fluents, and the constant is read
// as through a parameter.
TEST(SimulatedWritesAgreement, ASimulatedEffectBesideAMemberConstant) {
    const char* const frame = R"(
type Vehicle with { constant integer seats; };
instance Vehicle b1;
b1.seats := %s;
fluent integer[0, 3] x := 0;
action a() { duration := 1; [start] b1.seats > 2; };
goal [end] x == 2;
)";
    for (const char* seats : {"3", "1"}) {
        std::string text = frame;
        text.replace(text.find("%s"), 2, seats);
        const bool plans = std::string(seats) == "3";
        expect_argument_write_agreement(
            {{{text.c_str(), text.c_str(), {plans ? Answer::Plan : Answer::NoPlan},
               {{"smt", kSmtRefusesSimulatedEffects}}, {{"0: a() [1]\n101/100: a() [1]\n", plans}}},
              {{"a", "end", "x", "x", one_more}}}});
    }
}

// The texts that name the simulated effect: the SMT planner's refusal and
// the forward planner's warning for an action it leaves out.
TEST(SimulatedWritesAgreement, RefusalsAndWarningsNameTheSimulatedEffect) {
    const char* text = R"(
fluent integer[0, 3] x := 0;
action a() { duration := 1; [end] x := 1; };
goal [end] x >= 1;
)";
    const auto raise_x = with_argument_writes({{"a", "end", "x", "x", one_more}});
    {
        Environment env;
        auto problem = raise_x(env, text);
        std::string error;
        try {
            smt::SmtPlanner planner(env, problem);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "InternalError: SMT planner does not support the simulated effect of action a on x at [end]");
    }
    Environment env;
    auto problem = raise_x(env, text);
    EXPECT_EQ(tp::ftp::FtpPlanner(env, problem, nullptr).solve(), nullptr);
    EXPECT_EQ(env.warnings.warnings(),
              std::vector<std::string>{
                  "Action a never runs: [end] (x := 1) and a simulated effect on x happen at the same time"});
}

}  // namespace
}  // namespace ruvel::testing
