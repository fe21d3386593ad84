// An action as the simple planner applies it: its conditions and effects
// laid out on the instants of one run of the action, in time order.
//
// The search treats a step as if it ran alone from the state it starts in,
// and the plan builder orders every two steps that touch a common fluent, so
// that a schedule of the plan sees, on the fluents each step touches, what
// that lone run sees. A lone run reads its conditions and effect values the
// way the plan validator does: at each instant the point conditions and the
// closed ends of intervals are read before the instant's effects, all effects
// of the instant are computed in that state and written together, and the
// conditions over an interval are read again after every instant inside it.
// An end effect thus reads what the start effects wrote, and a start effect
// that breaks an over-all condition makes the action inapplicable.
//
// Most reads see nothing an earlier instant of the same run wrote; those are
// marked so that the search reads them in the state the step starts from,
// before it copies anything.
//
// The duration is fixed by the action's first duration assignment or
// equality. Every other statement that reads the duration is read with the
// step's duration put in: an effect (`[end] f := duration`) writes a value
// computed from it, and any other statement is a condition, an assignment of
// the duration meaning that the duration equals the value (so that
// `duration := 1; duration := 2;` holds for no duration).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/search_state.h"

namespace ruvel {
class Environment;
namespace model {
class ActionImpl;
class FluentImpl;
class TypeBase;
struct SimulatedEffectImpl;
}  // namespace model
}  // namespace ruvel

namespace ruvel::zavudod {

// A condition as the search tests it: a literal over a ground reference (f,
// not f, f == object) compares the value at `position` with `expected`; any
// other condition is evaluated.
struct ConditionTest {
    static constexpr std::size_t kEvaluated = static_cast<std::size_t>(-1);
    std::size_t position = kEvaluated;
    Node* expected = nullptr;
    Node* condition = nullptr;
};

// Whether the evaluator leaves the node as it is: an instance or a Boolean,
// integer or rational constant.
bool is_value(const model::ExpressionFactory& ef, Node* n);

// A set of fluents, sorted by address.
using FluentSet = std::vector<const model::FluentImpl*>;

// What the timelines of every action share: the environment, the fluent
// index and the problem's conditions that must hold over the whole plan.
struct TimelineContext {
    TimelineContext(Environment& env, const FluentIndex& interpretation);
    ~TimelineContext();

    Environment& env;
    const FluentIndex& interpretation;
    // The fluents the invariants read.
    FluentSet invariant_fluents;

    // Adds the fluents `invariant` reads to invariant_fluents.
    void watch(Node* invariant);
    // The test of `condition` against a state.
    ConditionTest test(Node* condition) const;

private:
    friend class TimedAction;
    // The action's constant duration (that of its first duration assignment
    // or equality, when it is a constant) and its sign.
    struct Duration {
        std::optional<rational> value;
        bool negative = false;
        bool zero = false;
    };
    const Duration& duration(const model::ActionImpl& action) const;
    // Adds to `into` the fluents of the references in `n`, arguments
    // included.
    void read_fluents(Node* n, FluentSet& into) const;
    // Whether `n` mentions the duration.
    bool mentions_duration(Node* n) const;

    // A simplifier shared by all actions, and the stack of the walks above.
    struct Walkers;
    std::unique_ptr<Walkers> walkers_;
};

// An assignment at one instant.
struct TimedWrite {
    static constexpr std::size_t kUnresolved = static_cast<std::size_t>(-1);
    // The reference as the action writes it and the value, unevaluated.
    Node* target = nullptr;
    Node* value = nullptr;
    // The target's position when its arguments are instances, else
    // kUnresolved: they are evaluated when the effect applies.
    std::size_t position = kUnresolved;
    // The type of a numeric target, whose bounds the value must respect;
    // null for other types.
    std::shared_ptr<model::TypeBase> bounds;
    // Whether the value and the arguments read nothing an earlier instant of
    // the run writes, so that the state the step starts from gives them.
    bool reads_start = true;
    // The value when it is a constant or an instance, which needs no
    // evaluation.
    Node* constant = nullptr;
};

// One instant of a run.
struct TimedInstant {
    // Conditions read before the instant's effects that an earlier instant
    // may have changed (the others are in Timeline::first).
    std::vector<ConditionTest> before;
    std::vector<TimedWrite> writes;
    std::vector<const model::SimulatedEffectImpl*> simulated;
    // Conditions over an interval that the instant lies in, read after its
    // effects, when the instant or an earlier one may have changed them.
    std::vector<ConditionTest> after;
    // Whether two writes may meet on one reference (the run then fails:
    // one instant cannot give a fluent two values).
    bool may_collide = false;
    // Whether the instant writes a fluent that an invariant reads.
    bool touches_invariants = false;
};

// The run of an action of one duration.
struct Timeline {
    // False when a happening falls before the start or after the end, or no
    // run of this duration meets the duration constraints.
    bool runs = true;
    // Whether the duration is negative or breaks a constraint that reads no
    // fluent, which no state can mend.
    bool no_duration = false;
    // Whether some read sees a write of an earlier instant.
    bool late = false;
    // Whether every effect value reads the starting state, no instant
    // changes what an invariant reads and no simulated effect runs: the
    // successor is then the starting state with the written values, which
    // the search can tell apart from known states before it builds it.
    bool direct = true;
    // The conditions that read the state the step starts from, each once.
    std::vector<ConditionTest> first;
    std::vector<TimedInstant> instants;
};

class TimedAction {
public:
    // InternalError "Actions duration not specified!" (naming the action)
    // when no duration assignment or equality gives a constant and no
    // duration assignment gives an expression to read from the state; the
    // errors of timing() for a time it cannot read.
    TimedAction(const TimelineContext& context, std::shared_ptr<model::ActionImpl> action);

    const std::shared_ptr<model::ActionImpl>& action() const { return action_; }

    // The duration when it is a constant; else `duration_expression()` gives
    // it in the state the step starts from.
    const std::optional<rational>& constant_duration() const { return constant_duration_; }
    Node* duration_expression() const { return duration_expression_; }
    // The run of a constant duration (one that cannot run for a negative
    // duration); null when the duration is read from the state.
    const Timeline* fixed_timeline() const { return fixed_.get(); }
    // Whether the action can never run: its constant duration is negative,
    // breaks a duration constraint, or puts a happening outside the run.
    bool never_runs() const { return fixed_ && !fixed_->runs; }
    // Whether it never runs because no duration meets its constraints (a
    // negative duration included).
    bool has_no_duration() const { return fixed_ && fixed_->no_duration; }

    // The run for a duration read from the state; built on first use and
    // kept.
    const Timeline& timeline(const rational& duration);

    // The action as one instantaneous action over the state its run starts
    // from, for the relaxed heuristics: the reads that see an earlier
    // instant's writes have those writes' values put in, and each reference
    // gets the value it has after the run (of stand_in_duration() when it
    // is read from a state). The simulated effects are kept: a condition that reads
    // what one of them wrote at an earlier instant is dropped, since the
    // relaxations take its fluent for one of any value. classical_form()
    // when no read sees an earlier write and no reference is written twice
    // but at the start and the end, or when a target known only in a state,
    // or an effect value read from a simulated write, leaves the outcome
    // unknown. Not for an action that never runs.
    std::shared_ptr<model::ActionImpl> instantaneous();
    // The action with the duration put into every statement that reads it
    // (the statement that gives the duration apart), an assignment of the
    // duration read as an equality: the constant duration, or the
    // expression that gives it in the starting state. The action itself
    // when no other statement reads the duration.
    std::shared_ptr<model::ActionImpl> classical_form();

private:
    // A time of the action: start + offset or end - offset, the offset
    // being offsets_[offset - 1], or none for 0.
    struct Time {
        bool from_start = true;
        std::size_t offset = 0;
    };
    struct Condition {
        Node* body;
        Time lower, upper;
        bool left_closed, right_closed;
        FluentSet reads;
        bool reads_duration = false;
    };
    struct Effect {
        Node* target;
        Node* value;
        Time time;
        FluentSet reads;
        bool reads_duration = false;
    };
    struct Simulated {
        const model::SimulatedEffectImpl* effect;
        Time time;
    };

    // The happenings of a run sorted onto its instants.
    struct LaidOutInstant {
        std::vector<const Condition*> before;
        std::vector<const Effect*> effects;
        std::vector<const model::SimulatedEffectImpl*> simulated;
        std::vector<const Condition*> after;
        FluentSet written;
    };
    struct Layout {
        bool runs = true;
        std::vector<LaidOutInstant> instants;
        // Whether a read of `reads` in the state before instant i can see a
        // write of an earlier instant.
        bool changed_before(const FluentSet& reads, std::size_t i) const;
    };

    // `zero` tells whether the duration is 0.
    Layout lay_out(const rational& duration, bool zero) const;
    Timeline build(const rational& duration, bool zero) const;
    rational at(const Time& t, const rational& duration) const;
    // The duration the relaxation reads a duration from a state as: 1 plus
    // the greatest offset from the start and the greatest from the end, so
    // that every happening lies in the run and those timed from the start
    // come before those timed from the end, as in the longer runs.
    rational stand_in_duration() const;
    // `n` with `duration` (a number or an expression) in place of the
    // duration, simplified.
    Node* with_duration(Node* n, Node* duration) const;
    // The duration as a rational constant: a duration is a float, so a value
    // that reads it divides as rationals.
    Node* duration_node(const rational& duration) const;

    const TimelineContext* context_;
    std::shared_ptr<model::ActionImpl> action_;
    std::optional<rational> constant_duration_;
    bool zero_duration_ = false;
    Node* duration_expression_ = nullptr;
    // The statement that gives the duration.
    Node* defining_ = nullptr;
    // Whether some other statement reads the duration.
    bool reads_duration_ = false;
    // classical_form(), once made.
    std::shared_ptr<model::ActionImpl> classical_;
    std::shared_ptr<const Timeline> fixed_;
    // The offsets of the times that are not the start or the end.
    std::vector<rational> offsets_;
    // Whether every time is the start or the end.
    bool simple_ = true;
    // Whether one reference is written at two times other than the start
    // and then the end, which one classical action cannot state.
    bool writes_again_ = false;
    std::vector<Condition> conditions_;
    std::vector<Effect> effects_;
    std::vector<Simulated> simulated_;
    std::map<rational, Timeline> timelines_;
};

// The constant duration of the action's first duration assignment or
// equality, when it gives one.
std::optional<rational> constant_duration(Environment& env, const model::ActionImpl& action);
// The value of the action's first duration assignment, or null when it has
// none.
Node* duration_assignment(Environment& env, const model::ActionImpl& action);

}  // namespace ruvel::zavudod
