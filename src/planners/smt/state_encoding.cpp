// The state variables of the SMT encoding and the axioms that tie
// consecutive steps together: a value may change only where an effect
// explains the change, and at most one explanation holds at a time. With
// the abstract step, one marker per state variable says whether an effect
// on it happens after the last concrete step, and the density formula keeps
// concrete steps from idling until the concrete goal holds.
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "planners/smt/smt_planner.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt {

std::vector<std::vector<Node*>> SmtPlanner::ground_tuples(const FluentPtr& f, bool refuse_empty) const {
    const auto& instances = problem->instance_map;
    std::vector<std::uint64_t> sizes;
    std::uint64_t count = 1;
    for (const auto& p : f->parameters()) {
        auto type = p->type();
        if (!type->is_finite_domain()) throw InternalError("Unsupported infinite-domain parameter: ") << p->name();
        std::uint64_t size = model::domain_size(instances, type);
        if (size == 0 && refuse_empty) {
            throw InternalError("A parameter have no possible instances: ")
                << p->name() << " in fluent " << f->name();
        }
        sizes.push_back(size);
        count *= size;
    }
    std::vector<std::vector<Node*>> tuples;
    tuples.reserve(count);
    const auto& parameters = f->parameters();
    for (std::uint64_t n = 0; n < count; ++n) {
        std::vector<Node*> tuple;
        std::uint64_t rest = n;
        for (std::size_t j = 0; j < parameters.size(); ++j) {
            tuple.push_back(model::domain_item(env_, instances, parameters[j]->type(), rest % sizes[j]));
            rest /= sizes[j];
        }
        tuples.push_back(std::move(tuple));
    }
    return tuples;
}

Node* SmtPlanner::fluent_encoding(const FluentPtr& f, std::vector<Node*>& arguments, std::size_t i, bool abstract) {
    if (arguments.size() != f->arity()) throw mismatched_arguments(f);
    if (f->arity() == 0) return fluent(f, i);
    Node* result = nullptr;
    for (const auto& tuple : ground_tuples(f, true)) {
        Node* v = fluent_function(f, tuple, i);
        if (result == nullptr) {
            result = v;
            continue;
        }
        std::vector<Node*> conditions;
        bool may_match = true;
        for (std::size_t k = 0; k < tuple.size() && may_match; ++k) {
            Node* element = to_smt(nullptr, tuple[k], 0, 0, 0, 0, abstract);
            if (smt_.is_constant(arguments[k]) && smt_.is_constant(element)) {
                may_match = arguments[k] == element;
            } else {
                conditions.push_back(smt_.make_equals(arguments[k], element));
            }
        }
        if (!may_match) continue;
        if (conditions.empty()) return v;
        result = smt_.make_ite(smt_.make_and(conditions), v, result);
    }
    if (result == nullptr) throw mismatched_arguments(f);
    return result;
}

InternalError SmtPlanner::mismatched_arguments(const FluentPtr& f) {
    InternalError error("Found a fluent function applied to parameters that do not match the formal specification: ");
    error.append(f->name());
    return error;
}

void SmtPlanner::encode_frame_axioms(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract) {
    auto& ef = env_.expression_factory;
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
                                if (a != b) return;
                            } else {
                                parts.push_back(smt_.make_equals(a, b));
                            }
                        }
                        Node* when = to_smt(e->action, e->time, i, y, i, h, abstract);
                        parts.push_back(smt_.make_equals(t(i), when));
                        Node* reason;
                        if (occurrence == nullptr) {
                            reason = tuple.empty() ? parts.back() : smt_.make_and(parts);
                        } else if (tuple.empty()) {
                            reason = smt_.make_and(occurrence, parts.back());
                        } else {
                            parts.push_back(occurrence);
                            reason = smt_.make_and(parts);
                        }
                        reasons.push_back(reason);
                        timed_event_markers_[i].push_back(reason);
                    };
                    if (!e->action) {
                        explain(0, nullptr);
                    } else if (ef.is_start_anchor(e->time)) {
                        explain(i, action(e->action, i));
                    } else {
                        for (std::size_t j = 1; j <= i; ++j) explain(j, action(e->action, j));
                    }
                }
                if (reasons.empty()) {
                    solver->add_assertion(smt_.make_not(changed));
                } else if (reasons.size() == 1) {
                    solver->add_assertion(smt_.make_imply(changed, reasons.front()));
                } else {
                    solver->add_assertion(smt_.make_imply(changed, smt_.make_or(reasons)));
                    for (std::size_t q = 0; q < reasons.size(); ++q) {
                        for (std::size_t r = q + 1; r < reasons.size(); ++r) {
                            solver->add_assertion(smt_.make_not(smt_.make_and(reasons[q], reasons[r])));
                        }
                    }
                }
            }
        }
    }
}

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
                        excluded = ef.is_constant(argument) && ef.is_constant(tuple[k]) && argument != tuple[k];
                    }
                    if (excluded) continue;
                    if (!e->action) {
                        reasons.push_back(smt_.make_gt(to_smt(nullptr, e->time, 0, 0, 0, h, abstract), last));
                        continue;
                    }
                    for (std::size_t j = 1; j <= h; ++j) {
                        reasons.push_back(smt_.make_and(action(e->action, j),
                                                        smt_.make_gt(to_smt(e->action, e->time, 0, j, 0, h, abstract), last)));
                    }
                }
            }
            solver->add_assertion(smt_.make_iff(marker, smt_.make_or(reasons)));
        }
    }
}

Node* SmtPlanner::busy(std::size_t i) {
    std::vector<Node*> options = timed_event_markers_[i];
    for (const auto& [name, a] : problem->actions) options.push_back(action(a, i));
    return smt_.make_or(options);
}

void SmtPlanner::encode_busy_steps(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    for (std::size_t i = 1; i + 1 < h; ++i) solver->add_assertion(busy(i));
}

void SmtPlanner::encode_density_formula(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    std::vector<Node*> steps;
    for (std::size_t i = 1; i < h; ++i) steps.push_back(busy(i));
    solver->add_assertion(smt_.make_imply(smt_.make_not(concrete_goal_), smt_.make_and(steps)));
}

}  // namespace ruvel::smt
