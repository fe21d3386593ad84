#include "model/action_run.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/quantified_statements.h"
#include "model/time_anchors.h"
#include "model/time_folding.h"

namespace ruvel::model {

namespace {

std::string text(Node* statement) {
    std::ostringstream out;
    out << print_expression(statement);
    return out.str();
}

// The duration in-assignment a statement is or holds, else null.
Node* duration_in_assignment(const ExpressionFactory& ef, Node* e) {
    if (ef.is_in_assign(e)) return e;
    if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) return e->child(1);
    return nullptr;
}

// The fluent reference a statement writes (an assignment, increase or
// decrease, possibly timed), else null.
Node* written_reference(const ExpressionFactory& ef, Node* e) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return nullptr;
    return ef.is_fluent_reference(body->child(0)) ? body->child(0) : nullptr;
}

// Where a time of the run lies after the start at `duration`.
rational at_duration(const AnchoredTime& t, const rational& duration) {
    return t.from_start ? t.offset : duration - t.offset;
}

}  // namespace

bool WindowNeed::holds_at(const rational& duration, const rational& slack) const {
    switch (kind) {
        case Every: return true;
        case None: return false;
        case AtLeast: return bound.strict ? duration > bound.value : duration + slack >= bound.value;
        case AtMost: return bound.strict ? duration < bound.value : duration - slack <= bound.value;
    }
    return true;
}

std::optional<WindowNeed> window_need(ExpressionFactory& ef, ExpressionSimplifier& simplify, Node* window) {
    if (window->arity < 2) return WindowNeed{WindowNeed::Every, {rational(0), false}};
    auto low = anchored_time(ef, simplify, window->child(0));
    auto high = anchored_time(ef, simplify, window->child(1));
    if (!low || !high) return std::nullopt;
    // The window holds an instant when its upper end lies after its lower
    // end, or on it when it keeps its lower end.
    const bool keeps_low = ef.is_closed_interval(window) || ef.is_right_open_interval(window);
    if (low->from_start == high->from_start) {
        const rational gap = at_duration(*high, rational(0)) - at_duration(*low, rational(0));
        const bool holds = gap > rational(0) || (gap == rational(0) && keeps_low);
        return WindowNeed{holds ? WindowNeed::Every : WindowNeed::None, {rational(0), false}};
    }
    // start + a to end - b needs a duration of a + b at least; end - b to
    // start + a one of a + b at most.
    const Bound<rational> bound{low->offset + high->offset, !keeps_low};
    return WindowNeed{low->from_start ? WindowNeed::AtLeast : WindowNeed::AtMost, bound};
}

ActionRun::ActionRun(Environment& env, const ActionImpl& action, const std::vector<Node*>& arguments,
                     const ProblemInstanceImpl* problem) {
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSimplifier simplify(env);
    std::unordered_map<Node*, Node*> values;
    const auto& parameters = action.parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i)
        values[ef.make_parameter_reference(parameters[i])] = arguments[i];
    ExpressionSubstituter bind(env, values, {}, false);

    // `shown` is the statement as the action writes it: the quantified one
    // an instance comes from.
    auto read = [&](Node* shown, Node* time) -> std::optional<Time> {
        if (auto t = anchored_time(ef, simplify, time)) return Time{shown, t->from_start, t->offset};
        return std::nullopt;
    };
    // Each written reference -> its position in writes_; each reference and
    // time written -> the first write there, which every later one meets.
    std::unordered_map<Node*, std::size_t> reference_of;
    std::map<std::pair<std::size_t, std::pair<bool, rational>>, Node*> first_write;
    auto add = [&](Node* e, Node* shown) {
        Node* target = written_reference(ef, e);
        std::vector<Node*> points;
        if (ef.is_temporal_expression(e)) {
            Node* interval = e->child(0);
            if (ef.is_contains(interval)) {
                interval = interval->child(0);
                if (auto need = window_need(ef, simplify, interval)) windows_.push_back({shown, *need});
            }
            for (Node* t : *interval)
                if (t != nullptr) points.push_back(t);
        } else if (target != nullptr) {
            // An untimed write happens at the start.
            points.push_back(ef.make_start_anchor());
        }
        std::size_t reference = 0;
        if (target != nullptr) {
            reference = reference_of.emplace(bind(target), writes_.size()).first->second;
            if (reference == writes_.size()) writes_.emplace_back();
        }
        for (Node* t : points) {
            auto time = read(shown, t);
            if (!time) continue;
            times_.push_back(*time);
            if (target == nullptr) continue;
            auto [first, fresh] = first_write.emplace(
                std::make_pair(reference, std::make_pair(time->from_start, time->offset)), shown);
            if (!fresh) {
                always_meet_.push_back({first->second, shown, true, rational(0)});
                continue;
            }
            Writes& w = writes_[reference];
            (time->from_start ? w.at_start : w.at_end).push_back({time->offset, shown});
        }
    };
    for (Node* e : action.expressions) {
        // A write under a quantifier is each of the writes it stands for.
        if (problem != nullptr && is_quantified_statement(ef, e)) {
            for (Node* instance : expand_forall(*problem, e)) add(instance, e);
        } else {
            add(e, e);
        }
    }
    for (Writes& w : writes_) {
        std::sort(w.at_start.begin(), w.at_start.end());
        std::sort(w.at_end.begin(), w.at_end.end());
    }
    for (const auto& simulated : action.simulated_effects()) {
        Node* t = simulated->timing;
        if (t == nullptr) continue;
        if (ef.is_point_interval(t)) t = t->child(0);
        if (auto time = read(nullptr, t)) times_.push_back(*time);
    }
    for (const Time& t : times_) least_ = std::max(least_, t.offset);
    for (const Window& w : windows_) {
        const Bound<rational>& b = w.need.bound;
        if (w.need.kind == WindowNeed::AtLeast && (b.value > least_ || (b.value == least_ && b.strict)))
            least_strict_ = b.strict, least_ = b.value;
        if (w.need.kind == WindowNeed::AtMost &&
            (!most_ || b.value < most_->value || (b.value == most_->value && b.strict)))
            most_ = b;
    }
}

ActionRun::~ActionRun() = default;

bool ActionRun::never_runs() const {
    for (const Time& t : times_)
        if (t.offset < rational(0)) return true;
    for (const Window& w : windows_)
        if (w.need.kind == WindowNeed::None) return true;
    if (most_ && (most_->value < least_ || (most_->value == least_ && (most_->strict || least_strict_)))) return true;
    return !always_meet_.empty();
}

std::string ActionRun::empty_window(const rational& duration, const rational& slack) const {
    for (const Window& w : windows_)
        if (!w.need.holds_at(duration, slack)) return "the window of " + text(w.statement) + " holds no instant";
    return "";
}

std::optional<ActionRun::Meeting> ActionRun::meeting(const rational& low, const std::optional<rational>& high) const {
    // For each write at end - b, the first write at start + a with
    // a >= low - b.
    for (const Writes& w : writes_) {
        for (const Write& b : w.at_end) {
            auto a = std::lower_bound(w.at_start.begin(), w.at_start.end(), Write{low - b.offset, nullptr});
            if (a != w.at_start.end() && (!high || a->offset + b.offset <= *high))
                return Meeting{a->statement, b.statement, false, a->offset + b.offset};
        }
    }
    return std::nullopt;
}

std::string ActionRun::outside(const Time& time, const rational& duration, const rational& slack) const {
    const rational at = time.from_start ? time.offset : duration - time.offset;
    const char* where = nullptr;
    if (at < -slack)
        where = " falls before its start";
    else if (at > duration + slack)
        where = " falls after its end";
    if (where == nullptr) return "";
    return (time.statement != nullptr ? text(time.statement) : std::string("A simulated effect")) + where;
}

std::string ActionRun::meet(const Meeting& m) {
    // The statements in the order of the action's.
    const bool swapped = ExpressionLt()(m.second, m.first);
    std::string reason = text(swapped ? m.second : m.first) + " and " + text(swapped ? m.first : m.second) +
                         " happen at the same time";
    return m.always ? reason : "at duration " + m.duration.str() + ", " + reason;
}

std::string ActionRun::outside_run(const rational& duration, const rational& slack) const {
    for (const Time& t : times_) {
        std::string reason = outside(t, duration, slack);
        if (!reason.empty()) return reason;
    }
    return "";
}

std::string ActionRun::uncertain_obstacle(const rational& shortest, const std::optional<rational>& longest,
                                          bool& outside) const {
    std::string reason = outside_run(shortest);
    outside = !reason.empty();
    if (outside) return "at duration " + shortest.str() + ", " + reason;
    if (auto m = meeting(shortest, longest)) return meet(*m);
    return "";
}

std::string ActionRun::obstacle(const rational& duration, const rational& slack) const {
    std::string reason = outside_run(duration, slack);
    if (reason.empty()) reason = empty_window(duration, slack);
    if (!reason.empty()) return reason;
    if (!always_meet_.empty()) return meet(always_meet_.front());
    if (auto m = meeting(duration, std::optional<rational>(duration))) return meet(*m);
    return "";
}

std::string ActionRun::obstacle_throughout(const Bound<rational>& lower, const Bound<rational>& upper) const {
    const bool bounded = upper.value != rational(-1);
    if (bounded && (upper.value < lower.value || (upper.value == lower.value && (lower.strict || upper.strict))))
        return "";
    // The shortest duration the statements and windows leave: a longer one
    // only helps them, up to a window's greatest duration, and writes meet
    // at finitely many durations.
    const rational low = std::max(lower.value, least_);
    const bool strict = lower.value > least_    ? lower.strict
                        : lower.value == least_ ? lower.strict || least_strict_
                                                : least_strict_;
    // The longest: the constraints' or a window's, the lesser.
    std::optional<Bound<rational>> high;
    if (bounded) high = upper;
    if (most_ && (!high || most_->value < high->value || (most_->value == high->value && most_->strict))) high = most_;
    if (never_runs() || (high && (high->value < low || (high->value == low && (strict || high->strict))))) {
        // Every allowed duration shows a reason; one at its bounds, or
        // past a window's greatest duration, names it.
        std::vector<rational> durations{lower.value, low};
        durations.push_back(bounded ? upper.value : (most_ ? std::max(low, most_->value) : low) + rational(1));
        for (const rational& d : durations)
            if (std::string reason = obstacle(d); !reason.empty()) return reason;
        return "";
    }
    if (high && high->value == low) return obstacle(low);
    return "";
}

std::string never_runs_reason(Environment& env, const ActionImpl& action, const std::vector<Node*>& arguments,
                              const ProblemInstanceImpl* problem) {
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSimplifier simplify(env);
    CheckContainsWalker reads_duration(env, ExpressionKind::Duration);
    // The constraints read with the arguments (`duration := dist(x)`).
    std::unordered_map<Node*, Node*> values;
    const auto& parameters = action.parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i)
        values[ef.make_parameter_reference(parameters[i])] = arguments[i];
    ExpressionSubstituter bind(env, values, {}, false);
    // The duration constraints on numbers come first: an action that no
    // duration meets never runs, whatever its statements.
    DurationLimits limits;
    Node* uncertain = nullptr;
    for (Node* e : action.expressions) {
        if (Node* in_assign = duration_in_assignment(ef, e)) {
            if (uncertain == nullptr) uncertain = in_assign;
            continue;
        }
        if (ef.is_temporal_expression(e) || written_reference(ef, e) != nullptr || !reads_duration(e)) continue;
        std::vector<Node*> unreadable;
        try {
            limits.add(ef, simplify(values.empty() ? e : bind(e)), &unreadable);
        } catch (const InternalError&) {
            // A constraint of another form leaves the durations unknown.
            return "";
        }
    }
    if (uncertain == nullptr && limits.empty()) return "no duration meets its duration constraints";
    std::optional<ActionRun> run;
    try {
        run.emplace(env, action, arguments, problem);
    } catch (const RuvelError&) {
        return "";
    }
    if (uncertain != nullptr) {
        // The environment picks the duration: the action never runs when no
        // duration of the interval keeps it within the rules.
        Node* interval = values.empty() ? uncertain->child(1) : bind(uncertain->child(1));
        auto high = numeric_constant(ef, simplify(interval->child(interval->arity > 1 ? 1 : 0)));
        const rational shortest = shortest_uncertain_duration(env, interval->child(0), problem);
        if (high && *high < shortest) return "";
        std::string reason = run->obstacle_throughout({shortest, false}, {high ? *high : rational(-1), false});
        if (!reason.empty()) return reason;
        bool outside = false;
        reason = run->uncertain_obstacle(shortest, high, outside);
        if (outside)
            throw InternalError("Action ") << action.name() << " cannot run for every duration it may take: " << reason;
        return reason;
    }
    // Without duration constraints the bounds allow any duration.
    return run->obstacle_throughout(limits.lower, limits.upper);
}

}  // namespace ruvel::model
