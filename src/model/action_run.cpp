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

}  // namespace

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
            if (ef.is_contains(interval)) interval = interval->child(0);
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
}

ActionRun::~ActionRun() = default;

bool ActionRun::never_runs() const {
    for (const Time& t : times_)
        if (t.offset < rational(0)) return true;
    return !always_meet_.empty();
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
    if (!reason.empty()) return reason;
    if (!always_meet_.empty()) return meet(always_meet_.front());
    if (auto m = meeting(duration, std::optional<rational>(duration))) return meet(*m);
    return "";
}

std::string ActionRun::obstacle_throughout(const Bound<rational>& lower, const Bound<rational>& upper) const {
    const bool bounded = upper.value != rational(-1);
    auto below = [&](const rational& low, bool strict) {
        return bounded && (upper.value < low || (upper.value == low && (strict || upper.strict)));
    };
    if (below(lower.value, lower.strict)) return "";
    // The shortest duration the statements leave: a longer one only helps
    // them, and writes meet at finitely many durations.
    const rational low = std::max(lower.value, least_);
    const bool strict = lower.value >= least_ && lower.strict;
    // Any allowed duration then shows the reason; the lower bound lies below
    // the least duration the statements need.
    if (never_runs() || below(low, strict)) return obstacle(lower.value);
    if (bounded && upper.value == low) return obstacle(low);
    return "";
}

std::string never_runs_reason(Environment& env, const ActionImpl& action, const std::vector<Node*>& arguments,
                              const ProblemInstanceImpl* problem) {
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSimplifier simplify(env);
    CheckContainsWalker reads_duration(env, ExpressionKind::Duration);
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
            limits.add(ef, simplify(e), &unreadable);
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
        Node* interval = uncertain->child(1);
        auto low = numeric_constant(ef, simplify(interval->child(0)));
        auto high = numeric_constant(ef, simplify(interval->child(interval->arity > 1 ? 1 : 0)));
        const rational shortest = low && *low > rational(0) ? *low : rational(0);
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
