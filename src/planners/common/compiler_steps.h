// The steps that the planners share when they compile a problem for their
// search and carry a plan back: running one compiler into a planner's chain,
// dropping metrics, timing untimed conditions, reading the problem's
// increases as assignments, leaving out actions that never run, naming the
// caller's action a compiled one stands for, and mapping a plan back through
// the chain.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/node.h"

namespace ruvel {
class Plan;
class Planner;
class TimeTriggeredStep;
namespace model {
class ActionImpl;
class BasicTransformer;
class FluentImpl;
class Grounder;
class ProblemInstanceImpl;
}  // namespace model
}  // namespace ruvel

namespace ruvel::planning {

// Computes the compiler's result, makes it the planner's problem and appends
// the compiler to the planner's chain.
void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler);

// The grounder of the planners' chains: it grounds the actions, not the
// fluents, and leaves out a ground action that divides by zero once its
// values are in (`6 / k` at k = 0), which no step can run. The fluents stay
// as they are, and with them a closed world left to the planner.
std::shared_ptr<model::Grounder> action_grounder(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                 bool prune = true);

// The problem without its plan-quality metrics: the problem itself when it
// has none, else a new problem with the same members, statements and label
// orderings. Plans over either are plans over both, since they share their
// actions. The simple planner looks for any plan and ignores metrics, which
// the compilers of its chain may refuse. An action-cost metric one of whose
// costs may have no value (`6 / k`) stays: a step whose cost has none is
// taken by no plan, and the grounder and drop_ground_actions_that_never_run
// leave it out by its cost.
std::shared_ptr<model::ProblemInstanceImpl> without_metrics(const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// The problem with every increase and decrease effect of its own (a timed
// `[2] n :+= 1`, or one at its start) written as the assignment it stands for
// (`[2] n := n + 1`), which every planner reads: both read n in the state
// before their instant. The problem itself when it has none. Plans over
// either are plans over both. `written_as`, where given, maps each
// assignment made to the statement it replaces.
std::shared_ptr<model::ProblemInstanceImpl> with_problem_effects_as_assignments(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    std::unordered_map<Node*, Node*>* written_as = nullptr);

// The problem with the closed world (model/closed_world.h) of the fluents
// something reads written out as statements, and without the closed-world
// fluents that nothing but their start values mentions, which go with those
// values: a static predicate that the static facts compiler folded into the
// actions then costs nothing per ground fact. An action with a simulated
// effect may read any fluent, and `keep_all` asks for every fluent: then
// none goes. Plans over either are plans over both.
std::shared_ptr<model::ProblemInstanceImpl> with_read_closed_world_written_out(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, bool keep_all);

// The problem without its set fluents that no statement reads or writes
// but the one that gives the value at the start (`fluent set(V) used :=
// {};`, read by nothing): such a fluent changes no plan, and leaving it out
// spares the grounding that sets need. Set fluents of user types are kept.
// The problem itself when it has none. Plans over either are plans over
// both.
std::shared_ptr<model::ProblemInstanceImpl> without_unread_set_fluents(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// The problem with every untimed condition c of its own (a statement that is
// neither temporal nor an assignment, which gives an initial value) written
// as [start] c: the condition holds at the plan's start, in the initial
// state, as the validator reads it. The problem itself when it has none.
// Plans over either are plans over both.
std::shared_ptr<model::ProblemInstanceImpl> with_untimed_conditions_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// The problem without its actions that never run (model::never_runs_reason),
// each named by a warning "Action a never runs: " and the reason, and
// without those no step of which has a value
// (model::without_actions_missing_values), silently; the problem itself when
// it has none. Plans over either are plans over both.
std::shared_ptr<model::ProblemInstanceImpl> without_actions_that_never_run(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// Drops from the planner's ground problem the actions that never run for
// their arguments alone (two writes of f(x) and f(y) that meet when x and y
// are one value), each named by a warning on the caller's action and
// arguments ("Action a(o1, o1) never runs: ...", "Action r1.go() never
// runs: ..."). Run after the grounder; an action that keeps parameters is
// named by the caller's action alone. An action whose caller's action runs
// is kept: what its compiled form breaks is left to the compiler that made
// it. An action with a statement or a cost that has no value on constants
// alone (`6 / c`, c := 0: compilers/missing_value.h) is dropped too,
// without a warning, as the grounder leaves out those it makes. `outer` as
// for caller_step.
void drop_ground_actions_that_never_run(Planner& planner, const Planner* outer = nullptr);

// The fluents that the action `compiled` (of the planner's problem) stands
// for names through an argument that reads a fluent (`tok(pos)`), as the
// free-var-params compiler of the planner's chain found them: a ground copy
// names one reference of such a fluent (`tok(l1)`) where validate takes the
// statement to name any. Null for none, also without that compiler or when
// the chain maps no single step back.
const std::unordered_set<const model::FluentImpl*>* named_through_fluents(
    const Planner& planner, const std::shared_ptr<model::ActionImpl>& compiled);

// The caller's step that a one-step plan of `compiled`, an action of the
// planner's problem, maps back to through the planner's chain, and then
// through the chain of `outer` (a planner whose compiled problem the planner
// plans for): the caller's action with its arguments. An action that keeps
// parameters is called on its own parameters. Null when it maps to no
// single step (an action a compiler added, or a compiler that maps back
// only values).
std::shared_ptr<const TimeTriggeredStep> caller_step(const Planner& planner,
                                                   const std::shared_ptr<model::ActionImpl>& compiled,
                                                   const Planner* outer = nullptr);

// The problem whose actions caller_step gives: the input of the first
// compiler of the chain of `outer` when given, else of the planner's.
const std::shared_ptr<model::ProblemInstanceImpl>& caller_problem(const Planner& planner,
                                                                  const Planner* outer = nullptr);

// How the caller names the action `compiled` stands for: "a", or with its
// instance and arguments "a(o1, o2)", "r1.go()" (the name alone for an
// action that keeps parameters); the compiled name when no single step of
// the caller's maps to it. For refusals and warnings about ground actions
// and the copies compilers make.
std::string caller_action_text(const Planner& planner, const std::shared_ptr<model::ActionImpl>& compiled,
                               const Planner* outer = nullptr);

// Statements of a planner's problem that stand in place of its input's
// outside the chain of compilers, each mapped to the statement it replaces:
// those made after the first `after` compilers of the chain
// (fold_statements_before_start), and those made before the first
// (with_problem_effects_as_assignments).
struct RewrittenStatements {
    std::size_t after = 0;
    std::unordered_map<Node*, Node*> written_as;
    std::unordered_map<Node*, Node*> before_chain;
};

// A statement of the planner's problem as the caller writes it, for
// refusals, read back through the chains (the planner's, last compiler
// first, then that of `outer`): a statement the compiler of uncertain
// durations made is the one it stands for, one in `rewritten` (made along
// the planner's chain) the one it replaces, and the members of user types
// that a flattener lifted are read through their objects again ("r1.pos").
Node* in_caller_terms(const Planner& planner, Node* statement, const Planner* outer = nullptr,
                      const RewrittenStatements* rewritten = nullptr);

// The planner's problem with its own statements that have no value on its
// constants (a goal or a timed condition that divides by zero, `[2] f := 6 /
// rr.w` with rr.w 0, one that reads a constant without a value) left out
// and the condition `[start] false` in their place: no plan holds them. Each
// is named by a warning as the caller writes it ("The statement [2] (f := (6
// / rr.w)) of the problem holds in no plan: Division by zero in (6 / rr.w)").
// `outer` and `rewritten` as for in_caller_terms.
void without_statements_that_have_no_value(Planner& planner, const Planner* outer = nullptr,
                                           const RewrittenStatements* rewritten = nullptr);

// The plan mapped back through the planner's chain, last compiler first.
std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan);

}  // namespace ruvel::planning
