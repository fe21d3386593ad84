// The state operations of the simple temporal planner: the initial state,
// the goal test, applicability and successors.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/interruption.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/problem_instance.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

// The condition's value in the evaluator's state; false when it has none
// there (it reads an unset fluent or divides by zero).
bool truth(const model::ExpressionFactory& ef, ExpressionEvaluator& evaluator, Node* condition) {
    // Only UndefinedValue is absorbed here. An OutOfBoundsValue goes on to the caller, and
    // is_applicable, run_own and run each turn it into a failed action.
    try {
        return ef.get_boolean_constant(evaluator(condition));
    } catch (const UndefinedValue&) {
        return false;
    }
}

bool holds(model::ExpressionFactory& ef, const ConditionTest& test, const SearchState& state,
           ExpressionEvaluator& evaluator) {
    // A test with a position is answered by comparing two node pointers, without evaluating
    // anything; this relies on equal constants being one shared node. The rest go through the
    // evaluator, which must read the same state as the one passed in.
    if (test.position != ConditionTest::kEvaluated) return state.value(test.position) == test.expected;
    return truth(ef, evaluator, test.condition);
}

// The conjuncts of a condition, nested conjunctions flattened.
void conjuncts(const model::ExpressionFactory& ef, Node* condition, std::vector<Node*>& into) {
    // An explicit stack replaces recursion, so deeply nested conjunctions cannot exhaust the call
    // stack.
    std::vector<Node*> todo{condition};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (!ef.is_and(n)) {
            into.push_back(n);
            continue;
        }
        // Children are pushed last to first so that they are popped in their written order: and(a,
        // and(b, c)) gives a, b, c.
        for (std::size_t i = n->arity; i > 0; --i) todo.push_back(n->child(i - 1));
    }
}

// Whether two of the writes go to one position.
bool collide(std::vector<std::pair<std::size_t, Node*>> writes) {
    // The writes are taken by value, so sorting leaves the caller's order alone. Sorting brings
    // equal positions together: 4, 2, 4 becomes 2, 4, 4 and the last two match. Two writes of the
    // same value to one position also count as a collision.
    std::sort(writes.begin(), writes.end());
    for (std::size_t i = 1; i < writes.size(); ++i) {
        if (writes[i].first == writes[i - 1].first) return true;
    }
    return false;
}

}  // namespace

// A reference absent from the interpretation is an internal error here, unlike a known fluent that
// merely has no value yet.
std::size_t ZAvudodPlanner::position_of(Node* reference) const {
    auto it = interpretation.find(reference);
    if (it == interpretation.end()) throw InternalError("Found an unexpected fluent: ") << print_expression(reference);
    return it->second;
}

// Fills in the values first, then derives from them the progress, the key hash and the tuples. The
// order matters, as each of these reads the finished values.
std::unique_ptr<SearchState> ZAvudodPlanner::initial_state() {
    auto state = std::make_unique<SearchState>(interpretation.size());
    {
        ExpressionEvaluator evaluator(env(), interpretation, *state);
        for_each_initial_value(evaluator, [&](Node* reference, const Effect& effect) {
            // The same value given again is no second initialisation (the
            // planner's constructor refused different ones).
            Node* value;
            try {
                value = evaluator(effect.value);
            } catch (const UndefinedValue&) {
                // The fluent stays unset and the flag is remembered: starts_well then refuses the
                // state, so solve never puts it in the open list.
                initial_value_unset_ = true;
                return;
            }
            if (Node* given = state->value(position_of(reference));
                given != nullptr && model::same_initial_value(env().expression_factory, given, value))
                return;
            state->set_value(interpretation, reference, value);
        });
    }
    // Must come before the key hash, which also folds in the landmarks that hold in this state.
    record_progress(*state);
    state->set_g(0);
    // Without landmarks, the hashes of all later states are worked out from this one by adding
    // differences (successor_hash), so no value may change after it is set.
    state->set_key_hash(key_hash(*state));
    // Width 0 switches the novelty test off, so no tuples are registered for it.
    if (width != 0 && !env().configuration.get_boolean_value("iw-disable-tuple-computation-in-initial-states"))
        add_all_tuple_combinations(state.get(), width, 0, nullptr);
    return state;
}

// Evaluates the goals afresh instead of using the count kept by record_progress. A goal without a
// value counts as not met, while one that gives something other than a boolean is an error.
bool ZAvudodPlanner::check(const SearchState& state) {
    model::ExpressionFactory& ef = env().expression_factory;
    ExpressionEvaluator evaluator(env(), interpretation, state);
    for (Node* goal : goals) {
        Node* value;
        try {
            value = evaluator(goal);
        } catch (const UndefinedValue&) {
            return false;
        }
        if (!ef.is_boolean_constant(value))
            throw InternalError("Unreachable code, a condition evaluates to ") << print_expression(value);
        if (!ef.get_boolean_constant(value)) return false;
    }
    // The set holds distinct indices into the landmark list, so equal sizes mean that each
    // landmark was reached somewhere on the path, not that it holds now. With no landmarks this is
    // 0 == 0.
    return state.achieved_landmarks().size() == landmarks.size();
}

// Looks only at the action's own condition list, in the evaluator's state. Duration, written
// values and invariants are tested by run, so a true result does not promise a successor.
bool ZAvudodPlanner::is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator) {
    model::ExpressionFactory& ef = env().expression_factory;
    try {
        for (Node* condition : action.conditions()) {
            if (!truth(ef, evaluator, condition)) return false;
        }
    } catch (const OutOfBoundsValue&) {
        return false;  // an argument outside its parameter's domain
    }
    return true;
}

std::unique_ptr<SearchState> ZAvudodPlanner::apply(ClassicalAction& action, SearchState* parent,
                                                   ExpressionEvaluator& evaluator) {
    // The search's own actions have their timelines; any other action is
    // laid out for this call.
    const std::less<const ClassicalAction*> before;
    // std::less orders any two pointers, even one outside the array, where the built-in comparison
    // promises no meaningful order. The size check ensures that the index computed below also fits
    // timed_.
    const bool own = !before(&action, actions.data()) && before(&action, actions.data() + actions.size()) &&
                     timed_.size() == actions.size();
    // Declared at this level because the timed reference below may point into it and is still used
    // by make_successor.
    std::optional<TimedAction> foreign;
    if (!own) foreign.emplace(*timeline_context_, action.action());
    TimedAction& timed = own ? timed_[static_cast<std::size_t>(&action - actions.data())] : *foreign;
    Outcome outcome;
    const bool ran = own ? run_own(static_cast<std::size_t>(&action - actions.data()), parent, evaluator, outcome)
                         : run(timed, parent, evaluator, false, outcome);
    // Null stands both for a run that failed and, below, for a successor that is not novel; the
    // caller cannot tell them apart. Duplicates are not looked up here, as solve does that itself.
    if (!ran) return nullptr;
    auto successor = make_successor(outcome, parent, timed);
    if (width != 0 && !novel(StateView{*successor, nullptr}, outcome.modified)) return nullptr;
    return successor;
}

// The outcome is meaningful only when this returns true. If a first test fails, run is not reached
// and the outcome still holds what an earlier action left in it.
bool ZAvudodPlanner::run_own(std::size_t i, SearchState* parent, ExpressionEvaluator& evaluator, Outcome& outcome) {
    // Most actions fail a condition read in the starting state; those of the
    // fixed runs are read from one array for all actions, which the search
    // walks for every expanded state.
    const auto [begin, end] = first_ranges_[i];
    // The marker means the action has no fixed timeline, so its first tests depend on the
    // duration; run must find the timeline and read them itself.
    if (begin == kReadFromState) return run(timed_[i], parent, evaluator, false, outcome);
    model::ExpressionFactory& ef = env().expression_factory;
    try {
        for (std::size_t k = begin; k < end; ++k) {
            if (!holds(ef, first_tests_[k], *parent, evaluator)) return false;
        }
    } catch (const OutOfBoundsValue&) {
        return false;  // an argument outside its parameter's domain
    }
    // Passing true tells run that the first tests already passed, so they are not read twice.
    return run(timed_[i], parent, evaluator, true, outcome);
}

// Lays the first tests of all fixed timelines end to end, with one half-open range per action in
// the order of timed_. Timelines with 2, 0 and 3 tests give (0, 2), (2, 2) and (2, 5). It must run
// again whenever timed_ changes, or run_own reads stale ranges.
void ZAvudodPlanner::gather_first_tests() {
    first_tests_.clear();
    first_ranges_.clear();
    InterruptionPoll poll;
    for (const TimedAction& timed : timed_) {
        poll();
        const Timeline* fixed = timed.fixed_timeline();
        if (fixed == nullptr) {
            // The marker pair still takes a slot, so index i names the same action in timed_ and
            // first_ranges_.
            first_ranges_.emplace_back(kReadFromState, kReadFromState);
            continue;
        }
        const std::size_t begin = first_tests_.size();
        first_tests_.insert(first_tests_.end(), fixed->first.begin(), fixed->first.end());
        first_ranges_.emplace_back(begin, first_tests_.size());
    }
}

// Lets one outcome serve many actions in turn; the vectors keep their capacity, which saves
// allocations in the search loop.
void ZAvudodPlanner::Outcome::clear() {
    built.reset();
    changes.clear();
    modified.clear();
}

// Keeps one entry per position with the value written last: 7 set to a and then to b leaves only
// (7, b). successor_hash depends on this, since a repeated position would have the parent's part
// subtracted twice.
void ZAvudodPlanner::Outcome::change(std::size_t position, Node* value) {
    for (auto& [p, v] : changes) {
        if (p == position) {
            v = value;
            return;
        }
    }
    changes.emplace_back(position, value);
}

// Runs the action's instants in order from the parent, which is never modified. On success the
// outcome holds the changes, and also a built state when the run had to step through its instants.
// On failure its contents may be partial and must not be used.
bool ZAvudodPlanner::run(TimedAction& action, SearchState* parent, ExpressionEvaluator& evaluator,
                         bool first_checked, Outcome& outcome) {
    model::ExpressionFactory& ef = env().expression_factory;
    outcome.clear();
    const Timeline* fixed = action.fixed_timeline();
    if (fixed == nullptr) {
        std::optional<rational> duration;
        try {
            duration = model::numeric_constant(ef, evaluator(action.duration_expression()));
        } catch (const UndefinedValue&) {
            return false;  // a duration without a value (an unset fluent, a divisor of 0)
        }
        if (!duration)
            throw InternalError("Actions duration not specified!") << " (in action " << action.action()->name() << ")";
        // A negative duration cannot be run.
        if (*duration < rational(0)) return false;
        // The layout depends on the duration, which was evaluated in the parent's state, so it is
        // chosen again for each run.
        fixed = &action.timeline(*duration);
    }
    const Timeline& timeline = *fixed;
    if (!timeline.runs) return false;

    // The value and position a write gives, read by `reader`.
    auto resolve = [&](const TimedWrite& write, ExpressionEvaluator& reader) -> std::optional<std::pair<std::size_t, Node*>> {
        // A constant needs no evaluation; otherwise the reader decides which state the value comes
        // from.
        Node* value = write.constant ? write.constant : reader(write.value);
        if (write.bounds && !check_domain(ef, value, write.bounds)) return std::nullopt;
        std::size_t position = write.position;
        // The target's arguments are themselves expressions, so the fluent written is known only
        // after they are evaluated in the reader's state.
        if (position == TimedWrite::kUnresolved) {
            std::vector<Node*> arguments;
            arguments.reserve(write.target->arity);
            for (Node* a : *write.target) arguments.push_back(reader(a));
            position = position_of(ef.make_fluent_reference(ef.get_fluent_from_reference(write.target), arguments));
        }
        return std::make_pair(position, value);
    };
    // A member buffer reused between runs to save allocations. It is cleared at each instant, so
    // that collide compares writes of one instant only.
    std::vector<std::pair<std::size_t, Node*>>& writes = writes_;
    try {
        for (std::size_t k = 0; !first_checked && k < timeline.first.size(); ++k) {
            if (!holds(ef, timeline.first[k], *parent, evaluator)) return false;
        }
        // A contains condition of the problem may hold between two instants
        // of the run only: each state inside it is read.
        const bool inner_states = !landmarks.empty() && timeline.instants.size() > 1;
        // With landmarks and several instants the direct path is not enough, because the states in
        // between must exist to be tested.
        if (timeline.direct && !inner_states) {
            // Every value reads the starting state: the successor is the
            // parent with the written values, the last write of a position
            // winning.
            for (const TimedInstant& instant : timeline.instants) {
                writes.clear();
                for (const TimedWrite& write : instant.writes) {
                    auto resolved = resolve(write, evaluator);
                    if (!resolved) return false;
                    writes.push_back(*resolved);
                }
                // One instant gives a fluent one value.
                if (instant.may_collide && collide(writes)) return false;
                for (const auto& [position, value] : writes) {
                    // A position written at two instants appears twice in modified but once in
                    // changes.
                    outcome.modified.push_back(position);
                    outcome.change(position, value);
                }
            }
            // No state is built here; solve can look up the changes as a probe, and make_successor
            // applies them only if a state is needed.
            return true;
        }
        // The copy brings along the landmarks the parent's path has reached, to which the inner
        // states may add.
        auto successor = std::make_unique<SearchState>(*parent);
        // Whether an earlier instant changed the successor.
        bool changed = false;
        for (const TimedInstant& instant : timeline.instants) {
            // Reads the successor as the earlier instants left it.
            std::optional<ExpressionEvaluator> here;
            auto current = [&]() -> ExpressionEvaluator& {
                if (!here) here.emplace(env(), interpretation, *successor);
                return *here;
            };
            for (const ConditionTest& test : instant.before) {
                if (!holds(ef, test, *successor, current())) return false;
            }
            writes.clear();
            for (const TimedWrite& write : instant.writes) {
                // All values of an instant are resolved before any is stored, so its writes do not
                // see each other: with x = 1 and y = 2, the writes x := y and y := x give x = 2
                // and y = 1. A write marked reads_start reads the parent even at a later instant.
                auto resolved = resolve(write, write.reads_start ? evaluator : current());
                if (!resolved) return false;
                writes.push_back(*resolved);
                outcome.modified.push_back(resolved->first);
            }
            // A simulated write is a write like any other, also for the
            // novelty of the successor: a number outside its fluent's range
            // fails the run, as it fails an assignment.
            for (const model::SimulatedEffectImpl* simulated : instant.simulated) {
                // Until an instant has written something the parent has the same values as the
                // successor, so it is passed instead. The function must return at least one value
                // per fluent, in the order of fluents, or at() throws.
                std::vector<Node*> values = simulated->function(changed ? successor.get() : parent, interpretation, {});
                for (std::size_t i = 0; i < simulated->fluents.size(); ++i) {
                    const auto& type = ef.get_fluent_from_reference(simulated->fluents[i])->type();
                    if ((type->is_integer() || type->is_rational()) && !check_domain(ef, values.at(i), type))
                        return false;
                    writes.emplace_back(position_of(simulated->fluents[i]), values.at(i));
                    outcome.modified.push_back(writes.back().first);
                }
            }
            if (instant.may_collide && collide(writes)) return false;
            // The evaluator was made for the values before the writes, so it is dropped before
            // they change.
            here.reset();
            for (const auto& [position, value] : writes) {
                successor->set_value_at(position, value);
                // Mirrors each write in the changes, from which make_successor may derive the hash
                // of this same state.
                outcome.change(position, value);
            }
            changed = changed || !writes.empty();
            if (!instant.after.empty()) {
                ExpressionEvaluator after(env(), interpretation, *successor);
                for (const ConditionTest& test : instant.after) {
                    if (!holds(ef, test, *successor, after)) return false;
                }
            }
            // Invariants are read after the instant's writes, and only where the timeline marks
            // the instant as touching them.
            if (instant.touches_invariants && !invariants_hold(*successor)) return false;
            // The last instant is left out because make_successor records the final state. With
            // three instants, the states after the first and second are recorded here, for
            // landmarks only.
            if (inner_states && &instant != &timeline.instants.back()) record_progress(*successor, true);
        }
        // Handed over only once all instants have passed, so a failed run leaves built empty.
        outcome.built = std::move(successor);
    } catch (const OutOfBoundsValue&) {
        return false;  // an argument outside its parameter's domain
    } catch (const UndefinedValue&) {
        return false;  // a value or a target without one (an unset fluent, a divisor of 0)
    }
    return true;
}

// Takes the built state out of the outcome, or copies the parent and applies the changes. The
// parent is linked by a plain pointer, so it must outlive the successor.
std::unique_ptr<SearchState> ZAvudodPlanner::make_successor(Outcome& outcome, SearchState* parent,
                                                            const TimedAction& action) {
    std::unique_ptr<SearchState> successor = std::move(outcome.built);
    if (!successor) {
        successor = std::make_unique<SearchState>(*parent);
        for (const auto& [position, value] : outcome.changes) successor->set_value_at(position, value);
    }
    successor->set_last_action(action.action());
    successor->set_parent(parent);
    // The depth counts actions, whatever their durations.
    successor->set_g(parent->g() + 1.0);
    record_progress(*successor);
    // Without landmarks the hash is a plain sum, so it can be adjusted from the parent's.
    // Landmarks are folded in by hash_combine, which cannot be undone by subtraction, so the hash
    // is then computed in full; record_progress must have run before.
    successor->set_key_hash(landmarks.empty() ? successor_hash(*parent, outcome.changes) : key_hash(*successor));
    return successor;
}

std::uint64_t ZAvudodPlanner::key_hash(const SearchState& state) const {
    return SSHasher{&written_positions_}(&state);
}

// Swaps the parts of changed positions in the sum. If the parent's parts are 5 and 9 and the 9
// becomes 4, then 14 + 4 - 9 = 9, which is 5 + 4. Unsigned arithmetic wraps around, so the result
// is exact even when a difference goes below zero.
std::uint64_t ZAvudodPlanner::successor_hash(const SearchState& parent,
                                             const std::vector<std::pair<std::size_t, Node*>>& changes) const {
    std::uint64_t hash = parent.key_hash();
    for (const auto& [position, value] : changes) {
        // Positions outside the written ones are not part of key_hash, so including them would
        // make this differ from the full computation.
        if (position < written_.size() && written_[position])
            hash += position_hash(position, value) - position_hash(position, parent.value(position));
    }
    return hash;
}

// Turns each goal and landmark into a list of tests that must all hold. The lists keep the order
// of the conditions, so index i in landmark_tests_ is the landmark number stored in a state.
void ZAvudodPlanner::compile_progress_tests() {
    model::ExpressionFactory& ef = env().expression_factory;
    auto compile = [&](const std::vector<Node*>& conditions, std::vector<std::vector<ConditionTest>>& tests) {
        tests.clear();
        for (Node* condition : conditions) {
            std::vector<Node*> parts;
            conjuncts(ef, condition, parts);
            std::vector<ConditionTest> compiled;
            for (Node* part : parts) compiled.push_back(timeline_context_->test(part));
            tests.push_back(std::move(compiled));
        }
    };
    compile(goals, goal_tests_);
    compile(landmarks, landmark_tests_);
}

void ZAvudodPlanner::record_progress(SearchState& state, bool landmarks_only) {
    model::ExpressionFactory& ef = env().expression_factory;
    // An evaluator is made only for a part that is no literal.
    std::optional<ExpressionEvaluator> evaluator;
    auto all_hold = [&](const std::vector<ConditionTest>& parts) {
        for (const ConditionTest& part : parts) {
            if (part.position != ConditionTest::kEvaluated) {
                if (state.value(part.position) != part.expected) return false;
                continue;
            }
            if (!evaluator) evaluator.emplace(env(), interpretation, state);
            if (!truth(ef, *evaluator, part.condition)) return false;
        }
        return true;
    };
    // Landmarks are only added, never removed, so those inherited from the parent remain even if
    // they no longer hold.
    for (std::size_t i = 0; i < landmark_tests_.size(); ++i) {
        if (all_hold(landmark_tests_[i])) state.set_landmark_achieved(i);
    }
    if (landmarks_only) return;
    std::size_t achieved = 0;
    for (const auto& goal : goal_tests_) {
        if (all_hold(goal)) ++achieved;
    }
    // The goal count is replaced, not accumulated: it describes this state alone, and solve
    // compares it with the parent's to decide on goal serialisation.
    state.set_achieved_goals(achieved);
}

bool ZAvudodPlanner::invariants_hold(const SearchState& state) {
    model::ExpressionFactory& ef = env().expression_factory;
    ExpressionEvaluator evaluator(env(), interpretation, state);
    for (const ConditionTest& test : invariant_tests_) {
        if (!holds(ef, test, state, evaluator)) return false;
    }
    return true;
}

// When this is false, solve leaves the open list empty, explores nothing and returns no plan. A
// condition without a value counts as not met.
bool ZAvudodPlanner::starts_well(const SearchState& state) {
    if (initial_value_unset_) return false;
    model::ExpressionFactory& ef = env().expression_factory;
    ExpressionEvaluator evaluator(env(), interpretation, state);
    for (Node* condition : initial_conditions) {
        if (!truth(ef, evaluator, condition)) return false;
    }
    return invariants_hold(state);
}

}  // namespace ruvel::zavudod
