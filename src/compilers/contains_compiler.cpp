#include "compilers/contains_compiler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "compilers/uncertain_actions.h"
#include "core/errors.h"
#include "core/numeric_constant.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/constant.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Whether a window holds one instant at most: a point, or two ends that are
// one time (the same expression, two equal numbers, or in the problem, whose
// start is 0, the start and 0).
bool is_one_instant(ExpressionFactory& ef, Node* window, bool in_problem) {
    if (window->arity < 2) return true;
    Node* lower = window->child(0);
    Node* upper = window->child(1);
    if (lower == upper) return true;
    if (is_numeric_constant(ef, lower) && is_numeric_constant(ef, upper))
        return compare_numeric_constants(ef, lower, upper) == 0;
    auto at_start = [&](Node* t) { return ef.is_start_anchor(t) || ef.is_zero(t); };
    return in_problem && at_start(lower) && at_start(upper);
}

// Whether an action's window holds one instant at most: one by is_one_instant,
// or whose ends are one time after the action's start, at its duration when
// that is `fixed` (may be null) or whatever it is when both ends are timed
// from one anchor (`[start + 2, end]` at duration 2, `[end - 1, end - 1.0]`).
bool is_one_instant_in_action(ExpressionFactory& ef, Node* window, Node* fixed) {
    if (is_one_instant(ef, window, false)) return true;
    std::pair<bool, rational> low;
    std::pair<bool, rational> high;
    try {
        low = timing(ef, window->child(0));
        high = timing(ef, window->child(1));
    } catch (const InternalError&) {
        return false;
    }
    if (low.first == high.first) return low.second == high.second;
    if (fixed == nullptr) return false;
    const rational duration = numeric_value(ef, fixed);
    auto from_start = [&](const std::pair<bool, rational>& t) { return t.first ? t.second : duration - t.second; };
    return from_start(low) == from_start(high);
}

// The number `value`, an integer constant when it is whole.
Node* number(ExpressionFactory& ef, const rational& value) {
    if (value.denominator() == integer(1)) return ef.make_integer_constant(value.numerator());
    return ef.make_rational_constant(value);
}

// The durations at which every window of an action holds an instant: the
// tightest bound from below and from above that its windows put.
struct WindowDurations {
    std::optional<Bound<rational>> at_least, at_most;

    void add(const WindowNeed& need) {
        const Bound<rational>& b = need.bound;
        auto tighter = [&](const std::optional<Bound<rational>>& old, bool above) {
            if (!old) return true;
            if (b.value == old->value) return b.strict && !old->strict;
            return above ? b.value > old->value : b.value < old->value;
        };
        if (need.kind == WindowNeed::AtLeast && tighter(at_least, true)) at_least = b;
        if (need.kind == WindowNeed::AtMost && tighter(at_most, false)) at_most = b;
    }

    // The durations that `limits` and the windows allow at which some window
    // holds one instant: the least the windows allow, when a window that
    // keeps its lower end puts it, and the greatest likewise. At most two,
    // ascending. Duration 0, at which the action's start and end are one
    // instant, is left out: a window over the whole run (`[all] contains
    // p`) would split every action that may take it.
    std::vector<rational> one_instant_durations(const DurationLimits& limits) const {
        std::vector<rational> out;
        for (const auto* bound : {&at_least, &at_most}) {
            if (!*bound || (*bound)->strict || (*bound)->value <= rational(0) || !allows(limits, (*bound)->value))
                continue;
            if (out.empty() || out[0] != (*bound)->value) out.push_back((*bound)->value);
        }
        return out;
    }

    // The one duration that `limits` and the windows allow; none when they
    // allow several.
    std::optional<rational> only_duration(const DurationLimits& limits) const {
        Bound<rational> lower = limits.lower;
        if (at_least && (at_least->value > lower.value || (at_least->value == lower.value && at_least->strict)))
            lower = *at_least;
        std::optional<Bound<rational>> upper;
        if (limits.upper.value != rational(-1) && !limits.below_zero) upper = limits.upper;
        if (at_most && (!upper || at_most->value < upper->value || (at_most->value == upper->value && at_most->strict)))
            upper = at_most;
        if (!upper || lower.strict || upper->strict || lower.value != upper->value) return std::nullopt;
        return lower.value;
    }

    // Leaves `durations` out: a bound at one of them becomes strict.
    void exclude(const std::vector<rational>& durations) {
        for (const rational& d : durations) {
            if (at_least && at_least->value == d) at_least->strict = true;
            if (at_most && at_most->value == d) at_most->strict = true;
        }
    }

    // The constraints that keep the windows holding an instant where the
    // limits of the action's constraints (none: unknown) do not already.
    std::vector<Node*> constraints(ExpressionFactory& ef, const std::optional<DurationLimits>& limits) const {
        std::vector<Node*> out;
        Node* d = ef.make_duration_anchor();
        if (at_least) {
            const Bound<rational> lower = limits ? limits->lower : Bound<rational>{rational(0), false};
            const Bound<rational>& b = *at_least;
            if (lower.value < b.value || (lower.value == b.value && b.strict && !lower.strict))
                out.push_back(b.strict ? ef.make_gt(d, number(ef, b.value)) : ef.make_ge(d, number(ef, b.value)));
        }
        if (at_most) {
            const bool bounded = limits && limits->upper.value != rational(-1) && !limits->below_zero;
            const Bound<rational>& b = *at_most;
            if (!bounded || limits->upper.value > b.value ||
                (limits->upper.value == b.value && b.strict && !limits->upper.strict))
                out.push_back(b.strict ? ef.make_lt(d, number(ef, b.value)) : ef.make_le(d, number(ef, b.value)));
        }
        return out;
    }

private:
    // Whether `d` meets the windows' bounds and `limits`.
    bool allows(const DurationLimits& limits, const rational& d) const {
        auto above = [&](const Bound<rational>& b) { return d > b.value || (d == b.value && !b.strict); };
        auto below = [&](const Bound<rational>& b) { return d < b.value || (d == b.value && !b.strict); };
        if (limits.below_zero || !above(limits.lower)) return false;
        if (limits.upper.value != rational(-1) && !below(limits.upper)) return false;
        return (!at_least || above(*at_least)) && (!at_most || below(*at_most));
    }
};

// Whether a window of one instant holds it: unless it leaves its start out.
bool holds_its_instant(ExpressionFactory& ef, Node* window) {
    return window->arity < 2 || ef.is_closed_interval(window) || ef.is_right_open_interval(window);
}

// The time of a window of one instant as the action's statement: its end
// timed from the start when it has one (`start + 1` of `[end - 1, start +
// 1]`), which stays in every window of a longer or shorter run that keeps
// that end.
Node* instant_of(ExpressionFactory& ef, Node* window) {
    for (std::size_t i = 0; i < window->arity; ++i) {
        try {
            if (timing(ef, window->child(i)).first) return window->child(i);
        } catch (const InternalError&) {
        }
    }
    return window->child(0);
}

// `constraint`, a duration constraint (`duration <= k`, `duration :=
// dist(x)`, conjunctions of them), as the condition that `duration` meets
// it: the duration replaced by `duration`, an assignment read as an
// equality.
Node* met_by(Environment& env, Node* constraint, Node* duration) {
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSubstituter substitute(env, {{ef.make_duration_anchor(), duration}}, {}, false);
    std::vector<Node*> conjuncts;
    std::vector<Node*> todo{constraint};
    while (!todo.empty()) {
        Node* c = todo.back();
        todo.pop_back();
        if (ef.is_and(c)) {
            for (std::size_t i = c->arity; i-- > 0;) todo.push_back(c->child(i));
            continue;
        }
        if (ef.is_assign(c)) c = ef.make_equals(c->child(0), c->child(1));
        conjuncts.push_back(substitute(c));
    }
    return conjuncts.size() == 1 ? conjuncts[0] : ef.make_and(conjuncts);
}

// The bounds of an uncertain duration's interval that are numbers, with
// whether the interval leaves them out.
struct UncertainLimits {
    std::optional<rational> lower, upper;
    bool lower_open = false, upper_open = false;

    UncertainLimits(ExpressionFactory& ef, ExpressionSimplifier& simplify, Node* interval) {
        lower = numeric_constant(ef, simplify(interval->child(0)));
        upper = numeric_constant(ef, simplify(interval->child(interval->arity - 1)));
        lower_open = ef.is_open_interval(interval) || ef.is_left_open_interval(interval);
        upper_open = ef.is_open_interval(interval) || ef.is_right_open_interval(interval);
    }

    // As the limits of a duration: a bound that is no number bounds
    // nothing.
    DurationLimits limits() const {
        DurationLimits out;
        if (lower) out.lower = {*lower, lower_open};
        if (upper && *upper < rational(0)) out.below_zero = true;
        else if (upper) out.upper = {*upper, upper_open};
        return out;
    }
};

}  // namespace

ContainsCompiler::ContainsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem,
                         {.map_back_action = "Not implemented yet!", .map_forward_action = "Not implemented yet!"}) {}

ContainsCompiler::~ContainsCompiler() = default;

void ContainsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    auto boolean = mf.make_boolean_type();

    auto is_contains_statement = [&](Node* s) { return ef.is_temporal_expression(s) && ef.is_contains(s->child(0)); };

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<Node*> expressions;
    std::unordered_map<Node*, Node*> active, goal;
    std::vector<Node*> statements;

    // The fluents and the action of one statement share a number, the first
    // from the last one's that leaves all three names free: the input's
    // names and the names made before are all avoided.
    FreshNames names(&problem);
    unsigned long next_number = 0;
    auto fresh_number = [&] {
        for (;; ++next_number) {
            const std::string n = std::to_string(next_number);
            if (names.is_taken("__contains_active_" + n) || names.is_taken("__contains_goal_" + n) ||
                names.is_taken("__contains_action_" + n))
                continue;
            for (const char* kind : {"__contains_active_", "__contains_goal_", "__contains_action_"})
                names.take(kind + n);
            ++next_number;
            return n;
        }
    };
    auto fresh_fluent = [&](const std::string& name) {
        auto fluent = mf.make_fluent(name, boolean, {}, {});
        fluents.push_back(fluent);
        Node* reference = ef.make_fluent_reference(fluent, {});
        contains_fluents.insert(reference);
        return reference;
    };
    // A part of a window (the duration operand) is read by no planner.
    auto refuse_duration = [&](Node* s) {
        Node* contains = s->child(0);
        if (contains->arity > 1 && contains->child(1) != nullptr)
            throw InternalError("Unsupported contains with duration: ") << print_expression(s);
    };
    // The labels that bound another statement's interval, and the
    // statements of the label orderings: their satisfaction is read.
    std::unordered_set<std::string> bounding_labels;
    InterruptionPoll poll;
    for (Node* s : problem.expressions) {
        poll();
        if (!ef.is_temporal_expression(s) || ef.is_contains(s->child(0)) || s->child(0)->arity != 2) continue;
        for (Node* bound : *s->child(0))
            if (ef.is_label_reference(bound)) bounding_labels.insert(ef.get_name_from_label_reference(bound));
    }
    std::unordered_set<Node*> ordered;
    for (const auto& [first, second] : problem.label_orderings) {
        ordered.insert(first);
        ordered.insert(second);
    }
    // A window of one instant holds only the state before that instant's
    // effects, as `validate` reads it: it becomes the condition at that
    // instant. It needs an achieved fluent only when its satisfaction is
    // read, and never an open-window fluent nor an auxiliary action.
    std::unordered_map<Node*, std::string> number_of;
    for (Node* s : problem.expressions) {
        poll();
        if (!is_contains_statement(s)) continue;
        refuse_duration(s);
        statements.push_back(s);
        const bool instant = is_one_instant(ef, s->child(0)->child(0), true);
        if (instant && ordered.count(s) == 0 && bounding_labels.count(ef.get_label_from_contains(s->child(0))) == 0)
            continue;
        const std::string n = fresh_number();
        number_of[s] = n;
        if (!instant) active[s] = fresh_fluent("__contains_active_" + n);
        goal[s] = fresh_fluent("__contains_goal_" + n);
    }

    // The achieved fluent of a statement named by a label ordering.
    auto goal_of_ordered = [&](Node* statement) {
        auto it = goal.find(statement);
        if (it == goal.end())
            throw InternalError("A label ordering names a statement that is not a contains statement: ")
                << print_expression(statement);
        return it->second;
    };
    for (const auto& [first, second] : problem.label_orderings) {
        goal_of_ordered(first);
        goal_of_ordered(second);
    }

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    auto at = [&](Node* time, Node* body) { return ef.make_temporal_expression(ef.make_point_interval(time), body); };

    // The achieved fluents of the statements ordered before `s`.
    auto ordered_before = [&](Node* s) {
        std::vector<Node*> out;
        for (const auto& [first, second] : problem.label_orderings) {
            if (second == s) out.push_back(goal_of_ordered(first));
        }
        return out;
    };
    std::map<std::string, Node*> label_goal;
    for (Node* s : statements) {
        poll();
        Node* contains = s->child(0);
        Node* interval = contains->child(0);
        Node* lower = interval->child(0);
        Node* upper = interval->arity > 1 ? interval->child(1) : lower;
        auto achieved = goal.find(s);
        if (achieved != goal.end()) label_goal[ef.get_label_from_contains(contains)] = achieved->second;

        if (active.count(s) == 0) {
            // One instant: the condition there, with the statements ordered
            // before it met by then; one that leaves its instant out is never
            // met. The achieved fluent, when read, turns true at the instant
            // (it stays false when that is the plan's end, after which
            // nothing happens).
            const bool holds = holds_its_instant(ef, interval);
            std::vector<Node*> condition{s->child(1)};
            for (Node* before : ordered_before(s)) condition.push_back(before);
            expressions.push_back(
                at(lower, holds ? (condition.size() == 1 ? condition[0] : ef.make_and(condition)) : false_node));
            if (achieved == goal.end()) continue;
            const bool at_start = ef.is_start_anchor(lower) || ef.is_zero(lower);
            expressions.push_back(at(start, ef.make_assign(achieved->second, holds && at_start ? true_node : false_node)));
            if (holds && !at_start && !ef.is_end_anchor(lower))
                expressions.push_back(at(lower, ef.make_assign(achieved->second, true_node)));
            continue;
        }

        expressions.push_back(at(lower, ef.make_assign(active[s], true_node)));
        // A window open to the plan's end needs no closing: every step starts
        // before the end. The planners and the validator read no effect of
        // the problem at its end.
        if (!ef.is_end_anchor(upper)) expressions.push_back(at(upper, ef.make_assign(active[s], false_node)));
        if (!ef.is_start_anchor(lower) && !ef.is_zero(lower))
            expressions.push_back(at(start, ef.make_assign(active[s], false_node)));
        expressions.push_back(at(start, ef.make_assign(goal[s], false_node)));
        expressions.push_back(at(end, goal[s]));

        std::vector<Node*> condition{active[s], ef.make_not(goal[s]), s->child(1)};
        for (Node* before : ordered_before(s)) condition.push_back(before);
        std::vector<Node*> action_expressions{at(start, ef.make_and(condition)),
                                              at(start, ef.make_assign(goal[s], true_node)),
                                              ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1))};
        auto action = mf.make_action("__contains_action_" + number_of.at(s), {}, false, {}, action_expressions, {});
        contains_actions.insert(action);
        actions.push_back(action);
    }

    auto goal_of_label = [&](Node* reference) {
        const std::string& name = ef.get_name_from_label_reference(reference);
        auto it = label_goal.find(name);
        if (it == label_goal.end()) throw InternalError("Found a label that names no contains statement: ") << name;
        return it->second;
    };
    for (Node* s : problem.expressions) {
        poll();
        if (is_contains_statement(s)) continue;
        if (ef.is_temporal_expression(s) && !ef.is_point_interval(s->child(0)) && s->child(0)->arity == 2) {
            Node* lower = s->child(0)->child(0);
            Node* upper = s->child(0)->child(1);
            std::vector<Node*> disjuncts;
            if (ef.is_label_reference(lower)) {
                disjuncts.push_back(ef.make_not(goal_of_label(lower)));
                lower = start;
            }
            if (ef.is_label_reference(upper)) {
                disjuncts.push_back(goal_of_label(upper));
                upper = end;
            }
            if (!disjuncts.empty()) {
                disjuncts.push_back(s->child(1));
                s = ef.make_temporal_expression(ef.make_closed_interval(lower, upper), ef.make_or(disjuncts));
            }
        }
        expressions.push_back(s);
    }

    // Contains conditions of actions. Each gets an open-window fluent and an
    // achieved fluent over the action's parameters, and an auxiliary action
    // over the same parameters. The action, rebuilt without the condition,
    // opens the window at its lower end, where the achieved fluent takes the
    // condition's value when the window holds that instant (the state before
    // its effects) and false otherwise, and closes it at its upper end, where
    // the achieved fluent must hold, or, when the window holds that instant,
    // the condition (so the end reads what the condition reads, and steps
    // that write it keep apart from it). The auxiliary action may start while the
    // window is open: it checks the condition, in the state the happenings
    // before it left, and sets the achieved fluent.
    std::shared_ptr<MinimizeActionCost> cost_metric;
    for (const auto& m : problem.metrics) {
        if (!cost_metric && m->kind == MINIMIZE_ACTION_COST) cost_metric = std::static_pointer_cast<MinimizeActionCost>(m);
    }
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> rebuilt_costs;
    DomainCache domains;
    ExpressionSimplifier simplify(env);
    CheckContainsWalker reads_in_assign(env, ExpressionKind::InAssign);
    CheckContainsWalker reads_fluent(env, ExpressionKind::FluentReference);
    // A window from start + a to end - b that keeps its lower end holds one
    // instant at the duration a + b, the least it allows (from end - b to
    // start + a, the greatest): there its ends are one time, at which the
    // action could not both open and close it. At such a duration the window
    // is the condition at its instant. When the action may run for that
    // duration and for others, a variant of the action runs for it (named
    // like the action and numbered, as the partial order compiler names its
    // variants), and the action keeps to the others.
    unsigned long variant_counter = 0;
    for (const auto& entry : problem.actions) {
        poll();
        // A named variable, not a structured binding: the lambdas below capture it.
        const std::shared_ptr<ActionImpl>& a = entry.second;
        bool has_contains = false;
        bool uncertain = false;
        for (Node* e : a->expressions) {
            has_contains = has_contains || is_contains_statement(e);
            Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
            uncertain = uncertain || (ef.is_in_assign(body) && ef.is_duration_anchor(body->child(0)));
        }
        if (!has_contains) {
            actions.push_back(a);
            continue;
        }
        for (Node* e : a->expressions) {
            if (is_contains_statement(e) && e->child(0)->arity > 1 && e->child(0)->child(1) != nullptr)
                throw InternalError("Unsupported contains with duration: ")
                    << print_expression(e) << " (in action " << a->name() << ")";
        }
        const std::vector<Node*> constraints = duration_constraints(env, *a);
        Node* fixed = constraints.empty() ? nullptr : fixed_duration(env, constraints);
        std::optional<DurationLimits> limits =
            constraints.empty() ? std::optional<DurationLimits>(DurationLimits{}) : constant_duration_limits(env, constraints);
        // What the windows need of the duration.
        WindowDurations window_durations;
        for (Node* e : a->expressions) {
            if (!is_contains_statement(e) || is_one_instant_in_action(ef, e->child(0)->child(0), fixed)) continue;
            if (auto need = window_need(ef, simplify, e->child(0)->child(0))) window_durations.add(*need);
        }
        // The durations at which a window holds one instant, of those the
        // windows allow: of those the constraints allow too when they are
        // numbers; all of them when a constraint reads a parameter or the
        // state, which decides for each step.
        std::vector<rational> instants = window_durations.one_instant_durations(limits ? *limits : DurationLimits{});
        if (uncertain) {
            // The environment picks the duration in the interval, and every
            // duration must work. A window that holds one instant at an end
            // of the interval (`[start + 1, end - 1] contains p` at 2 for
            // `duration :in [2, 3]`) needs the condition at that instant,
            // which lies in its window at every other duration: it is the
            // condition there throughout. One that holds an instant at part
            // of the interval only is left to the uncertainty compiler.
            const UncertainLimits interval(ef, simplify, uncertainty::uncertain_interval(ef, reads_in_assign, *a));
            std::vector<rational> at_ends;
            for (const rational& d : instants) {
                const bool from_below = window_durations.at_least && window_durations.at_least->value == d;
                const bool from_above = window_durations.at_most && window_durations.at_most->value == d;
                const bool known = (!from_below || interval.lower) && (!from_above || interval.upper);
                if (!known) {
                    Node* statement = nullptr;
                    for (Node* e : a->expressions) {
                        if (statement != nullptr || !is_contains_statement(e)) continue;
                        auto need = window_need(ef, simplify, e->child(0)->child(0));
                        if (need && !need->bound.strict && need->bound.value == d &&
                            (need->kind == WindowNeed::AtLeast || need->kind == WindowNeed::AtMost))
                            statement = e;
                    }
                    throw InternalError("The contains compiler cannot compile action ")
                        << a->name() << ": the window of " << print_expression(statement)
                        << " holds one instant at duration " << d
                        << ", which its uncertain duration may take; compile the uncertainty away first (the "
                           "temporal-uncertainty-compiler transformer)";
                }
                if ((from_below && d == *interval.lower && !interval.lower_open) ||
                    (from_above && d == *interval.upper && !interval.upper_open))
                    at_ends.push_back(d);
            }
            instants = at_ends;
            limits = interval.limits();
        }

        // The action, or a variant of it, rebuilt under `name`: its windows of
        // one instant at the duration `at_duration` (null: whatever it is)
        // become conditions; a variant leaves its duration constraints to
        // `duration_statements`, which every rebuilt action ends with.
        auto rebuild = [&](const std::string& name, const std::vector<Node*>& at_durations, bool variant,
                           const std::vector<Node*>& duration_statements) {
            auto one_instant = [&](Node* window) {
                if (is_one_instant_in_action(ef, window, nullptr)) return true;
                return std::any_of(at_durations.begin(), at_durations.end(),
                                   [&](Node* d) { return is_one_instant_in_action(ef, window, d); });
            };
            auto [parameters, map] = fresh_parameters(ef, a->parameters());
            ExpressionSubstituter to_action(env, map, {}, false);
            auto references = [&](const std::vector<std::shared_ptr<ParameterImpl>>& ps) {
                std::vector<Node*> out;
                for (const auto& p : ps) out.push_back(ef.make_parameter_reference(p));
                return out;
            };
            const auto values = listable_types(a->parameters());
            std::vector<Node*> kept;
            for (Node* e : a->expressions) {
                if (!is_contains_statement(e)) {
                    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
                    if (!variant || std::find(constraints.begin(), constraints.end(), body) == constraints.end())
                        kept.push_back(to_action(e));
                    continue;
                }
                Node* window = e->child(0)->child(0);
                // A window of one instant holds only the state before that
                // instant's effects: the condition is read there, as one at that
                // time; one that leaves its instant out holds none.
                if (one_instant(window)) {
                    Node* condition = holds_its_instant(ef, window) ? to_action(e->child(1)) : false_node;
                    kept.push_back(at(to_action(instant_of(ef, window)), condition));
                    continue;
                }
                // A window holds an instant at some durations only: the action
                // keeps to those (duration_statements); one that holds none is
                // never met.
                if (auto need = window_need(ef, simplify, window); need && need->kind == WindowNeed::None) {
                    kept.push_back(at(to_action(window->child(0)), false_node));
                    continue;
                }
                const std::string n = fresh_number();
                auto window_fluent = [&](const std::string& fluent_name) {
                    auto fluent = mf.make_fluent(fluent_name, boolean, {}, copy_parameters(a->parameters()));
                    fluents.push_back(fluent);
                    contains_fluents.insert(ef.make_fluent_reference(fluent, {}));
                    if (values) {
                        auto start_false = [&](const std::vector<Node*>& v) {
                            expressions.push_back(
                                at(start, ef.make_assign(ef.make_fluent_reference(fluent, v), false_node)));
                        };
                        for_each_value_tuple(env, problem.instance_map, domains, *values, start_false);
                    }
                    return fluent;
                };
                auto open = window_fluent("__contains_active_" + n);
                auto achieved = window_fluent("__contains_goal_" + n);
                Node* open_here = ef.make_fluent_reference(open, references(parameters));
                Node* achieved_here = ef.make_fluent_reference(achieved, references(parameters));
                Node* lower = to_action(window->child(0));
                Node* upper = to_action(window->child(1));
                const bool holds_lower = ef.is_closed_interval(window) || ef.is_right_open_interval(window);
                kept.push_back(at(lower, ef.make_assign(open_here, true_node)));
                kept.push_back(
                    at(lower, ef.make_assign(achieved_here, holds_lower ? to_action(e->child(1)) : false_node)));
                kept.push_back(at(upper, ef.make_assign(open_here, false_node)));
                // A window that keeps its upper end holds the state before
                // that instant's effects, and reads the condition there: met
                // there, or met before.
                const bool holds_upper = ef.is_closed_interval(window) || ef.is_left_open_interval(window);
                kept.push_back(at(upper, holds_upper ? ef.make_or(std::vector<Node*>{achieved_here, to_action(e->child(1))})
                                                     : achieved_here));

                auto [aux_parameters, aux_map] = fresh_parameters(ef, a->parameters());
                ExpressionSubstituter to_aux(env, aux_map, {}, false);
                const auto aux_arguments = references(aux_parameters);
                Node* open_there = ef.make_fluent_reference(open, aux_arguments);
                Node* achieved_there = ef.make_fluent_reference(achieved, aux_arguments);
                Node* may_meet =
                    ef.make_and(std::vector<Node*>{open_there, ef.make_not(achieved_there), to_aux(e->child(1))});
                std::vector<Node*> aux_expressions{
                    at(start, may_meet),
                    at(start, ef.make_assign(achieved_there, true_node)),
                    ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1))};
                auto aux = mf.make_action("__contains_action_" + n, {}, false, aux_parameters, aux_expressions, {});
                contains_actions.insert(aux);
                actions.push_back(aux);
            }
            for (Node* c : duration_statements) kept.push_back(to_action(c));
            auto made = mf.make_action(name, a->path(), a->is_process(), parameters, kept, a->simulated_effects());
            rebuilt_actions[made] = a;
            actions.push_back(made);
            if (cost_metric) {
                if (auto cost = cost_metric->costs.find(a); cost != cost_metric->costs.end())
                    rebuilt_costs[made] = to_action(cost->second);
            }
        };

        Node* duration = ef.make_duration_anchor();
        std::vector<Node*> instant_nodes;
        for (const rational& d : instants) instant_nodes.push_back(number(ef, d));
        if (uncertain) {
            // No variant: the environment, not the plan, picks the duration.
            rebuild(a->name(), instant_nodes, false, window_durations.constraints(ef, limits));
            continue;
        }
        if (limits && instants.size() == 1 && window_durations.only_duration(*limits) == instants[0]) {
            // The action runs for that duration only.
            rebuild(a->name(), instant_nodes, false, window_durations.constraints(ef, limits));
            continue;
        }
        // A variant for each such duration d runs for d where the action's
        // constraints allow d: `duration := d` and, for a constraint that
        // reads a parameter or the state, the condition at its start that d
        // meets it (`[start] (dist(x) == 2)`, `[start] (2 <= k)`); a variant
        // that no step may take is left out.
        for (std::size_t k = 0; k < instants.size(); ++k) {
            std::vector<Node*> statements{ef.make_assign(duration, instant_nodes[k])};
            bool runs = true;
            if (!limits) {
                for (Node* c : constraints) {
                    Node* met = simplify(met_by(env, c, instant_nodes[k]));
                    if (ef.is_boolean_constant(met)) {
                        runs = runs && ef.get_boolean_constant(met);
                        continue;
                    }
                    statements.push_back(at(start, met));
                }
            }
            if (runs) rebuild(names.numbered(a->name(), variant_counter), {instant_nodes[k]}, true, statements);
        }
        window_durations.exclude(instants);
        // The action keeps to the other durations. A duration assigned a
        // value read from a parameter (`duration := dist(x)`) is kept as it
        // is, and the windows' bounds become conditions on that value at
        // the start (`[start] (dist(x) > 2)`), which leave out the ground
        // actions whose value they exclude.
        std::vector<Node*> kept_to = window_durations.constraints(ef, limits);
        Node* assigned = nullptr;
        for (Node* c : constraints) {
            if (assigned == nullptr && !limits && ef.is_assign(c) && ef.is_duration_anchor(c->child(0)) &&
                !reads_fluent(c->child(1)))
                assigned = c->child(1);
        }
        if (assigned != nullptr)
            for (Node*& c : kept_to) c = at(start, met_by(env, c, assigned));
        rebuild(a->name(), fixed != nullptr ? std::vector<Node*>{fixed} : std::vector<Node*>{}, false, kept_to);
    }

    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);
    std::vector<std::pair<Node*, Node*>> label_orderings;
    for (const auto& [first, second] : problem.label_orderings)
        label_orderings.emplace_back(goal_of_ordered(first), goal_of_ordered(second));

    // The auxiliary actions cost nothing, and a rebuilt action costs what
    // the action it stands for costs.
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& m : problem.metrics) {
        if (m != cost_metric || (contains_actions.empty() && rebuilt_actions.empty())) {
            metrics.push_back(m);
            continue;
        }
        auto new_costs = rebuilt_costs;
        for (const auto& [action, cost] : cost_metric->costs) new_costs.emplace(action, cost);
        for (const auto& [made, action] : rebuilt_actions) new_costs.erase(action);
        for (const auto& aux : contains_actions) new_costs.emplace(aux, ef.make_integer_constant(0));
        add_action_cost_metric(metrics, new_costs);
    }

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              label_orderings, metrics);
}

Node* ContainsCompiler::filter_post_condition(Node* post_condition) const {
    ExpressionFactory& ef = input_problem->env().expression_factory;
    // The fluents of an action's contains condition have the action's
    // parameters: they are known by their reference without arguments.
    return drop_post_condition_fluents(ef, post_condition, [&](Node* reference) {
        return ef.is_fluent_reference(reference) &&
               contains_fluents.count(ef.make_fluent_reference(ef.get_fluent_from_reference(reference), {})) != 0;
    });
}

void ContainsCompiler::check_known(const std::shared_ptr<ActionImpl>& action) const {
    if (contains_actions.count(action) != 0 || rebuilt_actions.count(action) != 0) return;
    // Actions declared inside user types are taken over as they are, as the
    // top-level ones.
    if (!declares_action(*input_problem, action))
        throw InternalError("Found an action that is unknown to the contains compiler!");
}

std::shared_ptr<Plan> ContainsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            check_known(step.content.action);
            if (contains_actions.count(step.content.action) != 0) return StepOutcome::dropped();
            PlanStepContent image = step.content;
            if (auto rebuilt = rebuilt_actions.find(image.action); rebuilt != rebuilt_actions.end())
                image.action = rebuilt->second;
            image.post_condition = filter_post_condition(image.post_condition);
            return StepOutcome::image(std::move(image), step.duration);
        },
        "Unknown plan kind to be converted by the transformer");
}

}  // namespace ruvel::model
