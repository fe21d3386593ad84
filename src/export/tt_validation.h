// Decides whether a time-triggered plan is valid for a problem.
//
// The validator compiles the problem once (flattening, quantifiers,
// uncertain durations, and, for a problem with sets, grounding of actions
// and sets) and keeps its compilers, so that each plan checked is mapped
// forward onto the compiled problem. A check turns every step and every
// statement of the problem into events (validation_event.h), sorts them and
// simulates them: conditions are evaluated against the state before the
// effects of their time, effects of one time become visible at the next
// time. The time of each happening, computed exactly from its step's start
// and duration, is rounded to 5 decimal digits, so that happenings a plan
// puts at one instant stay at one, and so are the times of the problem's
// statements after 0; those before 0, where no step happens, are read
// exactly. Durations are compared with a tolerance of 1e-5. A condition over an interval is evaluated when
// it comes into force and again, in the state a time leaves, after each
// change of a fluent it reads inside its interval (active_conditions.h), so
// a check takes time in proportion to the events and the changes, also when
// many steps overlap; a failure names the first time the condition fails.
//
// A plan that breaks a condition, assigns one fluent twice at one time,
// gives a numeric fluent a value outside its type's bounds or leaves a
// contains condition unmet is invalid (false, with a DEBUG record naming the
// failure), and so is one that passes all that yet puts happenings of
// different steps that interfere closer than "plan-epsilon"
// (interfering_happenings.h); an expression that cannot be evaluated is an
// error. Failures
// name the statement as the problem states it, the step it belongs to as the
// plan names it (or the problem) and the time ("Condition [start] open of
// step sell() at time 1 is violated at time 1!"), and the problem's own
// fluents: a fluent the compilers introduced for an uncertain duration is
// named by the fluent it stands for, and a condition they introduced by the
// clash it stands for ("Double effect on p: [end] (p := false) of step a()
// at time 0 and [end] (p := false) of step c() at time 1 may happen at the
// same time!"), and a member of a user type by the object it is read
// through ("Double effect on r1.pos: ...").
//
// An action that cannot be checked for every duration it may take is left
// out: a step of it raises the reason, a plan without one is checked.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "export/compiler_chain.h"

namespace ruvel {

class TimeTriggeredPlan;

namespace model {
class Flattener;
class SetCompiler;
class ProblemInstanceImpl;
class TemporalUncertaintyCompiler;
}  // namespace model

class TTValidator : private EnvObject {
public:
    // Compiles `problem`; compiler errors propagate, continuous change and
    // processes raise InternalError, and a fluent given two different initial
    // values raises InvalidParameterError (model/initial_values.h), as do
    // two timed statements that plans read at one instant otherwise than
    // exactly (export/close_timed_statements.h), which the planners refuse.
    TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~TTValidator() override;
    TTValidator(const TTValidator&) = delete;
    TTValidator& operator=(const TTValidator&) = delete;

    // True when `plan`, a plan over the problem given to the constructor, is
    // valid; a plan made for another problem object (the same text read
    // again) is read by its steps' names in that problem (plan_for_problem.h). The plan is not changed. Raises InvalidParameterError "Unable to
    // simplify to a constant! " for a condition or value that does not
    // evaluate, and the errors of the compilers' mapping. When `reason` is
    // given it receives the failure of an invalid plan ("" for a valid one).
    bool check_validity(std::shared_ptr<TimeTriggeredPlan> plan, std::string* reason = nullptr) const;

private:
    // The problem as given, whose actions the plans' steps name.
    std::shared_ptr<model::ProblemInstanceImpl> input;
    // The compiled problem.
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    CompilerChain compilers;
    // The flattener when it made the compiled problem: failures name the
    // members of user types as the input reads them.
    std::shared_ptr<model::Flattener> flattener;
    // The set compiler when it made the compiled problem: failures name the
    // statements it compiled as written.
    std::shared_ptr<model::SetCompiler> set_compiler;
    // The head of each fluent reference the compilers introduced in place of
    // one of the problem's fluents -> the head of that fluent, for messages.
    std::unordered_map<Node*, Node*> user_heads;
    // The compiler of uncertain durations when it made the compiled problem's
    // actions (the last compiler of the chain): it names what their
    // statements stand for.
    std::shared_ptr<model::TemporalUncertaintyCompiler> uncertainty;
};

}  // namespace ruvel
