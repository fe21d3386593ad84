/*
 * Turns a durative action into the sequence of instants the search applies, and into one
 * instantaneous action for the relaxed heuristics. The constructor sorts the statements once into
 * conditions, effects and simulated effects with symbolic times; lay_out then places them on
 * instants for a concrete duration, and build resolves them to tests and writes, marking those
 * that read an earlier write. A constant duration gets its timeline in the constructor, another
 * duration on first request. Actions point to a shared TimelineContext, which must outlive them
 * and must have been told of the invariants before they are constructed, since a timeline records
 * which instants touch invariant fluents.
 */
#include "planners/zavudod/timed_action.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/time_anchors.h"

namespace ruvel::zavudod {

bool is_value(const model::ExpressionFactory& ef, Node* n) {
    return ef.is_instance_reference(n) || ef.is_boolean_constant(n) || ef.is_integer_constant(n) ||
           ef.is_rational_constant(n);
}

namespace {

// Whether every argument of the reference is an instance: such a reference
// is its own ground form, and no argument can leave its parameter's domain.
bool has_instance_arguments(const model::ExpressionFactory& ef, Node* reference) {
    for (Node* argument : *reference) {
        if (!ef.is_instance_reference(argument)) return false;
    }
    // A reference without arguments gets here too: it has nothing left to ground.
    return true;
}

// Whether `e` assigns the duration or equates it with a value, untimed or
// at an instant (`assign_only` leaves equalities out).
bool states_duration(const model::ExpressionFactory& ef, Node* e, bool assign_only) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    // The operator is tested before child(0) is read, so a body that is neither an assignment nor
    // an equality is never asked for a child.
    return (ef.is_assign(body) || (!assign_only && ef.is_equals(body))) && ef.is_duration_anchor(body->child(0));
}

// The statement read as a condition: an assignment of the duration becomes
// the equality of the duration with the value.
Node* as_condition(model::ExpressionFactory& ef, Node* body) {
    if (ef.is_assign(body) && ef.is_duration_anchor(body->child(0))) return ef.make_equals(body->child(0), body->child(1));
    return body;
}

// Walks both sorted sets in step and advances the smaller head, so the cost is linear in their
// sizes. It relies on both being sorted by the same order, which insert keeps. An empty set meets
// nothing.
bool meets(const FluentSet& a, const FluentSet& b) {
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i == *j) return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

// Keeps the set sorted and free of duplicates. meets needs the order, and build needs the
// uniqueness when it compares the number of written fluents with the number of writes.
void insert(FluentSet& set, const model::FluentImpl* fluent) {
    auto at = std::lower_bound(set.begin(), set.end(), fluent);
    if (at == set.end() || *at != fluent) set.insert(at, fluent);
}

// Visits the nodes below n (n included) with an explicit stack until `stop`
// returns true for one; whether it did.
template <typename Stop>
bool any_node(std::vector<Node*>& stack, Node* n, Stop stop) {
    // The assignment also clears what an earlier walk left behind when it stopped early. The stack
    // is shared to reuse its memory, so `stop` must not start another walk on it.
    stack.assign(1, n);
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        if (stop(x)) return true;
        for (Node* child : *x) stack.push_back(child);
    }
    return false;
}

}  // namespace

// Scratch state that the const methods of the context may still change, because it is reached
// through a pointer. Those methods are therefore not independent of each other when called at the
// same time.
struct TimelineContext::Walkers {
    explicit Walkers(Environment& env) : simplify(env) {}
    model::ExpressionSimplifier simplify;
    std::vector<Node*> stack;
    // Per duration expression (the actions of one schema share theirs).
    std::unordered_map<Node*, Duration> durations;
};

// Looks only at untimed statements and lets the first one that assigns or equates the duration
// decide, even if its value is not constant. The result is kept per value expression; references
// into an unordered_map survive later insertions, so the returned one stays valid as long as the
// context.
const TimelineContext::Duration& TimelineContext::duration(const model::ActionImpl& action) const {
    model::ExpressionFactory& ef = env.expression_factory;
    Node* expression = nullptr;
    for (Node* e : action.expressions) {
        if ((ef.is_assign(e) || ef.is_equals(e)) && ef.is_duration_anchor(e->child(0))) {
            expression = e->child(1);
            break;
        }
    }
    // An action without such a statement uses the null key, whose entry keeps the defaults: no
    // value, neither negative nor zero.
    auto [it, fresh] = walkers_->durations.try_emplace(expression);
    if (fresh && expression != nullptr) {
        Duration& d = it->second;
        // Simplified first, so that arithmetic over constants can count as a constant too. The
        // sign is worked out here once and reused by the actions that share the expression.
        d.value = model::numeric_constant(ef, walkers_->simplify(expression));
        if (d.value) {
            d.negative = *d.value < rational(0);
            d.zero = !d.negative && *d.value == rational(0);
        }
    }
    return it->second;
}

// The visitor never stops the walk, so references nested in the arguments of other references are
// collected as well.
void TimelineContext::read_fluents(Node* n, FluentSet& into) const {
    const model::ExpressionFactory& ef = env.expression_factory;
    any_node(walkers_->stack, n, [&](Node* x) {
        if (ef.is_fluent_reference(x)) insert(into, ef.get_fluent_from_reference(x).get());
        return false;
    });
}

bool TimelineContext::mentions_duration(Node* n) const {
    const model::ExpressionFactory& ef = env.expression_factory;
    return any_node(walkers_->stack, n, [&](Node* x) { return ef.is_duration_anchor(x); });
}

// Call this before constructing the actions: build compares an instant's writes with
// invariant_fluents when it makes a timeline, and a timeline already made is not updated.
void TimelineContext::watch(Node* invariant) { read_fluents(invariant, invariant_fluents); }

// Tries the three literal forms in turn and falls back to evaluation. For a ground Boolean f at
// position 4, `f` gives {4, true} and `not f` gives {4, false}; `g == obj` gives the position of g
// and obj itself.
ConditionTest TimelineContext::test(Node* condition) const {
    model::ExpressionFactory& ef = env.expression_factory;
    auto position_of = [&](Node* reference) {
        if (!ef.is_fluent_reference(reference) || !has_instance_arguments(ef, reference))
            return ConditionTest::kEvaluated;
        // A ground reference that the index does not hold has no position to compare, so it is
        // left to the evaluator like a non-ground one.
        auto it = interpretation.find(reference);
        return it == interpretation.end() ? ConditionTest::kEvaluated : it->second;
    };
    auto boolean = [&](Node* reference) { return ef.get_fluent_from_reference(reference)->type()->is_boolean(); };
    if (std::size_t p = position_of(condition); p != ConditionTest::kEvaluated && boolean(condition))
        return {p, ef.make_boolean_constant(true), condition};
    if (ef.is_not(condition)) {
        Node* operand = condition->child(0);
        if (std::size_t p = position_of(operand); p != ConditionTest::kEvaluated && boolean(operand))
            return {p, ef.make_boolean_constant(false), condition};
    } else if (ef.is_equals(condition) && ef.is_instance_reference(condition->child(1))) {
        // Only an instance on the right-hand side takes this path; an equality with a number, or
        // with the instance on the left, is evaluated.
        if (std::size_t p = position_of(condition->child(0)); p != ConditionTest::kEvaluated)
            return {p, condition->child(1), condition};
    }
    return {ConditionTest::kEvaluated, nullptr, condition};
}

// Follows the same first-statement rule as TimelineContext::duration, but needs no context and
// keeps nothing: each call that finds a statement builds its own simplifier.
std::optional<rational> constant_duration(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.expression_factory;
    for (Node* e : action.expressions) {
        if ((ef.is_assign(e) || ef.is_equals(e)) && ef.is_duration_anchor(e->child(0))) {
            model::ExpressionSimplifier simplify(env);
            return model::numeric_constant(ef, simplify(e->child(1)));
        }
    }
    return std::nullopt;
}

Node* duration_assignment(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.expression_factory;
    for (Node* e : action.expressions) {
        // Equalities are passed over: `duration == f` constrains the duration but is not taken as
        // the source of a value to read from the state.
        if (ef.is_assign(e) && ef.is_duration_anchor(e->child(0))) return e->child(1);
    }
    return nullptr;
}

TimelineContext::TimelineContext(Environment& env_, const FluentIndex& interpretation_)
    : env(env_), interpretation(interpretation_), walkers_(std::make_unique<Walkers>(env_)) {}

// Defined here because destroying the unique_ptr needs the complete Walkers type, which the header
// only declares.
TimelineContext::~TimelineContext() = default;

TimedAction::TimedAction(const TimelineContext& context, std::shared_ptr<model::ActionImpl> action)
    : context_(&context), action_(std::move(action)) {
    Environment& env = context_->env;
    model::ExpressionFactory& ef = env.expression_factory;
    const TimelineContext::Duration& duration = context_->duration(*action_);
    constant_duration_ = duration.value;
    zero_duration_ = duration.zero;
    if (!constant_duration_) {
        // Without a constant, only an assignment will do: `duration := f` is accepted here, while
        // `duration == f` alone leads to the error below.
        duration_expression_ = duration_assignment(env, *action_);
        if (duration_expression_ == nullptr)
            throw InternalError("Actions duration not specified!") << " (in action " << action_->name() << ")";
    }
    for (Node* e : action_->expressions) {
        // With a constant duration an equality may be the defining statement; otherwise only an
        // assignment may, and an equality with the duration stays an ordinary condition to be
        // tested.
        if (!ef.is_temporal_expression(e) && states_duration(ef, e, !constant_duration_)) {
            defining_ = e;
            break;
        }
    }

    auto fluents_of = [&](Node* n, FluentSet& into) { context_->read_fluents(n, into); };
    // Reduces a time to an anchor and an index into offsets_. The index is one-based, so that 0
    // can mean exactly the start or the end: if `start + 2` is the first offset met, it is stored
    // at offsets_[0] and the time holds 1. One such time switches the whole action from the simple
    // layout to the one with arithmetic.
    auto time_of = [&](Node* t) {
        Time time;
        if (ef.is_start_anchor(t) || ef.is_end_anchor(t)) {
            time.from_start = ef.is_start_anchor(t);
        } else {
            auto [from_start, offset] = timing(ef, t);
            time.from_start = from_start;
            offsets_.push_back(std::move(offset));
            time.offset = offsets_.size();
            simple_ = false;
        }
        return time;
    };
    const Time start{};
    for (Node* e : action_->expressions) {
        // The defining statement is left out before reads_duration_ is updated; otherwise that
        // flag would be set by the statement that gives the duration, and every such action would
        // be rewritten for nothing.
        if (e == defining_) continue;
        const bool reads_duration = context_->mentions_duration(e);
        reads_duration_ = reads_duration_ || reads_duration;
        if (auto effect = get_effect(ef, e, nullptr)) {
            Effect timed{ef.make_fluent_reference(effect->fluent, effect->arguments), effect->value,
                         time_of(effect->time), {}, reads_duration};
            // The target's own fluent is not counted as read, only its value and arguments, since
            // those are what must be evaluated before writing.
            fluents_of(effect->value, timed.reads);
            for (Node* argument : effect->arguments) fluents_of(argument, timed.reads);
            effects_.push_back(std::move(timed));
            continue;
        }
        // An untimed condition is a closed point at the start. Having equal bounds, it is read
        // once, before the start effects, and never after an instant.
        Condition condition{as_condition(ef, e), start, start, true, true, {}, reads_duration};
        if (ef.is_temporal_expression(e)) {
            Node* interval = e->child(0);
            condition.body = as_condition(ef, e->child(1));
            if (ef.is_point_interval(interval)) {
                // time_of is called once for both bounds because it may append an offset; a second
                // call would store the same offset twice.
                condition.lower = condition.upper = time_of(interval->child(0));
            } else if (ef.is_contains(interval)) {
                // A window of one instant holds only the state before that
                // instant's effects: it is the condition there, or false when
                // it leaves its instant out. A longer one is not read.
                Node* window = interval->child(0);
                // The two ends are compared as nodes, not as computed times, so the window must
                // state the same time at both ends to count as one instant.
                const bool one_instant = window->arity < 2 || window->child(0) == window->child(1);
                if (!one_instant || (interval->arity > 1 && interval->child(1) != nullptr))
                    throw InternalError("Search planner does not support the timed condition: ")
                        << print_expression(e) << " (in action " << action_->name() << ")";
                if (window->arity > 1 && (ef.is_open_interval(window) || ef.is_left_open_interval(window)))
                    condition.body = ef.make_boolean_constant(false);
                condition.lower = condition.upper = time_of(window->child(0));
            } else {
                condition.lower = time_of(interval->child(0));
                condition.upper = time_of(interval->child(1));
                // An open interval leaves both flags false; `(start, end]` is left-open and so
                // sets only right_closed.
                condition.left_closed = ef.is_closed_interval(interval) || ef.is_right_open_interval(interval);
                condition.right_closed = ef.is_closed_interval(interval) || ef.is_left_open_interval(interval);
            }
        }
        // Collected from the final body, after the rewriting above, so that the reads match what
        // will be tested.
        fluents_of(condition.body, condition.reads);
        conditions_.push_back(std::move(condition));
    }
    for (const auto& simulated : action_->simulated_effects()) {
        Node* t = simulated->timing;
        if (t != nullptr && ef.is_point_interval(t)) t = t->child(0);
        simulated_.push_back({simulated.get(), t == nullptr ? start : time_of(t)});
    }
    // A write at the start and one at the end of one reference is what a
    // classical action states: the end's value wins.
    std::unordered_map<Node*, const Time*> first_write;
    // The map points into effects_, which no longer grows at this stage. Writes of f at the start
    // and at the end are accepted in either order; writes at the start and at `start + 1`, or
    // twice at the start, set writes_again_.
    for (const Effect& e : effects_) {
        auto [first, fresh] = first_write.emplace(e.target, &e.time);
        if (fresh) continue;
        const Time& a = *first->second;
        const bool start_and_end = a.offset == 0 && e.time.offset == 0 && a.from_start != e.time.from_start;
        // A third write of a reference written at the start and the end meets
        // one of them: such an action never runs.
        writes_again_ = writes_again_ || !start_and_end;
    }
    // This must come last, as build reads the conditions, effects, offsets and flags gathered
    // above.
    if (constant_duration_) {
        auto fixed = std::make_shared<Timeline>();
        // A negative duration cannot be run.
        if (duration.negative) {
            fixed->runs = false;
            fixed->no_duration = true;
        } else {
            *fixed = build(*constant_duration_, duration.zero);
        }
        fixed_ = std::move(fixed);
    }
}

// With duration 5, `start + 2` gives 2 and `end - 2` gives 3. End offsets are stored as the amount
// to subtract.
rational TimedAction::at(const Time& t, const rational& duration) const {
    if (t.offset == 0) return t.from_start ? rational(0) : duration;
    const rational& offset = offsets_[t.offset - 1];
    return t.from_start ? offset : duration - offset;
}

// With `start + 2` and `end - 3` the result is 1 + 2 + 3 = 6, which puts them at 2 and 3, in that
// order. The maxima start from 0, so a negative offset does not shorten the result.
rational TimedAction::stand_in_duration() const {
    rational from_start(0), from_end(0);
    auto add = [&](const Time& t) {
        if (t.offset == 0) return;
        rational& greatest = t.from_start ? from_start : from_end;
        if (offsets_[t.offset - 1] > greatest) greatest = offsets_[t.offset - 1];
    };
    for (const Condition& c : conditions_) {
        add(c.lower);
        add(c.upper);
    }
    for (const Effect& e : effects_) add(e.time);
    for (const Simulated& s : simulated_) add(s.time);
    return rational(1) + from_start + from_end;
}

Node* TimedAction::duration_node(const rational& duration) const {
    return context_->env.expression_factory.make_rational_constant(duration);
}

// Simplifying after the substitution matters to the callers: it is how a condition such as
// `duration == 5` can collapse to a Boolean constant, which build then drops or takes as a failed
// duration.
Node* TimedAction::with_duration(Node* n, Node* duration) const {
    Environment& env = context_->env;
    const std::unordered_map<Node*, Node*> put{{env.expression_factory.make_duration_anchor(), duration}};
    return context_->walkers_->simplify(model::ExpressionSubstituter(env, put, {}, true)(n));
}

// Durations are compared exactly, as rationals. A std::map does not move its entries, so a
// returned reference stays valid while timelines of other durations are added.
const Timeline& TimedAction::timeline(const rational& duration) {
    if (fixed_ && constant_duration_ && *constant_duration_ == duration) return *fixed_;
    auto it = timelines_.find(duration);
    if (it == timelines_.end()) it = timelines_.emplace(duration, build(duration, duration == rational(0))).first;
    return it->second;
}

// The layout holds pointers into conditions_ and effects_, so it is meant for use within one call
// and not for keeping.
TimedAction::Layout TimedAction::lay_out(const rational& duration, bool zero) const {
    model::ExpressionFactory& ef = context_->env.expression_factory;
    Layout layout;
    // The instants, in time order, as a map from a time to its instant. With
    // every time at the start or the end there are at most two, and one
    // when the duration is 0; that case needs no arithmetic.
    std::vector<rational> times;
    bool has_start = false;
    bool has_end = false;
    auto note = [&](const Time& t) {
        if (simple_)
            (t.from_start ? has_start : has_end) = true;
        else
            times.push_back(at(t, duration));
    };
    for (const Condition& c : conditions_) {
        note(c.lower);
        note(c.upper);
    }
    for (const Effect& e : effects_) note(e.time);
    for (const Simulated& s : simulated_) note(s.time);
    std::size_t start_instant = 0;
    std::size_t end_instant = 0;
    std::size_t n = 0;
    if (simple_) {
        if (has_start) start_instant = n++;
        // With both anchors in use, duration 3 gives instants 0 and 1, while duration 0 puts the
        // end on instant 0 as well, so that the effects of both are written together. If only the
        // end is used, it is instant 0.
        if (has_end) end_instant = has_start && zero ? start_instant : n++;
    } else {
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        // `start + 3` at duration 2 lands at 3, past the end. The layout is returned without
        // instants, and the timeline built from it then does not run, although no_duration stays
        // false.
        if (!times.empty() && (times.front() < rational(0) || times.back() > duration)) {
            layout.runs = false;
            return layout;
        }
        n = times.size();
    }
    // In the general case each time asked for was noted above, so lower_bound finds it exactly:
    // with times 0, 2 and 5, `end - 3` at duration 5 is 2, which is instant 1.
    auto instant_of = [&](const Time& t) {
        if (simple_) return t.from_start ? start_instant : end_instant;
        const rational time = at(t, duration);
        return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), time) - times.begin());
    };
    layout.instants.resize(n);
    for (const Condition& c : conditions_) {
        const std::size_t lower = instant_of(c.lower);
        const std::size_t upper = instant_of(c.upper);
        // An interval that ends before it starts ([start + 1, end - 1] at
        // duration 1) holds no instant and reads nothing.
        if (upper < lower) continue;
        // `[start, end]` over two instants is read before instant 0, before instant 1 and after
        // instant 0; `(start, end)` only after instant 0. The check on `upper != lower` keeps a
        // closed point from being read twice. The state after the upper instant lies outside the
        // interval, so the loop stops short of it.
        if (c.left_closed) layout.instants[lower].before.push_back(&c);
        if (c.right_closed && upper != lower) layout.instants[upper].before.push_back(&c);
        for (std::size_t i = lower; i < upper; ++i) layout.instants[i].after.push_back(&c);
    }
    for (const Effect& e : effects_) {
        LaidOutInstant& instant = layout.instants[instant_of(e.time)];
        instant.effects.push_back(&e);
        insert(instant.written, ef.get_fluent_from_reference(e.target).get());
    }
    for (const Simulated& s : simulated_) {
        LaidOutInstant& instant = layout.instants[instant_of(s.time)];
        instant.simulated.push_back(s.effect);
        for (Node* reference : s.effect->fluents) insert(instant.written, ef.get_fluent_from_reference(reference).get());
    }
    return layout;
}

// Instant i itself is not looked at, because its reads come before its writes; a caller asking
// about the state after instant i passes i + 1. The test works on whole fluents, so a write of
// f(a) also counts as a change for a read of f(b).
bool TimedAction::Layout::changed_before(const FluentSet& reads, std::size_t i) const {
    for (std::size_t j = 0; j < i; ++j) {
        if (meets(reads, instants[j].written)) return true;
    }
    return false;
}

Timeline TimedAction::build(const rational& duration, bool zero) const {
    model::ExpressionFactory& ef = context_->env.expression_factory;
    const Layout layout = lay_out(duration, zero);
    Timeline timeline;
    timeline.runs = layout.runs;
    const std::size_t n = layout.instants.size();
    timeline.instants.resize(n);
    // Null when no statement besides the defining one reads the duration; it is then never used,
    // since only statements flagged with reads_duration have it put in.
    Node* const length = reads_duration_ ? duration_node(duration) : nullptr;
    // A condition no earlier instant can change is read once, in the state
    // the step starts from. One that reads the duration is read with this
    // duration; when that decides it, it is no test: true is dropped, false
    // leaves the duration without a run.
    std::unordered_set<Node*> first;
    // `state` counts the instants already applied. For f over `[start, end]` with a start effect
    // on f, the read before instant 0 goes to `first`, and those after instant 0 and before
    // instant 1 are late. Without that effect all three reads collapse into a single test in
    // `first`.
    auto place = [&](const Condition& c, std::size_t state, std::vector<ConditionTest>& late) {
        Node* body = c.reads_duration ? with_duration(c.body, length) : c.body;
        if (c.reads_duration && ef.is_boolean_constant(body)) {
            if (!ef.get_boolean_constant(body)) {
                timeline.runs = false;
                timeline.no_duration = true;
            }
            return;
        }
        if (layout.changed_before(c.reads, state))
            late.push_back(context_->test(body));
        else if (first.insert(body).second)
            timeline.first.push_back(context_->test(body));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const LaidOutInstant& laid = layout.instants[i];
        TimedInstant& instant = timeline.instants[i];
        for (const Condition* c : laid.before) place(*c, i, instant.before);
        for (const Condition* c : laid.after) place(*c, i + 1, instant.after);
        for (const Effect* e : laid.effects) {
            TimedWrite write;
            write.target = e->reads_duration ? with_duration(e->target, length) : e->target;
            write.value = e->reads_duration ? with_duration(e->value, length) : e->value;
            auto fluent = ef.get_fluent_from_reference(e->target);
            if (fluent->type()->is_integer() || fluent->type()->is_rational()) write.bounds = fluent->type();
            if (has_instance_arguments(ef, write.target)) {
                // A target with an argument still to be evaluated skips this lookup and keeps
                // kUnresolved, as does a ground one the index does not hold.
                auto found = context_->interpretation.find(write.target);
                if (found != context_->interpretation.end()) write.position = found->second;
            }
            write.reads_start = !layout.changed_before(e->reads, i);
            if (is_value(ef, write.value)) write.constant = write.value;
            timeline.late = timeline.late || !write.reads_start;
            instant.writes.push_back(write);
        }
        // Conditions reach these two lists only if an earlier write may have changed them, so a
        // non-empty list is itself a late read.
        timeline.late = timeline.late || !instant.before.empty() || !instant.after.empty();
        instant.simulated = laid.simulated;
        std::size_t fluent_writes = laid.effects.size();
        for (const model::SimulatedEffectImpl* s : laid.simulated) fluent_writes += s->fluents.size();
        // Counts distinct fluents against writes, which errs towards a possible collision: f(a)
        // and f(b) give 1 < 2 and set the flag, while f(a) and g(a) give 2 and 2 and cannot meet.
        instant.may_collide = laid.written.size() < fluent_writes;
        instant.touches_invariants = meets(laid.written, context_->invariant_fluents);
        timeline.direct = timeline.direct && !instant.touches_invariants && instant.simulated.empty();
    }
    // Decided after the loop, because a late read at any instant rules out the direct successor
    // for the whole run.
    timeline.direct = timeline.direct && !timeline.late;
    return timeline;
}

// The rewritten action is made once and kept, so repeated calls return the same object.
std::shared_ptr<model::ActionImpl> TimedAction::classical_form() {
    if (!reads_duration_) return action_;
    if (classical_) return classical_;
    Environment& env = context_->env;
    model::ExpressionFactory& ef = env.expression_factory;
    Node* duration = constant_duration_ ? duration_node(*constant_duration_) : duration_expression_;
    std::vector<Node*> expressions;
    expressions.reserve(action_->expressions.size());
    for (Node* e : action_->expressions) {
        // The defining statement is copied unchanged, so that the new action still states its
        // duration.
        if (e == defining_ || !context_->mentions_duration(e)) {
            expressions.push_back(e);
        } else if (ef.is_temporal_expression(e)) {
            // The interval is kept and only the body rewritten. as_condition has to come before
            // the substitution: at duration 5, `duration := 2` becomes `5 == 2`, where the reverse
            // order would leave an assignment to a number.
            expressions.push_back(
                ef.make_temporal_expression(e->child(0), with_duration(as_condition(ef, e->child(1)), duration)));
        } else {
            expressions.push_back(with_duration(as_condition(ef, e), duration));
        }
    }
    classical_ = env.model_factory->make_action(action_->name(), action_->path(), action_->is_process(),
                                                action_->parameters(), expressions, action_->simulated_effects());
    return classical_;
}

// Replays the layout symbolically, keeping for each written reference an expression over the
// starting state. For `f := f + 1` at the start and `g := f * 2` at the end, the result assigns f
// + 1 to f and (f + 1) * 2 to g, both at the start.
std::shared_ptr<model::ActionImpl> TimedAction::instantaneous() {
    // A duration read from a state is taken as one that keeps every
    // happening in the run, in the order of the longer runs.
    const rational duration = constant_duration_ ? *constant_duration_ : stand_in_duration();
    // Every read sees the starting state: the action's own last write of each
    // reference is already its outcome.
    const Timeline& run = fixed_ ? *fixed_ : timeline(duration);
    if (!run.late && !writes_again_) return classical_form();
    const Layout layout = lay_out(duration, zero_duration_);

    Environment& env = context_->env;
    model::ExpressionFactory& ef = env.expression_factory;
    // Each written reference -> its value as an expression over the starting
    // state, after the instants so far; the duration is its value in that
    // state too.
    std::unordered_map<Node*, Node*> written;
    written[ef.make_duration_anchor()] = constant_duration_ ? duration_node(*constant_duration_) : duration_expression_;
    std::vector<Node*> conditions;
    std::unordered_set<Node*> seen;
    model::ExpressionSimplifier simplify(env);
    // Takes `written` by reference, so each call sees the writes committed up to that moment.
    auto substitute = [&](Node* n) { return simplify(model::ExpressionSubstituter(env, written, {}, true)(n)); };
    // The fluents a simulated effect of an earlier instant wrote: their
    // values are known only in a state, and the relaxations read them as any
    // value, so a later condition on them is taken as met.
    FluentSet simulated;
    auto condition = [&](const Condition& c) {
        if (meets(c.reads, simulated)) return;
        Node* body = substitute(c.body);
        // Only a constant true is dropped. A constant false is kept as a condition, so the
        // resulting action still cannot be applied.
        const bool always = ef.is_boolean_constant(body) && ef.get_boolean_constant(body);
        if (!always && seen.insert(body).second) conditions.push_back(body);
    };
    for (const LaidOutInstant& laid : layout.instants) {
        for (const Condition* c : laid.before) condition(*c);
        // Values are gathered first and committed after the loop, because effects of one instant
        // all read the state before it. With `f := g` and `g := f` together, committing at once
        // would turn the second into `g := g` and lose the swap.
        std::vector<std::pair<Node*, Node*>> writes;
        for (const Effect* e : laid.effects) {
            // A target known only in a state cannot stand for one reference,
            // nor a value computed from a simulated write for one value.
            if (!has_instance_arguments(ef, e->target) || meets(e->reads, simulated)) return classical_form();
            writes.emplace_back(e->target, substitute(e->value));
        }
        for (const auto& [target, value] : writes) written[target] = value;
        // Recorded after the instant's ordinary effects were computed, which do not see these
        // writes, but before its `after` conditions, which do.
        for (const model::SimulatedEffectImpl* effect : laid.simulated)
            for (Node* reference : effect->fluents) insert(simulated, ef.get_fluent_from_reference(reference).get());
        for (const Condition* c : laid.after) condition(*c);
    }
    Node* at_start = ef.make_point_interval(ef.make_start_anchor());
    std::vector<Node*> expressions;
    if (defining_ != nullptr) expressions.push_back(defining_);
    for (Node* c : conditions) expressions.push_back(ef.make_temporal_expression(at_start, c));
    // Going through effects_ and not the map gives the assignments a stable order. Erasing the
    // entry makes a reference written twice appear once, with the value it has at the end of the
    // run.
    for (const Effect& e : effects_) {
        auto it = written.find(e.target);
        if (it == written.end()) continue;
        expressions.push_back(ef.make_temporal_expression(at_start, ef.make_assign(e.target, it->second)));
        written.erase(it);
    }
    // Unlike classical_form, this result is not kept: a call that gets this far makes a new
    // action.
    return env.model_factory->make_action(action_->name(), action_->path(), action_->is_process(),
                                          action_->parameters(), expressions, action_->simulated_effects());
}

}  // namespace ruvel::zavudod
