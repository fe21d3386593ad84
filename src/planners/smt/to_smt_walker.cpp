#include "planners/smt/to_smt_walker.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "compilers/missing_value.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "core/undefined_value.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "planners/common/compiler_steps.h"
#include "planners/smt/smt_planner.h"

namespace ruvel::smt {

namespace {

// A time as its anchor (true for the start) and a constant offset, as in
// start + c, end - c or a number c (start + c); none for another form.
std::optional<std::pair<bool, rational>> anchored(model::ExpressionFactory& ef, Node* time) {
    if (ef.is_start_anchor(time)) return std::make_pair(true, rational(0));
    if (ef.is_end_anchor(time)) return std::make_pair(false, rational(0));
    if (model::is_numeric_constant(ef, time)) return std::make_pair(true, model::numeric_value(ef, time));
    if (time->arity != 2 || !model::is_numeric_constant(ef, time->child(1))) return std::nullopt;
    const rational offset = model::numeric_value(ef, time->child(1));
    if (ef.is_plus(time) && ef.is_start_anchor(time->child(0))) return std::make_pair(true, offset);
    if (ef.is_minus(time) && ef.is_end_anchor(time->child(0))) return std::make_pair(false, offset);
    return std::nullopt;
}

// Whether an interval of an action holds an instant whatever its duration:
// both ends from one anchor in order, or [start, end]; one that leaves its
// start out (`lower_closed` false) needs its ends from one anchor strictly
// in order.
bool holds_an_instant(model::ExpressionFactory& ef, Node* interval, bool lower_closed) {
    auto low = anchored(ef, interval->child(0));
    auto high = anchored(ef, interval->child(1));
    if (!low || !high) return false;
    if (!lower_closed) {
        // Only a positive length holds an instant past the start.
        if (low->first != high->first) return false;
        return low->first ? low->second < high->second : low->second > high->second;
    }
    if (low->first == high->first) return low->first ? low->second <= high->second : low->second >= high->second;
    return low->first && low->second == rational(0) && high->second == rational(0);
}

}  // namespace

ToSmtWalker::ToSmtWalker(SmtPlanner& planner, std::shared_ptr<model::ActionImpl> action, std::size_t x,
                         std::size_t y, std::size_t z, std::size_t h, bool abstract)
    : model::ExpressionWalker<Node*>(planner.env()),
      planner_(planner),
      ef_(planner.env().expression_factory),
      free_vars_(planner.env()),
      smt_(planner.factory()),
      action_(std::move(action)),
      x_(x),
      y_(y),
      z_(z),
      h_(h),
      abstract_(abstract) {}

ToSmtWalker::~ToSmtWalker() {
    action_.reset();
    memo.clear();
}

Node* ToSmtWalker::operand(Node* n, std::size_t i) const {
    Node* result = memoized_value(n->child(i));
    if (result == nullptr) {
        throw InternalError("Found an expression that has no formula: ") << print_expression(n->child(i));
    }
    return result;
}

template <typename Make>
Node* ToSmtWalker::fold(Node* n, Make make, Node* empty) const {
    if (n->arity == 0) return empty;
    Node* result = operand(n, 0);
    for (std::size_t i = 1; i < n->arity; ++i) result = make(result, operand(n, i));
    return result;
}

Node* ToSmtWalker::at(Node* e, std::size_t x, std::size_t z) const { return at(e, x, z, h_, abstract_); }

Node* ToSmtWalker::at(Node* e, std::size_t x, std::size_t z, std::size_t h, bool abstract) const {
    return planner_.to_smt(action_, e, x, y_, z, h, abstract);
}

Node* ToSmtWalker::action_duration() const {
    if (!action_) throw InternalError("The duration of an action is used in a statement of the problem");
    return planner_.dur(action_, y_);
}

Node* ToSmtWalker::walk_and(Node* n) const {
    return fold(n, [this](Node* a, Node* b) { return smt_.make_and(a, b); }, smt_.make_boolean_constant(true));
}

Node* ToSmtWalker::walk_or(Node* n) const {
    return fold(n, [this](Node* a, Node* b) { return smt_.make_or(a, b); }, smt_.make_boolean_constant(false));
}

Node* ToSmtWalker::walk_times(Node* n) const {
    return fold(n, [this](Node* a, Node* b) { return smt_.make_times(a, b); }, smt_.make_rational_constant(1));
}

Node* ToSmtWalker::walk_plus(Node* n) const {
    return fold(n, [this](Node* a, Node* b) { return smt_.make_plus(a, b); }, smt_.make_rational_constant(0));
}

Node* ToSmtWalker::walk_not(Node* n) const { return smt_.make_not(operand(n, 0)); }
Node* ToSmtWalker::walk_imply(Node* n) const { return smt_.make_imply(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_equals(Node* n) const { return smt_.make_equals(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_iff(Node* n) const { return smt_.make_iff(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_lt(Node* n) const { return smt_.make_lt(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_le(Node* n) const { return smt_.make_le(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_gt(Node* n) const { return smt_.make_gt(operand(n, 0), operand(n, 1)); }
Node* ToSmtWalker::walk_ge(Node* n) const { return smt_.make_ge(operand(n, 0), operand(n, 1)); }
// Every number of the encoding is a real, and the solver divides only by
// numbers. A real quotient is exact: its divisor is a number, or a choice
// among the values it takes with the action's parameters. A quotient of
// integers truncates toward zero, which a real product cannot express: it is
// computed here when both operands are numbers (constants of the problem),
// and chosen among its values when it reads parameters of the action.
Node* ToSmtWalker::walk_div(Node* n) const {
    Node* a = operand(n, 0);
    Node* b = operand(n, 1);
    if (!planner_.env().type_checker(n)->is_integer()) {
        if (smt_.is_rational_constant(b)) return smt_.make_div(a, b);
        return divided_by_parameters(n, a);
    }
    if (!smt_.is_rational_constant(a) || !smt_.is_rational_constant(b)) return quotient_of_parameters(n);
    return smt_.make_rational_constant(
            rational(smt_.get_rational_constant(a).numerator() / smt_.get_rational_constant(b).numerator()));
}

const SmtPlanner::QuotientValues* SmtPlanner::parameter_values(Node* e, Untabled& why) {
    auto cached = quotient_values_.find(e);
    if (cached != quotient_values_.end()) return &cached->second;
    auto& ef = env_.expression_factory;
    why = Untabled::READS_MORE;
    if (!(*free_vars_)(e).empty()) return nullptr;
    // The parameters the expression reads, in the order first met.
    QuotientValues table;
    for_each_distinct_node(
        e,
        [&](Node* n) {
            if (ef.is_parameter_reference(n)) table.references.push_back(n);
            return NodeVisit::Descend;
        },
        ChildOrder::Reversed);
    std::vector<std::shared_ptr<model::ParameterImpl>> parameters;
    for (Node* r : table.references) parameters.push_back(ef.get_parameter_from_reference(r));
    auto types = model::listable_types(parameters);
    if (table.references.empty() || !types) return nullptr;
    std::uint64_t tuples = 1;
    for (const auto& type : *types) {
        const std::uint64_t size = model::domain_size(problem->instance_map, type);
        if (size > kMostQuotientValues || tuples * size > kMostQuotientValues) {
            why = Untabled::TOO_MANY;
            return nullptr;
        }
        tuples *= size;
    }
    // Each tuple of values gives the expression the value the library's
    // arithmetic computes, as for every other planner; one that divides by
    // zero gives none, and the action takes no step with it
    // (values_with_a_value).
    model::ExpressionSimplifier simplifier(env_);
    std::unordered_map<Node*, std::size_t> index;
    model::DomainCache domains;
    InterruptionPoll poll;
    bool numbers = true;
    model::for_each_value_tuple(env_, problem->instance_map, domains, *types, [&](const std::vector<Node*>& values) {
        poll();
        if (!numbers) return;
        std::unordered_map<Node*, Node*> substitutions;
        for (std::size_t k = 0; k < values.size(); ++k) substitutions.emplace(table.references[k], values[k]);
        model::ExpressionSubstituter substituter(env_, substitutions, {}, true);
        Node* value = nullptr;
        try {
            value = simplifier(substituter(e));
        } catch (const DivisionByZero&) {
            return;
        }
        // One that still reads the duration or a time has no value here.
        if (!model::is_numeric_constant(ef, value)) {
            numbers = false;
            return;
        }
        auto [at, added] = index.emplace(value, table.values.size());
        if (added) table.values.emplace_back(value, std::vector<std::vector<Node*>>{});
        table.values[at->second].second.push_back(values);
    });
    if (!numbers) return nullptr;
    return &quotient_values_.emplace(e, std::move(table)).first->second;
}

SmtSolverError SmtPlanner::quotient_refusal(const char* text, Node* quotient, const std::string& reason) const {
    SmtSolverError error(text);
    error << print_expression(quotient);
    if (translated_statement_ != nullptr && translated_statement_ != quotient)
        error << " in " << print_expression(translated_statement_);
    if (translated_action_) error << " (in action " << planning::caller_action_text(*this, translated_action_) << ")";
    error << reason;
    return error;
}

Node* SmtPlanner::values_with_a_value(const ActionPtr& a, std::size_t i) {
    auto found = steps_without_value_.find(a);
    if (found == steps_without_value_.end())
        found = steps_without_value_.emplace(a, model::steps_without_value(env_, *problem, a, kMostStepValues)).first;
    const model::StepsWithoutValue& steps = found->second;
    if (steps.too_many) {
        throw SmtSolverError("SMT planner cannot list the steps of the action ")
            << planning::caller_action_text(*this, a) << " that have no value: the parameters its quotients and "
            << "constants without a value read take more than " << kMostStepValues << " values together";
    }
    if (steps.missing.empty()) return nullptr;
    // The shorter list of the two.
    if (steps.valued.size() < steps.missing.size()) return parameters_hold(steps.references, steps.valued, i);
    return smt_.make_not(parameters_hold(steps.references, steps.missing, i));
}

Node* SmtPlanner::parameters_hold(const std::vector<Node*>& references, const std::vector<std::vector<Node*>>& tuples,
                                  std::size_t i) {
    auto& ef = env_.expression_factory;
    // A value of a parameter: an instance, a number or a truth value.
    auto smt_value = [&](Node* v) {
        if (ef.is_instance_reference(v)) return instance(ef.get_instance_from_reference(v));
        if (ef.is_boolean_constant(v)) return smt_.make_boolean_constant(ef.get_boolean_constant(v));
        return smt_.make_rational_constant(model::numeric_value(ef, v));
    };
    std::vector<Node*> options;
    for (const auto& values : tuples) {
        std::vector<Node*> same;
        for (std::size_t k = 0; k < values.size(); ++k) {
            auto p = ef.get_parameter_from_reference(references[k]);
            same.push_back(smt_.make_equals(parameter(p, i), smt_value(values[k])));
        }
        options.push_back(smt_.make_and(same));
    }
    return smt_.make_or(options);
}

void SmtPlanner::add_range_formula(Node* formula) {
    if (added_range_formulas_.insert(formula).second) type_constraints_.push_back(formula);
}

Node* ToSmtWalker::quotient_of_parameters(Node* n) const {
    SmtPlanner::Untabled why;
    const SmtPlanner::QuotientValues* table = planner_.parameter_values(n, why);
    if (table == nullptr) {
        throw planner_.quotient_refusal("SMT planner does not support the integer division: ", n,
                                        why == SmtPlanner::Untabled::TOO_MANY ? too_many_values() : "");
    }
    // The value of the tuple held; the last one where no other is held.
    if (table->values.empty()) return smt_.make_rational_constant(0);
    Node* result = (*this)(table->values.back().first);
    for (auto v = table->values.rbegin() + 1; v != table->values.rend(); ++v)
        result = smt_.make_ite(planner_.parameters_hold(table->references, v->second, y_), (*this)(v->first), result);
    return result;
}

Node* ToSmtWalker::divided_by_parameters(Node* n, Node* dividend) const {
    SmtPlanner::Untabled why;
    const SmtPlanner::QuotientValues* table = planner_.parameter_values(n->child(1), why);
    if (table == nullptr) {
        throw planner_.quotient_refusal(
                "Non-Linear division found! ", n,
                why == SmtPlanner::Untabled::TOO_MANY
                        ? too_many_values()
                        : ", whose divisor is neither a number nor read from the parameters of an action");
    }
    // The quotient by each value of the divisor. The values that make it 0
    // give no quotient: the action takes no step with them
    // (values_with_a_value).
    std::vector<std::pair<Node*, const std::vector<std::vector<Node*>>*>> quotients;
    for (const auto& [value, tuples] : table->values) {
        Node* divisor = (*this)(value);
        if (smt_.get_rational_constant(divisor) == rational(0)) continue;
        quotients.emplace_back(smt_.make_div(dividend, divisor), &tuples);
    }
    if (quotients.empty()) return smt_.make_rational_constant(0);
    Node* result = quotients.back().first;
    for (auto q = quotients.rbegin() + 1; q != quotients.rend(); ++q)
        result = smt_.make_ite(planner_.parameters_hold(table->references, *q->second, y_), q->first, result);
    return result;
}

std::string ToSmtWalker::too_many_values() {
    return ", whose parameters take more than " + std::to_string(SmtPlanner::kMostQuotientValues) +
           " values together";
}

Node* ToSmtWalker::walk_minus(Node* n) const { return smt_.make_minus(operand(n, 0), operand(n, 1)); }

Node* ToSmtWalker::walk_sqrt(Node*) const { throw InternalError("Sqrt operator is not supported"); }
Node* ToSmtWalker::walk_increase(Node*) const { throw InternalError("Increase operator is not supported"); }
Node* ToSmtWalker::walk_decrease(Node*) const { throw InternalError("Decrease operator is not supported"); }
Node* ToSmtWalker::walk_time(Node*) const { throw InternalError("#t is not supported"); }
Node* ToSmtWalker::walk_dot(Node*) const { throw InternalError("The model is assumed to be flat"); }
Node* ToSmtWalker::walk_unresolved_symbol(Node*) const { throw InternalError("The model is assumed to be resolved"); }
Node* ToSmtWalker::walk_label_reference(Node*) const { throw InternalError("Label is not supported"); }
Node* ToSmtWalker::walk_action_status_is(Node*) const { throw InternalError("Action status is not supported"); }
Node* ToSmtWalker::walk_in(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_subset(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_union(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_intersection(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_difference(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_set_constant(Node*) const { throw InternalError("Sets are not supported"); }
Node* ToSmtWalker::walk_forall(Node*) const { throw InternalError("Forall is not supported"); }

// Duration ranges, intervals and contains have no formula of their own; the
// temporal expression that holds them reads them.
Node* ToSmtWalker::walk_in_assign(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_interval(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_contains(Node*) const { return nullptr; }

Node* ToSmtWalker::walk_start(Node*) const {
    return action_ ? planner_.t(y_) : smt_.make_rational_constant(0);
}

Node* ToSmtWalker::walk_end(Node*) const {
    if (action_) return smt_.make_plus(planner_.t(y_), planner_.dur(action_, y_));
    return abstract_ ? planner_.t(h_) : planner_.t(h_ - 1);
}

Node* ToSmtWalker::walk_duration(Node*) const { return action_duration(); }
Node* ToSmtWalker::walk_true(Node*) const { return smt_.make_boolean_constant(true); }
Node* ToSmtWalker::walk_false(Node*) const { return smt_.make_boolean_constant(false); }

Node* ToSmtWalker::walk_rational_constant(Node* n) const {
    return smt_.make_rational_constant(ef_.get_rational_constant(n));
}

Node* ToSmtWalker::walk_integer_constant(Node* n) const {
    return smt_.make_rational_constant(rational(ef_.get_integer_constant(n)));
}

Node* ToSmtWalker::walk_parameter_reference(Node* n) const {
    return planner_.parameter(ef_.get_parameter_from_reference(n), y_);
}

Node* ToSmtWalker::walk_instance_reference(Node* n) const {
    return planner_.instance(ef_.get_instance_from_reference(n));
}

Node* ToSmtWalker::walk_fluent_reference(Node* n) const {
    auto f = ef_.get_fluent_from_reference(n);
    if (n->arity == 0 && f->arity() == 0) return planner_.fluent(f, x_);
    std::vector<Node*> arguments;
    arguments.reserve(n->arity);
    for (Node* argument : *n) arguments.push_back(at(argument, z_, z_));
    return planner_.fluent_encoding(f, arguments, x_, abstract_);
}

Node* ToSmtWalker::walk_constant_reference(Node* n) const {
    auto c = ef_.get_constant_from_reference(n);
    auto table = c->value();
    auto uninitialized = [n] {
        return InvalidParameterError("Found uninitialized constant in the model: ") << print_expression(n);
    };
    // An entry without a value is never read where the value depends on it:
    // the statement's reads forbid it (SmtPlanner::reads_values), so any
    // value stands for it here; 1, so that no divisor it stands in becomes
    // 0 in the encoding.
    auto no_entry = [&] {
        return c->type()->is_boolean() ? smt_.make_boolean_constant(false) : smt_.make_rational_constant(1);
    };
    if (!c->has_parameters()) {
        if (table && table->default_value() != nullptr) return (*this)(table->default_value());
        if (planner_.constant_gaps(c).empty()) throw uninitialized();
        return no_entry();
    }
    std::vector<Node*> arguments;
    arguments.reserve(n->arity);
    for (Node* argument : *n) arguments.push_back(at(argument, z_, z_));
    if (!table || !table->has_assignments()) {
        if (planner_.constant_gaps(c).empty()) throw uninitialized();
        return no_entry();
    }
    // Shorter tuples first, so that a longer tuple, tested further out, takes
    // priority over its prefixes; equal lengths in the order of the tuple's
    // node serial numbers.
    std::vector<std::pair<std::vector<Node*>, Node*>> entries(table->assignments().begin(),
                                                             table->assignments().end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](Node* p, Node* q) { return p->id < q->id; });
    });
    Node* result = nullptr;
    for (const auto& [tuple, value] : entries) {
        std::vector<Node*> conditions;
        for (std::size_t k = 0; k < tuple.size() && k < arguments.size(); ++k) {
            conditions.push_back(smt_.make_equals((*this)(tuple[k]), arguments[k]));
        }
        Node* v = (*this)(value);
        result = smt_.make_ite(smt_.make_and(conditions), v, result != nullptr ? result : v);
    }
    if (result == nullptr) throw uninitialized();
    RUVEL_LOG(DEBUG) << "FF Constant: " << print_expression(n) << " -> " << print_formula(result);
    return result;
}

Node* ToSmtWalker::walk_assign(Node* n) const {
    Node* target = n->child(0);
    Node* value = n->child(1);
    std::size_t before = x_ > 0 ? x_ - 1 : 0;
    Node* lhs = ef_.is_duration_anchor(target) ? action_duration() : at(target, x_, before);
    Node* assignment = smt_.make_equals(lhs, at(value, before, before));
    // The value and the target's arguments read fluents that have values.
    std::vector<Node*> reads{assignment};
    for (Node* read : *target) reads.push_back(planner_.reads_values(action_, read, before, y_, before, h_, abstract_));
    reads.push_back(planner_.has_a_value(action_, value, before, y_, before, h_, abstract_));
    reads.erase(std::remove_if(reads.begin(), reads.end(), [this](Node* r) { return smt_.is_true(r); }), reads.end());
    return reads.size() == 1 ? assignment : smt_.make_and(reads);
}

Node* ToSmtWalker::held(Node* body, std::size_t k) const {
    return planner_.to_smt_condition(action_, body, k, y_, k, h_, abstract_);
}

Node* ToSmtWalker::walk_temporal_expression(Node* n) const {
    Node* interval = n->child(0);
    Node* body = n->child(1);
    // The statement is an effect when the first assignment found (depth
    // first, last child first) assigns something other than the duration.
    std::vector<Node*> stack{body};
    Node* assignment = nullptr;
    while (!stack.empty() && assignment == nullptr) {
        Node* e = stack.back();
        stack.pop_back();
        if (ef_.is_assign(e)) {
            assignment = e;
        } else {
            for (Node* c : *e) stack.push_back(c);
        }
    }
    if (assignment != nullptr && !ef_.is_duration_anchor(assignment->child(0))) return effect(interval, body);
    if (ef_.is_contains(interval)) return contains(interval, body);
    return condition(interval, body);
}

Node* ToSmtWalker::effect(Node* interval, Node* body) const {
    if (!ef_.is_point_interval(interval)) throw InternalError("Effects on non-point intervals are not supported");
    Node* p = at(interval->child(0), x_, z_);
    if (planner_.sets_initial_state(action_, p)) return at(body, 0, 0);
    std::vector<Node*> options;
    for (std::size_t k = y_; k < h_; ++k) {
        options.push_back(smt_.make_and(smt_.make_equals(planner_.t(k), p), at(body, k, k)));
    }
    if (abstract_) options.push_back(smt_.make_lt(planner_.t(h_ - 1), p));
    return smt_.make_or(options);
}

Node* ToSmtWalker::contains(Node* node, Node* body) const {
    if (abstract_) throw InternalError("Unsupported abstract step encoding with contains");
    if (node->arity >= 2 && node->child(1) != nullptr)
        throw InternalError("Unsupported contains with duration: ")
            << print_expression(ef_.make_temporal_expression(node, body));
    Node* interval = node->child(0);
    const bool point = ef_.is_point_interval(interval);
    const bool lower_closed = point || ef_.is_closed_interval(interval) || ef_.is_right_open_interval(interval);
    // A window of one instant (`[end] contains p`, `[start, start] contains
    // p`) holds only the state before that instant's effects, when it holds
    // its instant: the formula below then reads the condition there alone.
    // One that leaves its instant out holds none and is never met.
    const bool one_instant = point || interval->child(0) == interval->child(1);
    if (one_instant && !lower_closed) return smt_.make_boolean_constant(false);
    Node* lo = at(interval->child(0), y_, y_);
    Node* hi = one_instant ? lo : at(interval->child(1), y_, y_);
    // The states the window holds, one of which must meet the condition:
    // the state current at its start, before that instant's effects when
    // the window holds its start and after them when it leaves it out, then
    // the state each step from its start up to, not including, its end
    // leaves behind. Whether the end is in the window does not matter.
    std::size_t s = y_ > 0 ? y_ : 1;
    std::vector<Node*> entering;
    for (std::size_t k = s; k < h_; ++k) {
        Node* before = planner_.t(k - 1);
        Node* at_k = planner_.t(k);
        Node* crossing = lower_closed ? smt_.make_and(smt_.make_lt(before, lo), smt_.make_ge(at_k, lo))
                                      : smt_.make_and(smt_.make_le(before, lo), smt_.make_gt(at_k, lo));
        entering.push_back(smt_.make_and(crossing, held(body, k - 1)));
    }
    std::vector<Node*> inside;
    for (std::size_t k = y_; k < h_; ++k) {
        Node* started = lower_closed ? smt_.make_ge(planner_.t(k), lo) : smt_.make_gt(planner_.t(k), lo);
        inside.push_back(smt_.make_and(smt_.make_lt(planner_.t(k), hi), started, held(body, k)));
    }
    Node* within = smt_.make_ge(planner_.t(h_ - 1), hi);
    std::vector<Node*> options{smt_.make_and(within, smt_.make_or(entering)),
                               smt_.make_and(within, smt_.make_or(inside))};
    if (lower_closed) options.push_back(smt_.make_and(smt_.make_equals(lo, planner_.t(0)), held(body, 0)));
    Node* met = smt_.make_or(options);
    // A window whose end comes before its start, or at it when it leaves its
    // start out, holds no state and is never met.
    if (one_instant || holds_an_instant(ef_, interval, lower_closed)) return met;
    return smt_.make_and(lower_closed ? smt_.make_le(lo, hi) : smt_.make_lt(lo, hi), met);
}

Node* ToSmtWalker::condition(Node* interval, Node* body) const {
    if (model::expression_kind(interval) != model::ExpressionKind::Interval) {
        throw InternalError("Unreachable code: unexpected type of interval found");
    }
    Node* lo = at(interval->child(0), y_, y_);
    std::size_t s = y_ > 0 ? y_ : 1;
    Node* last = planner_.t(h_ - 1);
    if (ef_.is_point_interval(interval)) {
        std::vector<Node*> before;
        for (std::size_t k = s; k < h_; ++k) {
            Node* crossing = smt_.make_and(smt_.make_lt(planner_.t(k - 1), lo), smt_.make_ge(planner_.t(k), lo));
            before.push_back(smt_.make_imply(crossing, held(body, k - 1)));
        }
        Node* initial = smt_.make_imply(smt_.make_equals(lo, planner_.t(0)), held(body, 0));
        if (!abstract_) return smt_.make_and(smt_.make_ge(last, lo), smt_.make_and(before), initial);
        Node* z = abstract_clause(lo, body);
        return before.empty() ? smt_.make_and(initial, z) : smt_.make_and(smt_.make_and(before), initial, z);
    }
    bool lower_closed;
    if (ef_.is_closed_interval(interval) || ef_.is_right_open_interval(interval)) {
        lower_closed = true;
    } else if (ef_.is_open_interval(interval) || ef_.is_left_open_interval(interval)) {
        lower_closed = false;
    } else {
        throw InternalError("Unreachable code: unexpected type of interval found");
    }
    Node* hi = at(interval->child(1), y_, y_);
    // An interval that ends before it starts ([start + 1, end - 1] at
    // duration 1), or where it starts when it leaves its start out ((start +
    // 1, end) at duration 1), holds no instant and reads nothing.
    const bool never_empty = holds_an_instant(ef_, interval, lower_closed);
    auto unless_empty = [&](Node* required) {
        if (never_empty) return required;
        return smt_.make_imply(lower_closed ? smt_.make_le(lo, hi) : smt_.make_lt(lo, hi), required);
    };
    std::vector<Node*> entering;
    std::vector<Node*> inside;
    for (std::size_t k = s; k < h_; ++k) {
        Node* crossing =
            lower_closed ? smt_.make_and(smt_.make_lt(planner_.t(k - 1), lo), smt_.make_ge(planner_.t(k), lo))
                         : smt_.make_and(smt_.make_le(planner_.t(k - 1), lo), smt_.make_gt(planner_.t(k), lo));
        entering.push_back(smt_.make_imply(crossing, held(body, k - 1)));
    }
    for (std::size_t k = y_; k < h_; ++k) {
        Node* started = lower_closed ? smt_.make_ge(planner_.t(k), lo) : smt_.make_gt(planner_.t(k), lo);
        inside.push_back(smt_.make_imply(smt_.make_and(smt_.make_lt(planner_.t(k), hi), started), held(body, k)));
    }
    std::vector<Node*> parts;
    if (!abstract_) {
        parts = {smt_.make_ge(last, hi), smt_.make_and(entering), smt_.make_and(inside)};
        if (lower_closed) parts.push_back(smt_.make_imply(smt_.make_equals(lo, planner_.t(0)), held(body, 0)));
        return unless_empty(smt_.make_and(parts));
    }
    Node* z = abstract_clause(lo, body);
    if (entering.empty() || inside.empty()) {
        if (!lower_closed) return unless_empty(z);
        return unless_empty(smt_.make_and(smt_.make_imply(smt_.make_equals(lo, planner_.t(0)), held(body, 0)), z));
    }
    parts = {smt_.make_and(entering), smt_.make_and(inside)};
    if (lower_closed) parts.push_back(smt_.make_imply(smt_.make_equals(lo, planner_.t(0)), held(body, 0)));
    parts.push_back(z);
    return unless_empty(smt_.make_and(parts));
}

Node* ToSmtWalker::abstract_clause(Node* bound, Node* body) const {
    std::vector<Node*> options{planner_.to_smt_condition(action_, body, h_ - 1, y_, h_ - 1, h_, true)};
    for (Node* reference : free_vars_(body)) {
        auto f = ef_.get_fluent_from_reference(reference);
        if (f->arity() == 0) {
            options.push_back(planner_.mod_fluent(f));
            continue;
        }
        for (const auto& tuple : planner_.ground_tuples(f, false)) {
            options.push_back(planner_.mod_fluent_function(f, tuple));
        }
    }
    return smt_.make_imply(smt_.make_lt(planner_.t(h_ - 1), bound), smt_.make_or(options));
}

}  // namespace ruvel::smt
