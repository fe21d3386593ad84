// Whether a statement has a value on its arguments and constants alone. A
// statement computes none, whatever the state, where it divides by zero on
// them (`6 / z` with `z := 0`; no fold of its other operands spares it:
// `6 / z >= 0 or true` has none either), or where what its value depends on
// reads a constant entry that has no value (`cap(l3)` without
// `cap(l3) := ...`, as a fluent without a value: `cap(l3) > 0 or true` reads
// nothing, and `cap(l3) > 0 or p` is left to the state, where p may decide
// it). This is the one place that decides it before a state is known:
//
// - a step with such a statement, or whose cost has no value, can take no
//   step: the grounders leave the ground action out, the planners plan with
//   the others, validate refuses a plan that takes it;
// - a statement of the problem with no value (a goal, a condition, a timed
//   effect, an initial value) holds in no plan: every planner answers "no
//   plan" and validate refuses every plan, naming the statement.
//
// What a state decides is read where the state is (core/undefined_value.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {

class Environment;

namespace model {

class ActionImpl;
class ConstantImpl;
class ProblemInstanceImpl;

struct MissingValue {
    // The statement that has no value, as given; null when every one has.
    Node* statement = nullptr;
    // The quotient whose divisor is 0, or else the constant reference that
    // has no value.
    Node* quotient = nullptr;
    Node* constant = nullptr;
    // Whether the statement is a step's cost.
    bool is_cost = false;

    explicit operator bool() const { return statement != nullptr; }
};

// The first of `statements` that has no value on its arguments and
// constants alone (parameters and fluents are no values here).
MissingValue missing_value(Environment& env, const std::vector<Node*>& statements);

// The same for a step of `action` on `arguments` (one per parameter; none
// reads the parameters as they are): its statements, then its cost under
// the problem's action-cost metric, when it has one.
MissingValue missing_step_value(Environment& env, const ProblemInstanceImpl* problem,
                                const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& arguments = {});

// The problem without its actions that have a statement or a cost without
// a value on constants alone (every step of them, whatever the arguments),
// which no plan takes; the problem itself when it has none. Plans over
// either are plans over both. Run before compilers that read every action.
std::shared_ptr<ProblemInstanceImpl> without_actions_missing_values(
    const std::shared_ptr<ProblemInstanceImpl>& problem);

// The problem with its own statements that have no value on its constants
// (problem_statements_without_value) left out and the condition `[start]
// false` in their place: no plan holds them. The problem itself when it has
// none; `dropped`, when given, receives what each misses.
std::shared_ptr<ProblemInstanceImpl> without_statements_missing_values(
    const std::shared_ptr<ProblemInstanceImpl>& problem, std::vector<MissingValue>* dropped = nullptr);

// Whether the constant may have no value for some arguments: it has no
// table, or no default and fewer entries than its arguments have tuples (a
// shorter, prefix entry is not counted; a member constant is judged by its
// objects, which it is not here).
bool constant_may_miss_values(const ProblemInstanceImpl& problem, const ConstantImpl& constant);

// Whether a cost of the problem's action-cost metric may have no value for
// some arguments: it holds a quotient or reads a constant.
bool costs_may_miss_values(const ProblemInstanceImpl& problem);

// The argument tuples of the parameters of `action` that a quotient's
// divisor or a constant that lacks entries reads, with which a step of it
// has no value (`6 / k` at k = 0, `cap(x)` at an x without an entry) and
// those with which it has one, for a planner that keeps the parameters
// (every tuple of them, at most `most`: `too_many` beyond). The other
// parameters stay open: a statement whose value they may decide otherwise
// (`cap(x) > 0 or y == o1`) counts as one without a value.
struct StepsWithoutValue {
    std::vector<Node*> references;
    std::vector<std::vector<Node*>> missing;
    std::vector<std::vector<Node*>> valued;
    bool too_many = false;
};
StepsWithoutValue steps_without_value(Environment& env, const ProblemInstanceImpl& problem,
                                      const std::shared_ptr<ActionImpl>& action, std::uint64_t most);

// What is missing, the expression written by `as_written`: "Division by
// zero in (6 / z)", "Constant cap(l3) has no value".
std::string missing_value_text(const MissingValue& missing, const std::function<Node*(Node*)>& as_written = {});

// What the statement does with it, for messages: "computes" (a quotient),
// "reads" (a constant).
const char* missing_value_verb(const MissingValue& missing);

// The statements of the problem itself (goals, conditions, timed effects,
// initial values) that have no value on its constants, in the problem's
// order.
std::vector<MissingValue> problem_statements_without_value(Environment& env, const ProblemInstanceImpl& problem);

}  // namespace model
}  // namespace ruvel
