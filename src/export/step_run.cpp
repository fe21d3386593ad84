/*
 * Judges one step of a plan on its own and words the failure when its action cannot run.
 * StepRunCheck::failure asks uncertain_bounds first: with an interval, the action's run is tested
 * over the whole range of durations; without one, the stated duration is tested against the
 * duration constraints and then the run at that duration. Runs of actions without parameters are
 * kept by the action's address, so those actions must outlive the check.
 */
#include "export/step_run.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "export/dur_simplifier.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel {

namespace {

// The interval of the action's duration in-assignment when its bounds
// differ, else null.
Node* uncertain_interval(const model::ExpressionFactory& ef, const model::ActionImpl& action) {
    if (!action.is_temporally_uncertain(true)) return nullptr;
    for (Node* e : action.expressions) {
        // The in-assignment may stand bare or as the second operand of a temporal expression. A
        // temporal expression around anything else is dropped by the test below, and the first
        // match wins.
        Node* in_assign = ef.is_in_assign(e) ? e : ef.is_temporal_expression(e) ? e->child(1) : nullptr;
        if (in_assign != nullptr && ef.is_in_assign(in_assign)) return in_assign->child(1);
    }
    return nullptr;
}

// The constants the action's duration is set to (duration := c, or
// duration == c), each once, in the order of the statements.
std::vector<rational> fixed_durations(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    std::vector<rational> values;
    for (Node* e : action.expressions) {
        if (!ef.is_assign(e) && !ef.is_equals(e)) continue;
        // The duration may stand on either side: both duration == 3 and 3 == duration give 3. A
        // statement with a bare duration on neither side, such as duration + 1 == 4, is skipped.
        Node* value = ef.is_duration_anchor(e->child(0))   ? e->child(1)
                      : ef.is_duration_anchor(e->child(1)) ? e->child(0)
                                                           : nullptr;
        if (value == nullptr) continue;
        // A value that does not reduce to a number is left out. The statements duration := 2,
        // duration == 2 and duration == 3 give 2, 3.
        auto c = model::numeric_constant(ef, simplify(value));
        if (c && std::find(values.begin(), values.end(), *c) == values.end()) values.push_back(*std::move(c));
    }
    return values;
}

// Whether the step's duration breaks a duration constraint of its action
// that reads no fluent, as the step's simulation reads it (within
// `tolerance`): a constraint on numbers, or on constants and the step's
// arguments.
bool breaks_constant_duration_constraints(Environment& env, const TimeTriggeredStep& step, const rational& start,
                                          const rational& tolerance) {
    model::ExpressionFactory& ef = env.expression_factory;
    const model::ActionImpl& action = *step.action();
    std::unordered_map<Node*, Node*> at{{ef.make_start_anchor(), ef.make_rational_constant(start)},
                                        {ef.make_duration_anchor(), ef.make_rational_constant(step.duration())},
                                        {ef.make_end_anchor(), ef.make_rational_constant(start + step.duration())}};
    // Stopping at the shorter list keeps a step with the wrong number of arguments from reading
    // past either one.
    for (std::size_t i = 0; i < action.parameters().size() && i < step.parameters().size(); ++i)
        at[ef.make_parameter_reference(action.parameters()[i])] = step.parameters()[i];
    DurSimplifier at_step(env, at, tolerance);
    model::CheckContainsWalker reads_duration(env, model::ExpressionKind::Duration);
    for (Node* e : action.expressions) {
        if (ef.is_temporal_expression(e) || ef.is_in_assign(e) || !reads_duration(e)) continue;
        // An assignment, increase or decrease of anything but the duration, such as x := duration,
        // is an effect that merely reads it and constrains nothing.
        const bool writes = (ef.is_assign(e) || ef.is_increase(e) || ef.is_decrease(e)) &&
                            !ef.is_duration_anchor(e->child(0));
        if (writes) continue;
        Node* holds = at_step(e);
        // Only a constant false counts. A constraint still holding a fluent does not reduce to a
        // constant, so it is passed over here and left to the simulation.
        if (ef.is_boolean_constant(holds) && !ef.get_boolean_constant(holds)) return true;
    }
    return false;
}

}  // namespace

std::string step_text(const TimeTriggeredStep& step, const rational& start) {
    std::ostringstream out;
    // StepRunCheck::failure overwrites the first letter with a capital, so the text has to keep
    // starting with this word.
    out << "step ";
    if (step.instance()) out << step.instance()->name() << ".";
    out << step.action()->name() << "(";
    const auto& arguments = step.parameters();
    for (std::size_t i = 0; i < arguments.size(); ++i) out << (i == 0 ? "" : ", ") << print_expression(arguments[i]);
    out << ") at time " << start;
    return out.str();
}

// Words the failure without testing the step: check_validity prepares this text before the
// simulation tells whether a constraint breaks, so it must also work for a duration that fits.
std::string duration_failure(Environment& env, const TimeTriggeredStep& step, const rational& start) {
    std::ostringstream out;
    out << "The duration " << step.duration() << " of " << step_text(step, start);
    const std::vector<rational> fixed = fixed_durations(env, *step.action());
    if (fixed.size() > 1) {
        // No duration is every one of them: the planners leave such an action out.
        out << " does not meet its duration constraints: they set the duration to " << fixed[0];
        // The last value is joined by "and", the ones before it by commas: 1, 2 and 3.
        for (std::size_t i = 1; i < fixed.size(); ++i) out << (i + 1 < fixed.size() ? ", " : " and ") << fixed[i];
        out << ", so action " << step.action()->name() << " never runs!";
    } else if (fixed.size() == 1 && step.duration() != fixed[0]) {
        out << " is not the action's duration " << fixed[0] << "!";
    } else {
        out << " does not meet its duration constraints!";
    }
    return out.str();
}

StepRunCheck::StepRunCheck(Environment& env, rational slack, const model::ProblemInstanceImpl* problem)
    : env_(env), slack_(std::move(slack)), problem_(problem) {}

// Defined here because the header only declares ActionRun, and destroying the unique_ptrs in runs_
// needs the complete type.
StepRunCheck::~StepRunCheck() = default;

std::optional<UncertainBounds> uncertain_bounds(Environment& env, const TimeTriggeredStep& step,
                                                const model::ProblemInstanceImpl* problem) {
    model::ExpressionFactory& ef = env.expression_factory;
    const model::ActionImpl& action = *step.action();
    Node* interval = uncertain_interval(ef, action);
    if (interval == nullptr) return std::nullopt;
    std::unordered_map<Node*, Node*> arguments;
    for (std::size_t i = 0; i < action.parameters().size() && i < step.parameters().size(); ++i)
        arguments[ef.make_parameter_reference(action.parameters()[i])] = step.parameters()[i];
    model::ExpressionSubstituter bind(env, arguments, {}, false);
    // The bounds may name the action's parameters, so the step's arguments go in first: [n, n + 2]
    // with 3 for n is read as [3, 3 + 2]. The bound low end serves both low and shortest.
    Node* low = bind(interval->child(0));
    return UncertainBounds{model::uncertain_bound_value(env, low, problem),
                           model::uncertain_bound_value(env, bind(interval->child(1)), problem),
                           model::shortest_uncertain_duration(env, low, problem)};
}

std::string StepRunCheck::failure(const TimeTriggeredStep& step, const rational& start) {
    const model::ActionImpl& action = *step.action();
    std::string reason;
    if (auto bounds = uncertain_bounds(env_, step, problem_)) {
        const auto& [low, high, shortest] = *bounds;
        // Refuses an interval that holds no duration of zero or more: [3, 2] is reversed and [-2,
        // -1] lies below zero, while [-1, 2] goes on.
        if (low && high && (*high < *low || *high < rational(0))) return duration_failure(env_, step, start);
        const rational longest = high ? *high : step.duration();
        model::ActionRun run(env_, action, step.parameters(), problem_);
        reason = run.obstacle_throughout({shortest, false}, {longest, false});
        bool outside = false;
        // Asked only when the first test found nothing, so that its reason is the one reported.
        if (reason.empty()) reason = run.uncertain_obstacle(shortest, longest, outside);
    } else if (breaks_constant_duration_constraints(env_, step, start, slack_)) {
        // The step's duration is checked before what it does to the
        // statements: a step that states another duration than its action's
        // is refused for that.
        return duration_failure(env_, step, start);
    } else if (action.parameters().empty()) {
        auto& run = runs_[&action];
        // Without parameters the run does not depend on the step, so it is built once and serves
        // later steps of the action; the duration is passed at each call. With parameters it
        // depends on the arguments and is built anew below.
        if (!run) run = std::make_unique<model::ActionRun>(env_, action, std::vector<Node*>{}, problem_);
        reason = run->obstacle(step.duration(), slack_);
    } else {
        reason = model::ActionRun(env_, action, step.parameters(), problem_).obstacle(step.duration(), slack_);
    }
    if (reason.empty()) return reason;
    std::string text = step_text(step, start);
    text[0] = 'S';
    return text + " cannot run: " + reason + "!";
}

}  // namespace ruvel
