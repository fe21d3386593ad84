// The state variables of the SMT encoding and the axioms that tie
// consecutive steps together: a value may change only where an effect
// explains the change, and at most one explanation holds at a time. With
// the abstract step, one marker per state variable says whether an effect
// on it happens after the last concrete step, and the density formula keeps
// concrete steps from idling until the concrete goal holds.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/problem_instance.h"
#include "planners/smt/smt_planner.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt {

// Expands each fluent over the finite domains of its parameters, so that one state variable stands
// for one argument tuple at one step. The sets that find_state_variables_without_value leaves in
// without_value_ decide which reads need a guard in reads_values and which state variables get a
// has_value rule in the frame axioms, so they must be filled first. encode_frame_axioms also
// records what can fire at each step in timed_event_markers_. busy reads those markers, so
// encode_busy_steps and encode_density_formula must run after the frame axioms of the same
// horizon.
std::vector<std::vector<Node*>> SmtPlanner::ground_tuples(const FluentPtr& f, bool refuse_empty) const {
    const auto& instances = problem->instance_map;
    std::vector<std::uint64_t> sizes;
    std::uint64_t count = 1;
    for (const auto& p : f->parameters()) {
        auto type = p->type();
        if (!type->is_finite_domain()) throw InternalError("Unsupported infinite-domain parameter: ") << user_parameter_name(p->name());
        std::uint64_t size = model::domain_size(instances, type);
        // With refuse_empty false, an empty domain makes count 0 and the result an empty list, so
        // the fluent has no state variables. fluent_encoding refuses that case because it must
        // return some variable.
        if (size == 0 && refuse_empty) {
            throw InternalError("A parameter have no possible instances: ")
                << user_parameter_name(p->name()) << " in fluent " << f->name();
        }
        sizes.push_back(size);
        count *= size;
    }
    std::vector<std::vector<Node*>> tuples;
    tuples.reserve(count);
    const auto& parameters = f->parameters();
    // A fluent of three parameters over a few dozen objects has tens of
    // thousands of tuples, listed for each reference the encoding reads.
    InterruptionPoll poll;
    for (std::uint64_t n = 0; n < count; ++n) {
        poll();
        std::vector<Node*> tuple;
        // The index n is read as a number in mixed radix, the first parameter being the fastest
        // digit. With sizes 2 and 3, n = 5 gives 5 % 2 = 1, then rest 2 and 2 % 3 = 2, so the
        // tuple takes items 1 and 2.
        std::uint64_t rest = n;
        for (std::size_t j = 0; j < parameters.size(); ++j) {
            tuple.push_back(model::domain_item(env_, instances, parameters[j]->type(), rest % sizes[j]));
            rest /= sizes[j];
        }
        tuples.push_back(std::move(tuple));
    }
    return tuples;
}

// Reads f at step i for arguments that may be unknown until solving, by a chain of choices over
// the ground tuples. For one argument a over o1, o2, o3 the result is ite(a = o3, v3, ite(a = o2,
// v2, v1)).
Node* SmtPlanner::fluent_encoding(const FluentPtr& f, std::vector<Node*>& arguments, std::size_t i, bool abstract) {
    if (arguments.size() != f->arity()) throw mismatched_arguments(f);
    if (f->arity() == 0) return fluent(f, i);
    Node* result = nullptr;
    InterruptionPoll poll;
    for (const auto& tuple : ground_tuples(f, true)) {
        poll();
        Node* v = fluent_function(f, tuple, i);
        // The first tuple's variable is the innermost fallback and carries no condition. It is the
        // right one only while the arguments are held to listed values, as the range formulas do
        // for parameters.
        if (result == nullptr) {
            result = v;
            continue;
        }
        std::vector<Node*> conditions;
        bool may_match = true;
        for (std::size_t k = 0; k < tuple.size() && may_match; ++k) {
            Node* element = to_smt(nullptr, tuple[k], 0, 0, 0, 0, abstract);
            // Two constants are compared by node, which settles the match now and keeps the
            // condition out of the formula. This relies on equal constants sharing one node.
            if (smt_.is_constant(arguments[k]) && smt_.is_constant(element)) {
                may_match = arguments[k] == element;
            } else {
                conditions.push_back(smt_.make_equals(arguments[k], element));
            }
        }
        if (!may_match) continue;
        // Each argument was a constant equal to its element, so no other tuple can match and the
        // chain built so far is dropped.
        if (conditions.empty()) return v;
        result = smt_.make_ite(smt_.make_and(conditions), v, result);
    }
    if (result == nullptr) throw mismatched_arguments(f);
    return result;
}

// Fills without_value_ with the ground tuples of each fluent that no effect at time zero
// initializes. Fluents with nothing missing get no entry, so an empty map lets reads_values return
// early.
void SmtPlanner::find_state_variables_without_value(model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    // Putting 0 for the start anchor lets a time such as start + 0 simplify to zero and count as
    // initial. An effect at start + 5 becomes 5 and gives no initial value.
    model::ExpressionSubstituter at_zero(env_, {{ef.make_start_anchor(), ef.make_rational_constant(rational(0))}}, {},
                                         false);
    auto is_value = [&](Node* n) { return ef.is_constant(n) || ef.is_instance_reference(n); };
    // The tuples the initial values give; a fluent given one on arguments
    // that are no values counts as given on all.
    std::unordered_map<FluentPtr, std::set<std::vector<Node*>>> given;
    std::unordered_set<FluentPtr> given_everywhere;
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        auto effect = get_effect(ef, simplifier(e), nullptr);
        if (!effect || !(ef.is_start_anchor(effect->time) || ef.is_zero(simplifier(at_zero(effect->time))))) continue;
        if (std::all_of(effect->arguments.begin(), effect->arguments.end(), is_value))
            given[effect->fluent].insert(effect->arguments);
        else
            given_everywhere.insert(effect->fluent);
    }
    for (const auto& [name, f] : problem->fluents) {
        const auto& parameters = f->parameters();
        // The frame axioms refuse parameters of infinite domains.
        if (given_everywhere.count(f) != 0 ||
            std::any_of(parameters.begin(), parameters.end(), [](const auto& p) { return !p->type()->is_finite_domain(); }))
            continue;
        const auto& known = given[f];
        std::set<std::vector<Node*>> unset;
        // A fluent without parameters has the single empty tuple as its state variable, which
        // matches the empty argument list of its initial effect.
        for (auto& tuple : f->arity() == 0 ? std::vector<std::vector<Node*>>{{}} : ground_tuples(f, false)) {
            poll();
            if (known.count(tuple) == 0) unset.insert(std::move(tuple));
        }
        if (!unset.empty()) without_value_.emplace(f, std::move(unset));
    }
}

// Lists the argument tuples for which the constant has no value, computed once per constant.
// reads_values holds the returned reference while its to_smt calls may add further constants, so
// the map must keep references valid across insertions.
const std::vector<std::vector<Node*>>& SmtPlanner::constant_gaps(const std::shared_ptr<model::ConstantImpl>& c) {
    auto found = constant_gaps_.find(c);
    if (found != constant_gaps_.end()) return found->second;
    std::vector<std::vector<Node*>> gaps;
    auto types = model::listable_types(c->parameters());
    if (!c->has_parameters()) {
        auto table = c->value();
        // One empty tuple marks a constant without parameters as missing; an empty list would mean
        // that nothing is missing.
        if (!table || table->default_value() == nullptr) gaps.emplace_back();
    } else if (types && model::constant_may_miss_values(*problem, *c)) {
        std::uint64_t tuples = 1;
        bool listable = true;
        for (const auto& type : *types) {
            const std::uint64_t size = model::domain_size(problem->instance_map, type);
            // Dividing the limit tests the product without computing it, so it cannot overflow. If
            // the limit were 1000, 40 tuples and a size of 30 give 40 > 33 and stop the listing.
            // Size 0 is let through to avoid dividing by zero, and makes the product 0.
            if (size != 0 && tuples > kMostStepValues / size) listable = false;
            if (listable) tuples *= size;
        }
        auto table = c->value();
        model::DomainCache domains;
        InterruptionPoll poll;
        // Past the limit the list stays empty and is cached so; callers then treat the constant as
        // one without gaps.
        if (listable) {
            model::for_each_value_tuple(env_, problem->instance_map, domains, *types, [&](const std::vector<Node*>& t) {
                poll();
                if (!table || table->assignment(t) == nullptr) gaps.push_back(t);
            });
        }
    }
    return constant_gaps_.emplace(c, std::move(gaps)).first->second;
}

// Builds the condition under which everything e reads has a value: state variables at step x,
// arguments of references at step z, parameters at the action's step y. It is the true constant
// when nothing can be missing, which callers test to leave the guard out.
Node* SmtPlanner::reads_values(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z,
                               std::size_t h, bool abstract) {
    Node* yes = smt_.make_boolean_constant(true);
    auto& factory = env_.expression_factory;
    // A constant read through fluents or parameters may name an entry that
    // has no value, as a fluent may name a state variable without one.
    const bool gaps = for_each_distinct_node(e, [&](Node* n) {
        if (!factory.is_constant_reference(n)) return NodeVisit::Descend;
        return constant_gaps(factory.get_constant_from_reference(n)).empty() ? NodeVisit::Descend : NodeVisit::Stop;
    });
    if (without_value_.empty() && !gaps) return yes;
    auto& ef = env_.expression_factory;
    std::vector<Node*> parts;
    // (node, the step it is read at): arguments of references are read at z.
    std::vector<std::pair<Node*, std::size_t>> todo{{e, x}};
    // The step is part of the key because one node can be read both directly at x and inside an
    // argument at z, and each reading needs its own guard.
    std::set<std::pair<Node*, std::size_t>> seen;
    while (!todo.empty()) {
        auto [n, step] = todo.back();
        todo.pop_back();
        if (n == nullptr || !seen.insert({n, step}).second) continue;
        const bool reference = ef.is_fluent_reference(n);
        auto unset = reference ? without_value_.find(ef.get_fluent_from_reference(n)) : without_value_.end();
        if (unset != without_value_.end()) {
            std::vector<Node*> arguments;
            // Arguments are encoded at z for both state and nested arguments, as the walker does
            // for a fluent reference, so the guard speaks about the same state variable as the
            // formula.
            for (Node* argument : *n) arguments.push_back(to_smt(a, argument, z, y, z, h, abstract));
            for (const auto& tuple : unset->second) {
                // The tuple's state variable is the one read when the
                // arguments take its values (as in fluent_encoding).
                std::vector<Node*> same;
                bool may_match = true;
                for (std::size_t k = 0; k < tuple.size() && may_match; ++k) {
                    Node* element = to_smt(nullptr, tuple[k], 0, 0, 0, 0, abstract);
                    if (smt_.is_constant(arguments[k]) && smt_.is_constant(element))
                        may_match = arguments[k] == element;
                    else
                        same.push_back(smt_.make_equals(arguments[k], element));
                }
                if (!may_match) continue;
                // has_value is the false constant at step 0 and for a fluent that no effect
                // writes, so there the guard simply forbids the tuple. If f(o2) is unset, reading
                // f(a) at step 3 gives a = o2 implies has_value of f(o2) at 3.
                Node* valued = has_value(unset->first, tuple, step);
                parts.push_back(same.empty() ? valued : smt_.make_imply(smt_.make_and(same), valued));
            }
        }
        if (ef.is_constant_reference(n)) {
            const auto& missing = constant_gaps(ef.get_constant_from_reference(n));
            std::vector<Node*> arguments;
            if (!missing.empty())
                for (Node* argument : *n) arguments.push_back(to_smt(a, argument, z, y, z, h, abstract));
            for (const auto& tuple : missing) {
                std::vector<Node*> same;
                bool may_match = true;
                for (std::size_t k = 0; k < tuple.size() && k < arguments.size() && may_match; ++k) {
                    Node* element = to_smt(nullptr, tuple[k], 0, 0, 0, 0, abstract);
                    if (smt_.is_constant(arguments[k]) && smt_.is_constant(element))
                        may_match = arguments[k] == element;
                    else
                        same.push_back(smt_.make_equals(arguments[k], element));
                }
                // No effect can fill a gap in a constant, so the tuple is ruled out at every step.
                // When all arguments are constants equal to the gap's, the read can never be valid
                // and the part is false.
                if (may_match) parts.push_back(same.empty() ? smt_.make_boolean_constant(false) : smt_.make_not(smt_.make_and(same)));
            }
        }
        // Below a reference the step changes to z and stays there. In f(g) > 0, f is read at x but
        // g at z.
        const std::size_t inner = reference || ef.is_constant_reference(n) ? z : step;
        for (Node* c : *n) todo.emplace_back(c, inner);
    }
    return parts.empty() ? yes : smt_.make_and(parts);
}

// Weakens reads_values for connectives: a formula has a value as soon as the operands that have
// one decide it. Other expressions need all their reads valued, so reads_values answers for them
// directly.
Node* SmtPlanner::has_a_value(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z,
                              std::size_t h, bool abstract) {
    Node* every = reads_values(a, e, x, y, z, h, abstract);
    auto& ef = env_.expression_factory;
    auto connective = [&](Node* n) { return ef.is_and(n) || ef.is_or(n) || ef.is_not(n) || ef.is_imply(n); };
    if (smt_.is_true(every) || !connective(e)) return every;
    // Bottom-up over the connectives: (node, its operands are done).
    std::unordered_map<Node*, Node*> valued;
    std::vector<std::pair<Node*, bool>> todo{{e, false}};
    while (!todo.empty()) {
        auto [n, operands_done] = todo.back();
        todo.pop_back();
        if (valued.count(n) != 0) continue;
        if (!connective(n)) {
            valued.emplace(n, reads_values(a, n, x, y, z, h, abstract));
        } else if (!operands_done) {
            // The node goes back on the stack below its operands, so its second visit finds their
            // results in valued.
            todo.emplace_back(n, true);
            for (Node* c : *n) todo.emplace_back(c, false);
        } else if (ef.is_not(n)) {
            valued.emplace(n, valued.at(n->child(0)));
        } else {
            // Every operand has a value, or one with a value decides: a false
            // operand of and, a true one of or, a false premise or a true
            // conclusion of an implication.
            std::vector<Node*> all;
            std::vector<Node*> options;
            for (std::size_t i = 0; i < n->arity; ++i) {
                Node* operand = valued.at(n->child(i));
                all.push_back(operand);
                Node* v = to_smt(a, n->child(i), x, y, z, h, abstract);
                const bool decides_when_true = ef.is_or(n) || (ef.is_imply(n) && i == 1);
                // For p or q this gives (Vp and p) or (Vq and q), where Vp says that p has a
                // value; the line after the loop adds (Vp and Vq). So a true q is enough even when
                // p reads an unset state variable.
                options.push_back(smt_.make_and(operand, decides_when_true ? v : smt_.make_not(v)));
            }
            options.push_back(smt_.make_and(all));
            valued.emplace(n, smt_.make_or(options));
        }
    }
    return valued.at(e);
}

// Joins the formula of e with the guard on its reads. An unset state variable still has a symbol,
// and without the guard the solver could give it whatever value makes the condition hold.
Node* SmtPlanner::to_smt_condition(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z,
                                   std::size_t h, bool abstract) {
    Node* formula = to_smt(a, e, x, y, z, h, abstract);
    Node* valued = has_a_value(a, e, x, y, z, h, abstract);
    return smt_.is_true(valued) ? formula : smt_.make_and(valued, formula);
}

InternalError SmtPlanner::mismatched_arguments(const FluentPtr& f) {
    InternalError error("Found a fluent function applied to parameters that do not match the formal specification: ");
    error.append(f->name());
    return error;
}

// For each state variable and each step i from 1 to h - 1, collects the effects that could write
// it at i, then asserts that a change from step i - 1 implies one of them.
void SmtPlanner::encode_frame_axioms(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract) {
    auto& ef = env_.expression_factory;
    // Markers of an earlier horizon are dropped here; busy may then be asked only for steps below
    // h.
    timed_event_markers_.assign(h, {});
    for (const auto& [name, f] : problem->fluents) {
        // The tuples of a fluent with parameters; one empty tuple otherwise.
        std::vector<std::vector<Node*>> tuples =
            f->arity() == 0 ? std::vector<std::vector<Node*>>{{}} : ground_tuples(f, false);
        auto found = effects_.find(f);
        const std::vector<std::shared_ptr<Effect>> none;
        const auto& effects = found != effects_.end() ? found->second : none;
        for (std::size_t i = 1; i < h; ++i) {
            std::size_t p = i - 1;
            for (const auto& tuple : tuples) {
                Node* before = f->arity() == 0 ? fluent(f, p) : fluent_function(f, tuple, p);
                Node* after = f->arity() == 0 ? fluent(f, i) : fluent_function(f, tuple, i);
                Node* changed = smt_.make_not(smt_.make_equals(before, after));
                std::vector<Node*> reasons;
                for (const auto& e : effects) {
                    // The effect explains the change when started at step y;
                    // its arguments are read in the state of step p.
                    auto explain = [&](std::size_t y, Node* occurrence) {
                        std::vector<Node*> parts;
                        for (std::size_t k = 0; k < tuple.size(); ++k) {
                            Node* a = to_smt(e->action, tuple[k], 0, 0, 0, h, abstract);
                            Node* b = to_smt(e->action, e->arguments[k], p, y, p, h, abstract);
                            if (smt_.is_constant(a) && smt_.is_constant(b)) {
                                // Two different constants mean that the effect writes another
                                // state variable, so it adds neither a reason nor a marker for
                                // this tuple.
                                if (a != b) return;
                            } else {
                                parts.push_back(smt_.make_equals(a, b));
                            }
                        }
                        Node* when = to_smt(e->action, e->time, i, y, i, h, abstract);
                        // An effect that sets the initial state explains no later change; the
                        // walker asserts its body at step 0 instead.
                        if (sets_initial_state(e->action, when)) return;
                        parts.push_back(smt_.make_equals(t(i), when));
                        Node* reason;
                        // An effect of the problem itself has no action that must be taken, so its
                        // time alone, with any argument conditions, makes the reason.
                        if (occurrence == nullptr) {
                            reason = tuple.empty() ? parts.back() : smt_.make_and(parts);
                        } else if (tuple.empty()) {
                            reason = smt_.make_and(occurrence, parts.back());
                        } else {
                            parts.push_back(occurrence);
                            reason = smt_.make_and(parts);
                        }
                        reasons.push_back(reason);
                        // The marker is recorded even if the write leaves the value as it was, so
                        // a step at which an effect fires counts as busy either way.
                        timed_event_markers_[i].push_back(reason);
                    };
                    if (!e->action) {
                        explain(0, nullptr);
                    } else if (ef.is_start_anchor(e->time)) {
                        // An effect at the start of its action falls on the action's own step, so
                        // only an action taken at i can explain it.
                        explain(i, action(e->action, i));
                    } else {
                        // Other effects may come from an action taken at any earlier step or at i
                        // itself: for i = 3, steps 1, 2 and 3 each give a reason, and the time
                        // equation picks those that fire at t(3).
                        for (std::size_t j = 1; j <= i; ++j) explain(j, action(e->action, j));
                    }
                }
                // A state variable without an initial value has one once an
                // effect has written it.
                auto unset = without_value_.find(f);
                if (!effects.empty() && unset != without_value_.end() && unset->second.count(tuple) != 0) {
                    std::vector<Node*> valued = reasons;
                    valued.push_back(has_value(f, tuple, p));
                    // The equivalence matters in both directions: a write or an earlier value
                    // gives the value, and the solver cannot claim one without either. At i = 1
                    // the earlier value is false, so only a write counts.
                    solver->add_assertion(smt_.make_iff(has_value(f, tuple, i), smt_.make_or(valued)));
                }
                if (reasons.empty()) {
                    solver->add_assertion(smt_.make_not(changed));
                } else if (reasons.size() == 1) {
                    solver->add_assertion(smt_.make_imply(changed, reasons.front()));
                } else {
                    solver->add_assertion(smt_.make_imply(changed, smt_.make_or(reasons)));
                    for (std::size_t q = 0; q < reasons.size(); ++q) {
                        for (std::size_t r = q + 1; r < reasons.size(); ++r) {
                            // Each pair of reasons is excluded whether or not the value changes,
                            // so two effects cannot write one state variable at the same step even
                            // if they agree. Four reasons give six such assertions.
                            solver->add_assertion(smt_.make_not(smt_.make_and(reasons[q], reasons[r])));
                        }
                    }
                }
            }
        }
    }
}

// Ties each marker to the effects that fire after t(h - 1), the last concrete time. With h = 4, an
// action at t(2) = 5 whose effect comes 10 later sets the marker when t(3) = 8, since 15 > 8.
void SmtPlanner::encode_mod_formula(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract) {
    auto& ef = env_.expression_factory;
    Node* last = t(h - 1);
    for (const auto& [name, f] : problem->fluents) {
        std::vector<std::vector<Node*>> tuples =
            f->arity() == 0 ? std::vector<std::vector<Node*>>{{}} : ground_tuples(f, false);
        auto found = effects_.find(f);
        for (const auto& tuple : tuples) {
            Node* marker = f->arity() == 0 ? mod_fluent(f) : mod_fluent_function(f, tuple);
            std::vector<Node*> reasons;
            if (found != effects_.end()) {
                for (const auto& e : found->second) {
                    bool excluded = false;
                    for (std::size_t k = 0; k < tuple.size() && !excluded; ++k) {
                        Node* argument = e->arguments[k];
                        // Only differing constants rule an effect out; any other argument counts
                        // as a possible match, so a marker may hold for a tuple the effect does
                        // not write. abstract_clause uses markers as alternatives, so this can
                        // only loosen a condition.
                        excluded = ef.is_constant(argument) && ef.is_constant(tuple[k]) && argument != tuple[k];
                    }
                    if (excluded) continue;
                    if (!e->action) {
                        reasons.push_back(smt_.make_gt(to_smt(nullptr, e->time, 0, 0, 0, h, abstract), last));
                        continue;
                    }
                    // Runs to h inclusive, because an action may also be taken at the abstract
                    // step; the frame axioms stop at h - 1.
                    for (std::size_t j = 1; j <= h; ++j) {
                        reasons.push_back(smt_.make_and(action(e->action, j),
                                                        smt_.make_gt(to_smt(e->action, e->time, 0, j, 0, h, abstract), last)));
                    }
                }
            }
            // Without reasons the disjunction is false, which fixes the marker to false rather
            // than leaving it to the solver.
            solver->add_assertion(smt_.make_iff(marker, smt_.make_or(reasons)));
        }
    }
}

// Step i is busy when an action is taken at it or a recorded effect fires at it. The markers are
// copied, so adding the actions leaves the stored list unchanged.
Node* SmtPlanner::busy(std::size_t i) {
    std::vector<Node*> options = timed_event_markers_[i];
    for (const auto& [name, a] : problem->actions) options.push_back(action(a, i));
    return smt_.make_or(options);
}

void SmtPlanner::encode_busy_steps(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    // The last step, h - 1, may stay idle: for h = 4 only steps 1 and 2 are held busy. Writing i +
    // 1 < h also keeps h = 0 from wrapping around.
    for (std::size_t i = 1; i + 1 < h; ++i) solver->add_assertion(busy(i));
}

// Unlike encode_busy_steps, this covers step h - 1 too, but only while the concrete goal fails.
// concrete_goal_ must therefore be set for this horizon before the call.
void SmtPlanner::encode_density_formula(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    std::vector<Node*> steps;
    for (std::size_t i = 1; i < h; ++i) steps.push_back(busy(i));
    solver->add_assertion(smt_.make_imply(smt_.make_not(concrete_goal_), smt_.make_and(steps)));
}

}  // namespace ruvel::smt
