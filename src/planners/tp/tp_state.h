// The base of the forward temporal planner's search states, and the three
// operations that read and write fluent values through a fluent index: the
// truth of a condition, the effects of one happening, and the bound test of a
// numeric value. Code that must not depend on the number type of a state's
// temporal network (heuristics, the simulator) holds states by this base.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "model/search_state.h"

namespace ruvel {
class Environment;
class ExpressionEvaluator;
}

namespace ruvel::model {
class ActionImpl;
class FluentImpl;
}  // namespace ruvel::model

namespace ruvel::tp {

class SearchState : public ruvel::SearchState {
public:
    // `values` unset values, `f_values` f values of 0, g 0.
    SearchState(std::size_t values, std::size_t f_values) : ruvel::SearchState(values, f_values) {}
    SearchState(const SearchState& other) = default;
    SearchState& operator=(const SearchState&) = delete;
    virtual ~SearchState() = default;

    // The number of pending event groups.
    virtual std::size_t open_actions() const = 0;
    // Running action -> number of its events still pending.
    virtual std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> todo_sizes() const = 0;
};

// The value of `condition` in the state. InternalError "A boolean constant was
// expected: " when it does not evaluate to true or false; the evaluation's
// own errors pass through.
bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndex& index);
// The same with an evaluator the caller built over the state, so that several
// conditions read in one state share its memo.
bool check(Environment& env, ExpressionEvaluator& evaluator, Node* condition);

// Writes the assignments of `effect` (one assignment or a conjunction of them)
// into the state. Every value and every target's arguments are evaluated in
// the state before any write, so the assignments of one happening are
// simultaneous; of two assignments to one target the later wins. False, with
// nothing written, when a value falls outside its fluent's bounds.
bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndex& index);

// Whether `value` lies within the inclusive bounds of an integer or rational
// fluent; values of other fluents always do. A numeric fluent's value that is
// not a number raises the factory's "A rational constant was expected".
bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent, Node* value);

}  // namespace ruvel::tp
