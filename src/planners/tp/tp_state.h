// The base of the forward temporal planner's search states, and the three
// operations that read and write fluent values through a fluent index: the
// truth of a condition, the effects of one happening, and the bound test of a
// numeric value. Code that must not depend on the number type of a state's
// temporal network (heuristics, the simulator) holds states by this base.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/search_state.h"

namespace ruvel {
class Environment;
class ExpressionEvaluator;
}

namespace ruvel::model {
class ActionImpl;
class ExpressionFactory;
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
    // The same as (action, pending) pairs written into `out` (cleared first),
    // one per running action, so that a caller reading them on every
    // evaluation reuses one buffer and builds no map.
    virtual void pending_per_action(std::vector<std::pair<const model::ActionImpl*, std::size_t>>& out) const = 0;
};

// The value of `condition` in the state: false when it reads a fluent that
// has no value there. InternalError "A boolean constant was expected: " when
// it does not evaluate to true or false; the evaluation's other errors pass
// through.
bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndex& index);
// The same with an evaluator the caller built over the state, so that several
// conditions read in one state share its memo.
bool check(Environment& env, ExpressionEvaluator& evaluator, Node* condition);

// Writes the assignments of `effect` (one assignment or a conjunction of them)
// into the state. Every value and every target's arguments are evaluated in
// the state before any write, so the assignments of one happening are
// simultaneous; of two assignments to one target the later wins. False, with
// nothing written, when a value falls outside its fluent's bounds or reads a
// fluent that has no value.
bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndex& index);

// Whether two assignments of `effect` (a conjunction of them) write one
// target, their arguments evaluated in the state; false when an argument
// reads a fluent that has no value, which apply refuses.
bool writes_one_target_twice(Environment& env, const SearchState& state, Node* effect, const FluentIndex& index);

// Whether `value` lies within the inclusive bounds of an integer or rational
// fluent; values of other fluents always do. A numeric fluent's value that is
// not a number raises the factory's "A rational constant was expected".
bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent, Node* value);

// A condition turned into reads of value positions, when it is a conjunction
// of ground literals: f, not f, f == c, c == f and not (f == c), with f a
// fluent of the index and c a boolean or instance constant. The search tests
// the same conditions in state after state; read this way they need no
// evaluator. What it cannot decide (another form, an unset value, a value of
// another kind than c) is left to check, so answers and errors are check's.
class CompiledCondition {
public:
    CompiledCondition(Environment& env, Node* condition, const FluentIndex& index);

    // The truth of the condition in the state, or nothing when check must
    // decide.
    std::optional<bool> holds(const ruvel::SearchState& state) const;

private:
    // The value at `position` is `value` (equal) or is not (!equal).
    struct Literal {
        std::size_t position;
        Node* value;
        bool equal;
    };
    model::ExpressionFactory* factory_;
    bool compiled_ = false;
    bool contains_false_ = false;
    std::vector<Literal> literals_;
};

// An effect turned into writes of value positions, when every assignment of it
// sets a fluent of the index to a boolean, instance or integer constant.
// Otherwise (compiled() false) apply must be used; when compiled, apply_to
// answers and writes as apply does.
class CompiledEffect {
public:
    CompiledEffect(Environment& env, Node* effect, const FluentIndex& index);

    bool compiled() const { return compiled_; }
    // The writes of apply; false, with nothing written, when a value breaks
    // its fluent's bounds.
    bool apply_to(SearchState& state) const;

private:
    bool compiled_ = false;
    bool breaks_bounds_ = false;
    // (position, value), one per position, the later assignment's value.
    std::vector<std::pair<std::size_t, Node*>> writes_;
};

}  // namespace ruvel::tp
