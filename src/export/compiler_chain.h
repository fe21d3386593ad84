// Steps shared by the compiler chains of the plan validator, the two writers
// and the SMT planner: running one compiler, the chain that brings a problem
// to the form the validator reads, and refusing what none of them handles
// (asked by the forward planner too).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "model/expression_scope.h"

namespace ruvel::model {
class ActionImpl;
class BasicTransformer;
class ExpressionFactory;
class ProblemInstanceImpl;
class SetCompiler;
}  // namespace ruvel::model

namespace ruvel {

class Environment;
class TimeTriggeredStep;

using CompilerChain = std::vector<std::shared_ptr<model::BasicTransformer>>;

// The result of `compiler` (computed on first request); the compiler is
// appended to `chain` when one is given, else it is released here.
std::shared_ptr<model::ProblemInstanceImpl> apply_compiler(std::shared_ptr<model::BasicTransformer> compiler,
                                                           CompilerChain* chain = nullptr);

// Compiles away user types that own fluents or actions, quantifiers,
// uncertain durations (unless `uncertainty` is false) and sets, in that
// order, appending each compiler that runs to `chain`; returns the result
// (`problem` itself when none applies). An action of uncertain duration that
// cannot run for every duration it may take, or one of whose statements
// cannot be checked for every duration, is refused as the planners refuse
// it, unless `per_step` is set: the validator then names each step of the
// former and refuses a step of the latter, which the chain's mapping of a
// plan raises.
std::shared_ptr<model::ProblemInstanceImpl> compile_to_checked_form(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                                    CompilerChain& chain, bool uncertainty = true,
                                                                    bool per_step = false);

// A statement of the result of the compilers [first, last) of `chain` as
// the input of the first of them writes it, read back last compiler first:
// a statement the compiler of uncertain durations or the set compiler made
// is the one it stands for, and the members of user types that a flattener lifted, or the
// copies a forall compiler made, are read as written ("r1.pos"). For
// refusals.
Node* in_input_terms(const CompilerChain& chain, Node* statement, std::size_t first, std::size_t last);

// The caller's step that a one-step plan of `compiled`, an action of the
// result of `chains`, maps back to: through each chain, last compiler
// first, in the order given (a null chain is skipped). An action that keeps
// parameters is called on its own parameters. Null when it maps to no
// single step (an action a compiler added, or a compiler that maps back
// only values).
std::shared_ptr<const TimeTriggeredStep> step_in_input_terms(Environment& env,
                                                             std::initializer_list<const CompilerChain*> chains,
                                                             const std::shared_ptr<model::ActionImpl>& compiled);

// How the caller names the action `compiled` stands for: "a", or with its
// instance and arguments "a(o1, o2)", "r1.go()" (the name alone for an
// action that keeps parameters); the compiled name when no single step of
// the caller's maps to it. For refusals and warnings.
std::string action_in_input_terms(Environment& env, std::initializer_list<const CompilerChain*> chains,
                                  const std::shared_ptr<model::ActionImpl>& compiled);

// A set compiler for `problem`, the result of `chain`, whose refusals name
// the statement, the expression and the action as the input of the chain's
// first compiler writes them. `chain` must outlive the compiler's result.
std::shared_ptr<model::SetCompiler> set_compiler_after(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                       const CompilerChain& chain);

// The first of `statements`, or of the statements of a forall among them,
// that is a contains condition with a duration (`[all] contains [2] w: p`),
// which no planner nor the validator reads; null when none is.
Node* first_contains_with_duration(model::ExpressionFactory& f, const model::Statements& statements);

// InternalError "Unsupported contains with duration: " naming the first such
// statement of the problem, or else of its actions ("... (in action a)"),
// or else of the actions of its user types ("... (in action a of type T)").
// Asked of the caller's problem before the compilers rewrite its statements
// (an uncertain duration's window, its sigma fluents), so that the refusal
// names the statement as written.
void refuse_contains_with_duration(const model::ProblemInstanceImpl& problem);

// The same refusal for one action of `problem` or of one of its user types,
// when that action has such a statement.
void refuse_contains_with_duration(const model::ProblemInstanceImpl& problem, const model::ActionImpl& action);

// InvalidParameterError "A time must be start, end, a constant, start + c
// or end - c, found: " naming the first time of the problem's statements,
// then of its actions' statements and simulated effects, then of its user
// types' actions, that reads a fluent (`[start + k] f := 3;` with a fluent
// k), the fluent it reads and the statement and action as written. A time
// is a number from an anchor, fixed by the plan's times alone: no planner,
// `validate` nor writer reads one from the state. Asked before the
// compilers rewrite the statements.
void refuse_times_read_from_state(const model::ProblemInstanceImpl& problem);

// InternalError "Continuous change is not supported!" for a problem with
// continuous change, then "Processes are not supported!" for one with
// processes.
void refuse_continuous_change_and_processes(const model::ProblemInstanceImpl& problem);

}  // namespace ruvel
